/*
 * Shows the image or video results of one media store as a grid of cards, with the header, prompt
 * composer and packs scrolling above them. The widgets are built once, and `present` fills them
 * from the snapshot `shown_`. Clicks emit `chosen` with an action from that snapshot, `dispatch`
 * receives it, and the call given to the base class performs it on the store. While the view is
 * shown it also looks again for unfinished results, and the store's preview drives a preview
 * sheet.
 */
#include "NativeAIMediaView.h"

#include "AIMediaCalls.h"
#include "BindText.h"
#include "FittedTextEdit.h"
#include "FramePieces.h"
#include "LineLimitedLabel.h"
#include "MediaThumbnail.h"
#include "NativeFilePreview.h"
#include "PanelPieces.h"
#include "PreviewOpener.h"
#include "RowListView.h"
#include "Scheduler.h"
#include "ViewRedraw.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;
using namespace PanelPieces;
using AIMediaRoutes::Card;

namespace {

constexpr int gridColumn = 260;
constexpr int gridSpacing = 16;
constexpr int packColumn = 180; // room for a pack's title in either language
constexpr int packSpacing = 8;

} // namespace

NativeAIMediaView::NativeAIMediaView(NativeAIMediaStore& store, const HubViewServices& services,
                                     QWidget* parent)
    : FeatureView(
          store, services,
          [&store](const AIAction& action, QWidget*) { AIMediaCalls::perform(store, action); }, parent)
    , purchase_(*this, services.dialogs) {
    // One class serves both kinds of store; a kind other than "videos" takes the images name.
    setObjectName(store.kind == u"videos" ? u"aiVideosView"_s : u"aiImagesView"_s);
    connect(this, &NativeAIMediaView::chosen, this, &NativeAIMediaView::dispatch);

    // Above the results, scrolling with them.
    auto* column = new QWidget;
    column->setObjectName(u"aiMediaColumn"_s);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*column, 18);
    // The top margin belongs to the scrolled column and the side margins to the outer layout, so
    // the 22 above the header scrolls away with it.
    rows->setContentsMargins(0, 22, 0, 2);
    rows->addWidget(header());
    rows->addWidget(composer());
    // The portal may offer any number of packs: a list makes buttons only for those in view.
    packs_ = new RowListView(RowListView::Natural);
    packs_->setObjectName(u"aiMediaPacks"_s);
    packs_->setSpacing(packSpacing);
    packs_->setGrid(packColumn, packSpacing);
    // Buttons are made bare and filled by `showPack`. The click handler finds its pack by row, so
    // the rows must stay in the order of `shown_.packs`.
    packs_->setRows<AIMediaRoutes::PackButton>({
        .key = [](const AIMediaRoutes::PackButton&) { return QString(); }, // by position, as chosen
        .make = [this] { return packButton(); },
        .update = &NativeAIMediaView::showPack,
        .name = [](const AIMediaRoutes::PackButton& pack) { return pack.title; },
    });
    rows->addWidget(packs_);

    grid_ = new RowListView(RowListView::Scrolling);
    grid_->setObjectName(u"aiMediaGrid"_s);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setSpacing(gridSpacing);
    grid_->setGrid(gridColumn, gridSpacing);
    grid_->setLeading(column);
    // `make` builds an empty card and `showCard` fills it, so nothing that belongs to a single
    // result may be fixed in `make`.
    grid_->setRows<Card>({
        .key = [](const Card& card) { return QString::number(card.id); },
        .make = [this] { return card(); },
        .update = &NativeAIMediaView::showCard,
        .name = [](const Card& card) { return card.prompt; },
    });
    // A card asks for its thumbnail each time it comes into view; a new id is a new card.
    connect(grid_, &RowListView::rowShown, this, [this](qsizetype row) {
        // The signal carries only a row number, which is checked against the snapshot before use.
        // A card whose `picture` is false asks for nothing.
        if (row >= 0 && row < shown_.cards.size() && shown_.cards.at(row).picture)
            emit chosen({shown_.cards.at(row).thumbnailCall}, grid_);
    });
    auto* outer = FramePieces::laidOut<QVBoxLayout>(*this, 0);
    outer->setContentsMargins(22, 0, 22, 0);
    outer->addWidget(grid_);

    // The opener works through three functions: the first gives the id of the store's preview or
    // nothing, the second builds the sheet, and the third clears the preview from the store.
    opener_ = new PreviewOpener(
        *this, store,
        [&store] { return store.preview() ? std::optional(store.preview()->id) : std::nullopt; },
        [&store](QWidget& view, std::function<void()> closed) {
            // May run only while the store has a preview, since the result is dereferenced
            // directly. The asset is copied, so the name and file handed to the sheet do not
            // depend on the store keeping its preview.
            const NativeMediaAsset asset = *store.preview();
            return new PreviewSheet(view, asset.name, new NativeFilePreview(asset), std::move(closed),
                                    PreviewSheet::playerMinimum);
        },
        [&store] { store.clearPreview(); });

    connect(&presence_, &ViewPresence::appeared, this, [this] {
        // Each appearance asks for a refresh at once, without waiting for the first tick of the
        // poll below.
        emit chosen({shown_.refresh}, this);
        // Results still being made are looked for again while the section is shown.
        this->services().scheduler.every(waitingPoll, presence_.context(), [this] {
            // A tick with nothing waiting does nothing, so the repeating timer costs no load once
            // the results are finished.
            if (this->store().waiting())
                emit chosen({AIAction::of(AICall::LoadMedia)}, this);
        });
    });
    // Leaving the section deletes the previewed file.
    connect(&presence_, &ViewPresence::disappeared, this, [this] {
        // The store may already be gone when the view disappears, so its presence is checked
        // before it is used.
        if (hasStore())
            this->store().clearPreview();
    });
    new ViewRedraw(*this, [this] { present(); }, {&store});
    // Must come after all the widgets and lists are made, because it writes through their
    // pointers.
    present();
}

