/*
 * Draws the device page from a single state value and sends each choice out as actions, without
 * changing the model itself. The constructor builds the widgets and calls present, which computes
 * shown_ from the model and updates everything from it. Click handlers read shown_ when they run,
 * so they send the actions of the latest drawing. Device rows are made by deviceRow, filled by
 * showRow and matched by device id. A pending removal opens a dialog whose answer leaves through
 * the same signal as the buttons.
 */
#include "DevicePanel.h"

#include "FramePieces.h"
#include "OutsidePicker.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraModel.h"
#include "VelmoraTheme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

DevicePanel::DevicePanel(VelmoraModel& model, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , removal_(*this, dialogs) {
    // The widgets made without a parent below get one once their layout is attached to this panel.
    setObjectName(u"devicePanelContent"_s);

    auto* rows = FramePieces::laidOut<QVBoxLayout>(*this, 12, 25);
    auto* header = new QHBoxLayout;
    auto* headings = new QVBoxLayout;
    headings->setSpacing(5);
    headings->addWidget(title(u"devicesTitle"_s, L(u"Мои устройства"_s)));
    headings->addWidget(
        note(u"devicesSubtitle"_s,
             L(u"Устройства регистрирует и учитывает 3x-ui. Отдельного счётчика VelmoraHub нет."_s)));
    header->addLayout(headings, 1);
    refresh_ = button(u"refreshDevices"_s, L(u"Обновить"_s));
    refresh_->setIcon(Symbols::icon(u"arrow.clockwise"_s, VelmoraTheme::ink));
    connect(refresh_, &QPushButton::clicked, this, [this] { emit chosen({shown_.refresh}, refresh_); });
    header->addWidget(refresh_, 0, Qt::AlignTop);
    rows->addLayout(header);

    signedOut_ =
        note(u"devicesSignInHint"_s, L(u"Сначала войдите по почте или через Telegram."_s), TextSize::Body);
    noSubscription_ =
        note(u"devicesNoSubscription"_s, L(u"Нет подписки для этого компьютера."_s), TextSize::Body);
    rows->addWidget(signedOut_);
    rows->addWidget(noSubscription_);

    auto* list = FramePieces::group(u"deviceList"_s, 12);
    // Holder of everything from the picker to the activation block, so a signed-out user or one
    // without a subscription sees none of it after one visibility change.
    devices_ = list->parentWidget();
    auto* pickerRow = new QHBoxLayout;
    QLabel* pickerTitle = FramePieces::plainLabel(u"subscriptionPickerTitle"_s);
    pickerTitle->setText(L(u"Подписка"_s));
    pickerTitle->setWordWrap(false);
    picker_ = new OutsidePicker(u"subscriptionPicker"_s);
    pickerTitle->setBuddy(picker_);
    // activated fires for a user's choice only, not for setCurrentIndex, so present can move the
    // selection without sending an action.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        // Picker entries and shownOptions_ run in parallel, and the position in one is used in the
        // other. An index of -1 means no entry.
        if (index < 0 || index >= shownOptions_.size())
            return;
        emit chosen({shownOptions_.at(index).choose}, picker_);
        present(); // a refused choice snaps back to the model's selection
    });
    pickerRow->addWidget(pickerTitle);
    pickerRow->addWidget(picker_, 1);
    list->addLayout(pickerRow);
    auto* slotRow = new QHBoxLayout;
    slotRow->setSpacing(6);
    slotSymbol_ = symbol(u"slotSymbol"_s, u"desktopcomputer.and.iphone"_s, TextSize::Headline);
    slotLine_ = modelText(u"slotLine"_s, TextSize::Subheadline);
    // Starts in the uncounted look, secondary and Subheadline. present changes the look only when
    // this property disagrees with the state, so the two must match from the start.
    slotLine_->setProperty("secondary", true);
    slotRow->addWidget(slotSymbol_, 0, Qt::AlignTop);
    slotRow->addWidget(slotLine_, 1);
    list->addLayout(slotRow);

    auto* progressRow = FramePieces::group<QHBoxLayout>(u"devicesProgress"_s);
    progress_ = progressRow->parentWidget();
    progressRow->addWidget(spinner(u"devicesSpinner"_s));
    progressRow->addWidget(note(u"devicesProgressLabel"_s, L(u"Получаем устройства из 3x-ui…"_s)), 1);
    list->addWidget(progress_);
    error_ = modelText(u"deviceError"_s, TextSize::Subheadline, true);
    error_->setProperty("failure", true);
    list->addWidget(error_);
    notice_ = modelText(u"deviceNotice"_s, TextSize::Caption);
    notice_->setProperty("secondary", true);
    list->addWidget(notice_);
    emptyNote_ =
        note(u"devicesEmpty"_s, L(u"Пока нет зарегистрированных устройств. При загрузке серверов для этой "
                                  u"подписки 3x-ui зарегистрирует этот компьютер с его постоянным HWID."_s));
    list->addWidget(emptyNote_);
    rowList_ = new RowListView(RowListView::Natural);
    rowList_->setSpacing(8);
    // The id is the key, so a row's identity does not depend on its position or name. update is
    // the static showRow, which works from the frame and the row value alone.
    rowList_->setRows<DeviceRoutes::Row>({
        .key = [](const DeviceRoutes::Row& row) { return QString::number(row.id); },
        .make = [this] { return deviceRow(); },
        .update = [](QWidget& frame, const DeviceRoutes::Row& row) { showRow(frame, row); },
        .name = [](const DeviceRoutes::Row& row) { return row.name; },
    });
    list->addWidget(rowList_);

    auto* activation = FramePieces::group(u"activation"_s);
    activation_ = activation->parentWidget();
    activate_ = button(u"activateThisMac"_s, L(u"Активировать этот компьютер в подписке"_s), true);
    connect(activate_, &QPushButton::clicked, this, [this] { emit chosen({shown_.activate}, activate_); });
    activation->addWidget(activate_, 0, Qt::AlignLeft);
    activation->addWidget(
        note(u"activationNote"_s,
             L(u"3x-ui учитывает активацию по X-HWID. Перед каждым подключением приложение снова "
               u"проверяет регистрацию. Удаление слота не отзывает ранее выданный VLESS-ключ на "
               u"уровне Xray."_s),
             TextSize::Caption));
    list->addWidget(activation_);
    rows->addWidget(devices_);
    rows->addStretch(1);
    // Must come last, since present dereferences the widgets created above.
    present();
}

