/*
 * Builds the subscription and routing part of the card once, then refreshes the same widgets from
 * a plain Sections value. The constructor lays out all but the explanation boxes and wires the
 * controls to the chosen signal; present() fills in texts, visibility and the actions to send.
 * Those actions are kept in members, so a click sends what the latest present() stored, and
 * present() must run before clicks have anything to send. The combo boxes find their action by
 * index, so entries and actions must keep the same order. Setting an index or a check mark from
 * code does not come back as a choice.
 */
#include "VPNCardSections.h"

#include "CardPieces.h"
#include "FramePieces.h"
#include "OutsidePicker.h"
#include "PanelPieces.h"
#include "ServerListView.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace VPNCardRoutes;
using FramePieces::setText;

namespace {

// The fixed 16 by 16 size matches the pixmap setIcon() draws and keeps the place while no symbol
// is set, so the text beside it does not shift.
QLabel* icon(const QString& name) {
    QLabel* label = FramePieces::plainLabel(name);
    label->setFixedSize(16, 16);
    return label;
}

// Remembers on the label what it shows, as symbol plus colour name, for instance
// "exclamationmark.triangle.fill#rrggbb". A repeated call with the same pair returns before any
// drawing, which matters because present() runs after each choice. Setting a label's pixmap by
// another way would leave the remembered key stale.
void setIcon(QLabel& label, const QString& symbol, const QColor& color) {
    const QString key = symbol + color.name();
    if (label.property("symbolKey").toString() == key)
        return;
    label.setProperty("symbolKey", key);
    label.setPixmap(Symbols::icon(symbol, color).pixmap(16, 16));
}

// A labelled row: the title, then the control.
QWidget* titled(const QString& name, const QString& title, QWidget* control) {
    // The group gives back a layout; its parent widget is the row that the caller has to place.
    // Adding the control to this layout hands it to that row, so callers pass it without a parent.
    auto* line = FramePieces::group<QHBoxLayout>(name);
    QWidget* row = line->parentWidget();
    // The title's object name derives from the row's: "routingPickerRow" gives
    // "routingPickerRowTitle". Without wrapping the title stays on one line, and the stretch gives
    // the control the remaining width.
    QLabel* label = CardPieces::label(name + u"Title"_s);
    label->setWordWrap(false);
    label->setText(title);
    line->addWidget(label);
    line->addWidget(control, 1);
    return row;
}

// An explanation box: its title with a symbol, then its texts with their line breaks.
QFrame* box(const Box& shown) {
    auto* frame = new QFrame;
    // The name follows the enum's order: Reserve is "box0", Home "box1", DNSTunnel "box2".
    // Reordering the kinds would rename the frames for whatever looks them up by name.
    frame->setObjectName(u"box"_s + QString::number(int(shown.kind)));
    frame->setProperty("box", true);
    frame->setProperty("reserve", shown.kind == Box::Reserve);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*frame, 6, 10);
    auto* head = new QHBoxLayout;
    QLabel* symbol = icon(u"boxSymbol"_s);
    setIcon(*symbol, shown.symbol, VelmoraTheme::ink);
    QLabel* title = CardPieces::label(u"boxTitle"_s, Tone::Ink);
    title->setText(shown.title);
    PanelPieces::setSize(*title, PanelPieces::TextSize::Callout, QFont::DemiBold);
    head->addWidget(symbol);
    head->addWidget(title, 1);
    column->addLayout(head);
    // Each text gets a label of its own under the title, in list order; an empty list leaves a box
    // with just its title.
    for (const QString& text : shown.texts) {
        QLabel* line = CardPieces::label(u"boxText"_s, Tone::Secondary);
        line->setText(text);
        PanelPieces::setSize(*line, PanelPieces::TextSize::Footnote);
        column->addWidget(line);
    }
    return frame;
}

} // namespace