QWidget* NativeAIMediaView::header() {
    auto* box = new QWidget;
    box->setObjectName(u"aiMediaHeader"_s);
    auto* line = FramePieces::laidOut<QHBoxLayout>(*box, 12);
    title_ = title(u"aiMediaTitle"_s, {}, TextSize::Title2);
    title_->setWordWrap(false);
    line->addWidget(title_);
    line->addStretch(1);
    balance_ = modelText(u"aiMediaBalance"_s);
    balance_->setWordWrap(false);
    line->addWidget(balance_);
    refresh_ = button(u"aiMediaRefresh"_s, {});
    connect(refresh_, &QPushButton::clicked, this, [this] { emit chosen({shown_.refresh}, refresh_); });
    line->addWidget(refresh_);
    return box;
}

QWidget* NativeAIMediaView::composer() {
    // Qualified because the member function `card` hides the one from PanelPieces, which the using
    // directive alone would not reach.
    QFrame* frame = PanelPieces::card(u"aiMediaComposer"_s, 12);
    auto* stack = static_cast<QVBoxLayout*>(frame->layout());
    prompt_ = new FittedTextEdit(u"aiMediaPrompt"_s, 3, 10);
    // Ties the field to the store's prompt; in the other direction, `present` shows the store's
    // prompt in the field.
    bindText(*prompt_, store().prompt);
    stack->addWidget(prompt_);

    // The picker and the photo buttons share this parent, so `present` enables or disables them in
    // one call. Visibility is still set for each photo button separately.
    pickerRow_ = new QWidget;
    pickerRow_->setObjectName(u"aiMediaPickerRow"_s);
    auto* pickers = FramePieces::laidOut<QHBoxLayout>(*pickerRow_, 8);
    pickerLabel_ = FramePieces::plainLabel(u"aiMediaPickerLabel"_s);
    pickerLabel_->setWordWrap(false);
    pickers->addWidget(pickerLabel_);
    picker_ = new QComboBox;
    picker_->setObjectName(u"aiMediaPicker"_s);
    pickerLabel_->setBuddy(picker_);
    // `activated` fires only for the user's own pick, so the index that `present` sets does not
    // return here as a choice.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < shown_.options.size())
            emit chosen({shown_.options.at(index).choose}, picker_);
        present(); // a refused choice shows the store's again
    });
    pickers->addWidget(picker_);
    photo_ = button(u"aiMediaPhoto"_s, {});
    connect(photo_, &QPushButton::clicked, this, [this] { emit chosen({shown_.choosePhoto}, photo_); });
    pickers->addWidget(photo_);
    removePhoto_ = button(u"aiMediaRemovePhoto"_s, {});
    connect(removePhoto_, &QPushButton::clicked, this,
            [this] { emit chosen({shown_.removePhoto}, removePhoto_); });
    pickers->addWidget(removePhoto_);
    pickers->addStretch(1);
    stack->addWidget(pickerRow_);

    auto* actions = new QHBoxLayout;
    progress_ = spinner(u"aiMediaProgress"_s);
    actions->addWidget(progress_);
    generate_ = button(u"aiMediaGenerate"_s, {}, true);
    connect(generate_, &QPushButton::clicked, this, [this] { emit chosen({shown_.generate}, generate_); });
    actions->addWidget(generate_);
    actions->addStretch(1);
    stack->addLayout(actions);

    note_ = modelText(u"aiMediaNote"_s, TextSize::Body, true);
    note_->setProperty("secondary", true);
    stack->addWidget(note_);
    return frame;
}