// Recomputes the whole panel from the model and may be called again at any time. The picker's
// entries come before its selection, because the selection is a position among them.
void DevicePanel::present() {
    using Body = DeviceRoutes::Panel::Body;
    shown_ = DeviceRoutes::panel(DeviceRoutes::inputOf(model_));
    // A reference, not a copy: what is drawn below and what the handlers send later are the same
    // value.
    const DeviceRoutes::Panel& state = shown_;
    FramePieces::setVisible(*refresh_, state.refreshShown);
    FramePieces::setEnabled(*refresh_, state.refreshEnabled);
    FramePieces::setVisible(*signedOut_, state.body == Body::SignedOut);
    FramePieces::setVisible(*noSubscription_, state.body == Body::NoSubscription);
    FramePieces::setVisible(*devices_, state.body == Body::Devices);

    // The entries are replaced only when the options differ, so an ordinary redraw leaves the
    // picker's list alone.
    if (state.subscriptions != shownOptions_) {
        shownOptions_ = state.subscriptions;
        QStringList names;
        names.reserve(shownOptions_.size());
        for (const DeviceRoutes::Option& option : std::as_const(shownOptions_))
            names << option.name;
        picker_->setEntries(names);
    }
    // The picker shows the model's selection, also after a refused choice.
    const auto held =
        std::find_if(shownOptions_.cbegin(), shownOptions_.cend(),
                     [&state](const DeviceRoutes::Option& o) { return o.id == state.selectedID; });
    // The position of the selected id among the options: with ids 7, 9, 12 and 9 selected, it is
    // 1. An id that is not offered gives -1, which clears the selection.
    const int selected = held == shownOptions_.cend() ? -1 : int(held - shownOptions_.cbegin());
    if (picker_->currentIndex() != selected)
        picker_->setCurrentIndex(selected);

    FramePieces::setText(*slotLine_, state.slotLine);
    // The property is the opposite of slotCounted, so equal values mean the look is out of date.
    // When counters first arrive both are true, and the line turns from secondary Subheadline into
    // Headline; on the next redraw they differ and the step is skipped.
    if (slotLine_->property("secondary").toBool() == state.slotCounted) {
        slotLine_->setProperty("secondary", !state.slotCounted);
        // A style sheet does not re-evaluate a changed dynamic property by itself; polishing makes
        // it look again.
        slotLine_->style()->polish(slotLine_);
        setSize(*slotLine_, state.slotCounted ? TextSize::Headline : TextSize::Subheadline);
    }
    FramePieces::setVisible(*slotSymbol_, state.slotCounted);
    FramePieces::setVisible(*progress_, state.progress);
    // The label is emptied when there is no error, so old text does not linger in the hidden
    // widget.
    FramePieces::setText(*error_, state.error.value_or(QString()));
    FramePieces::setVisible(*error_, state.error.has_value());
    FramePieces::setText(*notice_, state.notice);
    FramePieces::setVisible(*notice_, !state.notice.isEmpty());
    FramePieces::setVisible(*emptyNote_, state.emptyNote);
    rowList_->present(state.rows);
    FramePieces::setVisible(*rowList_, !state.rows.isEmpty());
    FramePieces::setVisible(*activation_, state.activateShown);
    FramePieces::setEnabled(*activate_, state.activateEnabled);

    // Never from inside a redraw: the dialog's own event loop would redraw again.
    if (state.confirmRemoval)
        removal_.open([this] { return removalQuestion(); },
                      [this](const DialogAnswer& answer) {
                          // Button 1 is the removal, by the order of the buttons in
                          // removalQuestion. Any other answer sends the cancel actions. The two
                          // orders must be changed together.
                          emit chosen({answer.button == 1 ? shown_.confirm : shown_.cancel}, this);
                      });
}