// The member widgets are created without a parent. Each gets one when its layout joins the widget
// tree, and is then deleted with it, so no destructor is needed.
VPNCardSections::VPNCardSections(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"vpnSections"_s);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 20);

    auto* subscription = new QFrame;
    subscription->setObjectName(u"subscriptionSection"_s);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*subscription, 11, 14);

    picker_ = new OutsidePicker(u"subscriptionPicker"_s);
    pickerRow_ = titled(u"subscriptionPickerRow"_s, L(u"Подписка"_s), picker_);
    // Only the user's choice calls the model; the re-present that follows shows what the model kept.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        // Before the first present() with subscriptions the action list is empty, so the range
        // check drops the choice instead of reading past the end.
        if (index >= 0 && index < pickerActions_.size())
            emit chosen({pickerActions_[index]}, picker_);
    });
    rows->addWidget(pickerRow_);

    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(14);
    // The two buttons are made once and reused, so a third action in Sections would have no
    // button. Each handler copies its own index i and looks the action up at click time, not at
    // creation.
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton;
        button->setObjectName(u"subscriptionAction"_s + QString::number(i));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        PanelPieces::setSize(*button, PanelPieces::TextSize::Footnote);
        connect(button, &QPushButton::clicked, this, [this, i, button] {
            if (i < actionValues_.size())
                emit chosen({actionValues_[i]}, button);
        });
        actions_.append(button);
        actionRow->addWidget(button);
    }
    actionRow->addStretch(1);
    // Widgets added to a nested layout stay without a parent until that layout is added to one
    // that belongs to a widget. This call is what places the action buttons inside the
    // subscription frame.
    rows->addLayout(actionRow);

    auto* serverRow = new QHBoxLayout;
    serverRow->setSpacing(12);
    list_ = new ServerListView;
    connect(list_, &ServerListView::chosen, this, &VPNCardSections::chosen);
    auto* line = FramePieces::group<QHBoxLayout>(u"serverLine"_s);
    serverLine_ = line->parentWidget();
    serverLineIcon_ = icon(u"serverLineSymbol"_s);
    serverLineText_ = CardPieces::label(u"serverLineText"_s, Tone::Secondary);
    line->addWidget(serverLineIcon_, 0, Qt::AlignTop);
    line->addWidget(serverLineText_, 1);
    reload_ = new QToolButton;
    reload_->setObjectName(u"reloadServers"_s);
    reload_->setAutoRaise(true);
    connect(reload_, &QToolButton::clicked, this, [this] { emit chosen({reloadAction_}, reload_); });
    // The list and the server line take the same stretch because present() shows one and hides the
    // other; a hidden widget takes no room, so the visible one fills the row.
    serverRow->addWidget(list_, 1);
    serverRow->addWidget(serverLine_, 1, Qt::AlignTop);
    serverRow->addSpacing(6);
    serverRow->addWidget(reload_, 0, Qt::AlignTop);
    rows->addLayout(serverRow);

    progress_ = new QProgressBar;
    progress_->setObjectName(u"serversLoading"_s);
    // A range of 0 to 0 makes Qt show a busy animation without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    rows->addWidget(progress_);

    // An empty slot between the progress bar and the error; presentBoxes() fills it, so the boxes
    // keep this position however often they are rebuilt.
    boxes_ = new QVBoxLayout;
    boxes_->setSpacing(11);
    rows->addLayout(boxes_);

    auto* errorLine = FramePieces::group<QHBoxLayout>(u"serverError"_s);
    error_ = errorLine->parentWidget();
    QLabel* errorIcon = icon(u"serverErrorSymbol"_s);
    setIcon(*errorIcon, u"exclamationmark.triangle.fill"_s, CardPieces::color(Tone::Red));
    errorText_ = CardPieces::label(u"serverErrorText"_s, Tone::Red);
    // Lets the user select the error text and copy it, with the mouse or the keyboard.
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    PanelPieces::setSize(*errorText_, PanelPieces::TextSize::Footnote);
    errorLine->addWidget(errorIcon, 0, Qt::AlignTop);
    errorLine->addWidget(errorText_, 1);
    rows->addWidget(error_);
    column->addWidget(subscription);

    auto* routing = FramePieces::group(u"routingSection"_s, 8);
    QWidget* routingSection = routing->parentWidget();
    routing_ = new QComboBox;
    routing_->setObjectName(u"routingPicker"_s);
    // Entries follow the order of allCases(). present() computes the current index from that same
    // order, and the handler below uses the index to pick from chooseMode, so all three must
    // agree.
    for (VPNRoutingMode mode : VPNRoutingMode::allCases())
        routing_->addItem(mode.title());
    connect(routing_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < routingActions_.size())
            emit chosen({routingActions_[index]}, routing_);
    });
    routing->addWidget(titled(u"routingPickerRow"_s, L(u"Маршрутизация"_s), routing_));
    QLabel* smart = CardPieces::label(u"routingNote"_s, Tone::Secondary);
    smart->setText(
        L(u"Умный режим: РФ и локальная сеть напрямую, остальные направления через VPN. При первой "
          u"настройке понадобятся GeoIP/Geosite-списки."_s));
    PanelPieces::setSize(*smart, PanelPieces::TextSize::Footnote);
    routing->addWidget(smart);
    selective_ = new QCheckBox(L(u"Через VPN только выбранные сервисы"_s));
    selective_->setObjectName(u"selectiveSwitch"_s);
    // By the time clicked arrives the box has already flipped itself. What is sent is the stored
    // flip action, not the new check state; present() later sets the mark to what the model holds.
    connect(selective_, &QCheckBox::clicked, this, [this] { emit chosen({selectiveAction_}, selective_); });
    routing->addWidget(selective_);
    auto* summaryRow = new QHBoxLayout;
    summary_ = CardPieces::label(u"selectiveSummary"_s, Tone::Secondary);
    PanelPieces::setSize(*summary_, PanelPieces::TextSize::Footnote);
    pickServices_ = new QPushButton;
    pickServices_->setObjectName(u"pickServices"_s);
    pickServices_->setFlat(true);
    PanelPieces::setSize(*pickServices_, PanelPieces::TextSize::Footnote);
    connect(pickServices_, &QPushButton::clicked, this,
            [this] { emit chosen({pickAction_}, pickServices_); });
    summaryRow->addWidget(summary_, 1, Qt::AlignTop);
    summaryRow->addWidget(pickServices_, 0, Qt::AlignTop);
    routing->addLayout(summaryRow);
    column->addWidget(routingSection);
}