// Builds an empty result card. `showCard` finds most of the children by the object names given
// here and uses them directly, so the names in both methods must agree.
QWidget* NativeAIMediaView::card() {
    QFrame* frame = PanelPieces::card({}, 10, CardShape::Result);
    auto* stack = static_cast<QVBoxLayout*>(frame->layout());
    // `showCard` finds this by type rather than by name, so a card should hold just one thumbnail.
    stack->addWidget(new MediaThumbnail);
    // The prompt as written, in three lines at most, to select and copy.
    auto* prompt = new LineLimitedLabel(u"aiMediaCardPrompt"_s, 3);
    prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stack->addWidget(prompt);

    auto* buttons = new QWidget;
    buttons->setObjectName(u"aiMediaCardButtons"_s);
    auto* line = FramePieces::laidOut<QHBoxLayout>(*buttons, 8);
    QPushButton* open = button(u"aiMediaOpen"_s, {});
    QPushButton* save = button(u"aiMediaSave"_s, {});
    handOn(open, &Card::open);
    handOn(save, &Card::save);
    line->addWidget(open);
    line->addWidget(save);
    line->addStretch(1);
    stack->addWidget(buttons);

    QLabel* status = modelText(u"aiMediaCardStatus"_s);
    status->setProperty("secondary", true);
    stack->addWidget(status);
    // Takes up spare height, so the contents stay at the top when the card is taller than they
    // need.
    stack->addStretch(1);
    return frame;
}

// Connects a button to one action member of `Card`. The result is looked up at the click, because
// the grid may have put another one in this card since it was made.
void NativeAIMediaView::handOn(QPushButton* button, AIAction Card::*action) {
    connect(button, &QPushButton::clicked, this, [this, button, action] {
        const qsizetype row = grid_->rowOf(button);
        // A button in row 3 sends the action of `shown_.cards.at(3)`; a row outside the snapshot
        // sends nothing.
        if (row >= 0 && row < shown_.cards.size())
            emit chosen({shown_.cards.at(row).*action}, button);
    });
}

void NativeAIMediaView::showCard(QWidget& frame, const Card& card) {
    // The name follows the card's position, so index 0 gives "aiMediaCard0", and it is written
    // again on each update.
    frame.setObjectName(u"aiMediaCard%1"_s.arg(card.index));
    auto* thumbnail = frame.findChild<MediaThumbnail*>();
    thumbnail->present(card.thumbnail, card.placeholder);
    FramePieces::setVisible(*thumbnail, card.picture);
    frame.findChild<LineLimitedLabel*>(u"aiMediaCardPrompt"_s)->setFullText(card.prompt);
    auto* buttons = frame.findChild<QWidget*>(u"aiMediaCardButtons"_s);
    // `done` decides between the buttons and the status line: a finished card shows the buttons,
    // an unfinished one the status, and never both.
    FramePieces::setVisible(*buttons, card.done);
    FramePieces::setEnabled(*buttons, card.buttonsEnabled);
    frame.findChild<QPushButton*>(u"aiMediaOpen"_s)->setText(card.openTitle);
    frame.findChild<QPushButton*>(u"aiMediaSave"_s)->setText(card.saveTitle);
    auto* status = frame.findChild<QLabel*>(u"aiMediaCardStatus"_s);
    FramePieces::setText(*status, card.status);
    FramePieces::setVisible(*status, !card.done);
}