// Builds an empty row. The object names given here are the ones showRow searches for, so a renamed
// child must be renamed in both places.
QWidget* DevicePanel::deviceRow() {
    auto* frame = new QFrame;
    frame->setProperty("deviceRow", true);
    auto* line = FramePieces::laidOut<QHBoxLayout>(*frame, 12, 13);
    QLabel* device = symbol(u"deviceSymbol"_s, u"laptopcomputer"_s, TextSize::Title2);
    device->setFixedSize(40, 40);
    device->setAlignment(Qt::AlignCenter);
    line->addWidget(device, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* name = modelText(u"deviceName"_s, TextSize::Headline);
    QLabel* detail = modelText(u"deviceDetail"_s, TextSize::Caption);
    detail->setProperty("secondary", true);
    QLabel* id = modelText(u"deviceID"_s, TextSize::Caption);
    id->setProperty("secondary", true);
    texts->addWidget(name);
    texts->addWidget(detail);
    texts->addWidget(id);
    line->addLayout(texts, 1);
    QPushButton* remove = button(u"removeDevice"_s, L(u"Удалить"_s));
    // The row this button stands in now: rows move and their widgets with them.
    connect(remove, &QPushButton::clicked, this, [this, remove] {
        // The position is looked up at click time and used in shown_.rows, the same list the row
        // view was given. A negative result means the button belongs to no row, and nothing is
        // sent.
        const qsizetype row = rowList_->rowOf(remove);
        if (row >= 0 && row < shown_.rows.size())
            emit chosen({shown_.rows.at(row).remove}, remove);
    });
    line->addWidget(remove, 0, Qt::AlignVCenter);
    return frame;
}

// Fills a new or reused row. The search results are dereferenced directly, so the frame must come
// from deviceRow.
void DevicePanel::showRow(QWidget& frame, const DeviceRoutes::Row& row) {
    // The name follows the current position, so a row moved from 2 to 0 becomes deviceRow0.
    frame.setObjectName(u"deviceRow%1"_s.arg(row.index));
    FramePieces::setText(*frame.findChild<QLabel*>(u"deviceName"_s), row.name);
    FramePieces::setText(*frame.findChild<QLabel*>(u"deviceDetail"_s), row.detail);
    FramePieces::setText(*frame.findChild<QLabel*>(u"deviceID"_s), row.idLine);
    FramePieces::setEnabled(*frame.findChild<QPushButton*>(u"removeDevice"_s), row.removeEnabled);
}

std::optional<DialogRequest> DevicePanel::removalQuestion() const {
    // Asks the model afresh instead of shown_, so a removal that is no longer pending yields no
    // question.
    if (!model_.pendingDeviceRemoval())
        return std::nullopt;
    DialogRequest request;
    request.message = L(u"Удалить регистрацию устройства из 3x-ui?"_s);
    request.informativeText =
        L(u"Слот освободится. Уже скачанный VPN-профиль не отзывается; при новой загрузке "
          u"профиля устройство может зарегистрироваться повторно."_s);
    // The position in this list is the number the answer handler tests: 0 cancels, 1 removes. The
    // roles below follow the same order.
    request.buttons = {L(u"Отмена"_s), L(u"Удалить устройство"_s)};
    request.roles = {DialogRequest::Role::Cancel, DialogRequest::Role::Destructive};
    return request;
}