// Brings the widgets in line with the given values and stores the actions for later clicks. It may
// run inside a click handler of these same controls, so it updates them in place and does not
// recreate them.
void VPNCardSections::present(const Sections& s, const ServerListRoutes::ServerList& list) {
    FramePieces::setVisible(*pickerRow_, s.subscriptions.has_value());
    if (s.subscriptions) {
        QList<qint64> ids;
        QStringList titles;
        ids.reserve(s.subscriptions->entries.size());
        titles.reserve(s.subscriptions->entries.size());
        for (const auto& [id, title] : s.subscriptions->entries)
            ids.append(id), titles.append(title);
        // The titles go in before the index is set, since the index counts into the new entries.
        picker_->setEntries(titles);
        pickerIDs_ = ids;
        pickerActions_ = s.subscriptions->choose;
        // With ids 7, 9 and 12, a current id of 9 gives index 1. An id that is not in the list
        // gives -1, which leaves the picker with nothing selected.
        const int current = int(pickerIDs_.indexOf(s.subscriptions->current));
        if (picker_->currentIndex() != current)
            picker_->setCurrentIndex(current);
        FramePieces::setEnabled(*picker_, s.subscriptions->enabled);
    }

    // Shown buttons are the first ones in the row, so position i here belongs to button i. With
    // one action, button 0 is shown and button 1 hidden, and the list holds a single value.
    actionValues_.clear();
    for (int i = 0; i < actions_.size(); ++i) {
        const bool shown = i < s.actions.size();
        FramePieces::setVisible(*actions_[i], shown);
        if (shown) {
            CardPieces::apply(*actions_[i], s.actions[i]);
            actionValues_.append(s.actions[i].action);
        }
    }

    FramePieces::setVisible(*list_, s.listShown);
    // A hidden list is not updated; it catches up when it is shown again, because its contents
    // arrive with each call.
    if (s.listShown) {
        list_->present(list);
        FramePieces::setEnabled(*list_, s.listEnabled);
    }
    FramePieces::setVisible(*serverLine_, !s.listShown);
    setText(*serverLineText_, s.serverLine);
    if (!s.listShown)
        setIcon(*serverLineIcon_, s.serverLineSymbol, VelmoraTheme::secondaryText);
    FramePieces::setVisible(*reload_, s.reload.has_value());
    // Without a reload button the old action stays stored, which does no harm while the hidden
    // button cannot be clicked.
    if (s.reload) {
        CardPieces::apply(*reload_, *s.reload, true);
        reloadAction_ = s.reload->action;
    }
    FramePieces::setVisible(*progress_, s.progress);
    presentBoxes(s.boxes);
    FramePieces::setVisible(*error_, s.serverError.has_value());
    setText(*errorText_, s.serverError.value_or(QString()));

    const auto modes = VPNRoutingMode::allCases();
    // Position of the mode among allCases(): the first case gives 0, the second 1. The mode is
    // expected to be one of them, since a failed search would give the number of cases, one past
    // the last entry.
    const int mode = int(std::find(modes.begin(), modes.end(), s.mode) - modes.begin());
    if (routing_->currentIndex() != mode)
        routing_->setCurrentIndex(mode);
    FramePieces::setEnabled(*routing_, s.routingEnabled);
    routingActions_ = s.chooseMode;
    if (selective_->isChecked() != s.selectiveOn)
        selective_->setChecked(s.selectiveOn);
    FramePieces::setEnabled(*selective_, s.routingEnabled);
    selectiveAction_ = s.flipSelective;
    setText(*summary_, s.selectiveSummary);
    CardPieces::apply(*pickServices_, s.pickServices);
    pickAction_ = s.pickServices.action;
}

// Compares the kinds in order and rebuilds when that list differs: going from Reserve and Home to
// Home alone replaces both boxes, while equal kinds keep the widgets already there.
void VPNCardSections::presentBoxes(const QList<Box>& boxes) {
    QList<Box::Kind> kinds;
    for (const Box& b : boxes)
        kinds.append(b.kind);
    if (kinds == shownBoxes_)
        return;
    shownBoxes_ = kinds;
    // takeAt() hands over the layout item, and deleting the item does not delete its widget, so
    // both are deleted. Doing so at once is possible even during a click, because the boxes hold
    // labels and not the control that sent it.
    while (QLayoutItem* item = boxes_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Box& b : boxes)
        boxes_->addWidget(box(b));
}