// The button itself is the list's row, which is what lets `showPack` cast the row back to a
// QPushButton.
QWidget* NativeAIMediaView::packButton() {
    QPushButton* pack = button({}, {});
    connect(pack, &QPushButton::clicked, this, [this, pack] {
        const qsizetype row = packs_->rowOf(pack);
        if (row >= 0 && row < shown_.packs.size())
            emit chosen({shown_.packs.at(row).choose}, pack);
    });
    return pack;
}

void NativeAIMediaView::showPack(QWidget& row, const AIMediaRoutes::PackButton& pack) {
    auto& button = static_cast<QPushButton&>(row);
    button.setObjectName(u"aiMediaPack%1"_s.arg(pack.index));
    // Qt reads a single ampersand in button text as a shortcut marker and does not draw it.
    // Doubling it keeps it visible: "Small & Fast" is set as "Small && Fast" and drawn as written.
    // The copy is needed because `replace` changes the string in place and the pack is const.
    button.setText(QString(pack.title).replace(u'&', u"&&"_s));
}

void NativeAIMediaView::showPacks() {
    packs_->present(shown_.packs);
    FramePieces::setEnabled(*packs_, shown_.packsEnabled);
    // With no packs the list is hidden, so it leaves no gap below the composer.
    FramePieces::setVisible(*packs_, !shown_.packs.isEmpty());
}

void NativeAIMediaView::present() {
    // Replaced before the lists are filled, because the row handlers index into `shown_`. A card
    // that comes into view while the grid is being updated must find the new results there.
    shown_ = AIMediaRoutes::media(AIMediaRoutes::inputOf(store()));

    FramePieces::setText(*title_, shown_.title);
    FramePieces::setText(*balance_, shown_.balance);
    refresh_->setText(shown_.refreshTitle);
    FramePieces::setEnabled(*refresh_, shown_.refreshEnabled);

    showText(*prompt_, store().prompt());
    prompt_->setPlaceholderText(shown_.promptPlaceholder);
    FramePieces::setEnabled(*prompt_, shown_.promptEnabled);
    FramePieces::setText(*pickerLabel_, shown_.pickerLabel);
    picker_->setAccessibleName(shown_.pickerLabel);
    // Titles are compared as well as the count, since the options can change while their number
    // stays the same. With three options of which the second was renamed, the loop stops after
    // index 1 and the box is rebuilt.
    bool same = picker_->count() == shown_.options.size();
    for (int index = 0; same && index < picker_->count(); ++index)
        same = picker_->itemText(index) == shown_.options.at(index).title;
    if (!same) {
        picker_->clear();
        for (const AIMediaRoutes::Option& option : std::as_const(shown_.options))
            picker_->addItem(option.title);
    }
    // Checked after any rebuild, because Qt selects the first item when a cleared box is filled
    // again. If the store's choice is option 2, the box stands at 0 at this point and is moved to
    // 2.
    if (picker_->currentIndex() != shown_.chosenOption)
        picker_->setCurrentIndex(shown_.chosenOption);
    FramePieces::setEnabled(*pickerRow_, shown_.pickerEnabled);
    FramePieces::setVisible(*photo_, shown_.videos);
    photo_->setText(shown_.photoTitle);
    FramePieces::setVisible(*removePhoto_, shown_.removePhotoShown);
    removePhoto_->setText(shown_.removePhotoTitle);
    FramePieces::setVisible(*progress_, shown_.progress);
    generate_->setText(shown_.generateTitle);
    FramePieces::setEnabled(*generate_, shown_.generateEnabled);
    // The note is hidden when empty, so it takes no room at the bottom of the composer.
    FramePieces::setText(*note_, shown_.note);
    FramePieces::setVisible(*note_, !shown_.note.isEmpty());

    showPacks();
    grid_->present(shown_.cards);
    // Runs last, once the widgets match the snapshot.
    confirm();
}

// Asks only while the store has a selected pack. The question is built from the store whenever the
// first function is called, and the answer goes out through `chosen` like a click.
void NativeAIMediaView::confirm() {
    // The answer buys the pack the dialog showed.
    if (store().selectedPack())
        purchase_.ask<AIAction>([this] { return AIMediaRoutes::purchase(store().selectedPack()); },
                                [this](const AIAction& action) { emit chosen({action}, this); });
}
