/*
 * Builds the two columns once and then redraws them from the store. present() turns the store into
 * a plain description, shown_, and copies that into the widgets. Buttons, the model picker and the
 * chat menu emit `chosen` with actions taken from shown_, and the call made in callOf performs an
 * action on the store through AIDispatcher. What a click does is therefore decided by the last
 * drawn description, and the store's change comes back through the next present(). Messages take a
 * path of their own: they are compared with the rows drawn before, so an unchanged conversation is
 * left alone.
 */
#include "NativeAIView.h"

#include "AIDispatcher.h"
#include "BindText.h"
#include "FittedTextEdit.h"
#include "FramePieces.h"
#include "LineLimitedLabel.h"
#include "Look.h"
#include "OutsideTextLabel.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraModel.h"
#include "ViewRedraw.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

namespace {

QFrame* verticalDivider() {
    auto* line = new QFrame;
    line->setObjectName(u"aiChatDivider"_s);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setProperty("line", true);
    return line;
}

// A message's bubble: as wide as its longest line, and no wider than the row leaves it, where its text
// wraps; selectable by mouse and by keyboard, so a long answer can be taken whole.
class Bubble final : public OutsideTextLabel {
public:
    Bubble()
        : OutsideTextLabel(u"aiBubble"_s) {
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
};

} // namespace

NativeAIView::NativeAIView(NativeAIStore& store, const HubViewServices& services, QWidget* parent)
    : FeatureView(store, services, callOf(*this), parent)
    , deletion_(*this, services.dialogs) {
    build();
}

NativeAIView::NativeAIView(const HubViewServices& services, QWidget* parent)
    : FeatureView(services, callOf(*this), parent)
    , deletion_(*this, services.dialogs) {
    // build() reads store() at once, so the store has to be adopted first.
    adopt(std::make_unique<NativeAIStore>(services.model));
    build();
}

// The lambda holds a reference to the view and asks for store() when an action is performed. That
// lets the constructors make it in their initializer lists, before the second one has adopted a
// store.
NativeAIView::Call NativeAIView::callOf(NativeAIView& view) {
    return [&view](const AIAction& action, QWidget*) { AIDispatcher::perform(view.store(), action); };
}

void NativeAIView::build() {
    setObjectName(u"aiChatView"_s);
    connect(this, &NativeAIView::chosen, this, &NativeAIView::dispatch);
    // Taken before the first present(), which would otherwise compare the store's model with a
    // seenModel_ that was never set and could emit ChangeModel on opening.
    seenModel_ = store().model();

    auto* row = FramePieces::laidOut<QHBoxLayout>(*this, 0);
    row->addWidget(leftColumn());
    row->addWidget(verticalDivider());
    // The stretch gives the conversation all the width beyond the left column, which is fixed.
    row->addWidget(rightColumn(), 1);

    connect(&presence_, &ViewPresence::appeared, this, [this] {
        // The model found at this showing becomes the baseline for present(), so a change made
        // before it is met by Refresh and not by ChangeModel as well.
        seenModel_ = store().model();
        emit chosen({AIAction::of(AICall::Refresh)}, this);
    });
    new ViewRedraw(*this, [this] { present(); }, {&store()});
    // Fills the new widgets without waiting for the store to change; the texts left empty in the
    // column builders get their values here.
    present();
}

QWidget* NativeAIView::leftColumn() {
    auto* column = new QWidget;
    column->setObjectName(u"aiChatColumn"_s);
    column->setFixedWidth(columnWidth);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*column, 14, 18);
    title_ = title(u"aiTitle"_s, {}, TextSize::Title2);
    rows->addWidget(title_);

    models_ = new QComboBox;
    models_->setObjectName(u"aiModel"_s);
    // QComboBox emits `activated` for a user's choice and not for changes made in code, so
    // refilling the picker in present() does not come back here as a new choice.
    connect(models_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < shown_.models.size())
            emit chosen({shown_.models.at(index).choose}, models_);
        present(); // a refused choice shows the store's model again
    });
    rows->addWidget(models_);

    newChat_ = button(u"aiNewChat"_s, {});
    // The action is read from shown_ at the click and not captured, so the button built once
    // follows each later present(). The reload and send buttons work the same way.
    connect(newChat_, &QPushButton::clicked, this, [this] { emit chosen({shown_.newChat}, newChat_); });
    rows->addWidget(newChat_, 0, Qt::AlignLeft);

    chats_ = new RowListView(RowListView::Scrolling);
    chats_->setObjectName(u"aiChats"_s);
    chats_->setFrameShape(QFrame::NoFrame);
    chats_->setSpacing(5);
    // Rows are keyed by chat id and not by position, so a chat keeps its key when the list is
    // reordered or its title changes.
    chats_->setRows<AIChatRoutes::ChatRow>({
        .key = [](const AIChatRoutes::ChatRow& chat) { return QString::number(chat.id); },
        .make = [this] { return chatRow(); },
        .update = [](QWidget& widget, const AIChatRoutes::ChatRow& chat) { showChatRow(widget, chat); },
        .name = [](const AIChatRoutes::ChatRow& chat) { return chat.title; },
    });
    connect(chats_, &RowListView::menuRequested, this, &NativeAIView::openMenu);
    rows->addWidget(chats_, 1);

    balance_ = modelText(u"aiBalance"_s, TextSize::Caption);
    balance_->setProperty("secondary", true);
    rows->addWidget(balance_);

    reload_ = button(u"aiReloadHistory"_s, {});
    connect(reload_, &QPushButton::clicked, this, [this] { emit chosen({shown_.reload}, reload_); });
    rows->addWidget(reload_, 0, Qt::AlignLeft);
    return column;
}

QWidget* NativeAIView::rightColumn() {
    auto* column = new QWidget;
    column->setObjectName(u"aiConversation"_s);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*column, 0);

    messages_ = new RowListView(RowListView::Scrolling);
    messages_->setObjectName(u"aiMessages"_s);
    messages_->setFrameShape(QFrame::NoFrame);
    // The conversation's padding: 22 above and below the rows, and each row's own 22 at the sides.
    const auto padding = [](const QString& name) {
        auto* space = new QWidget;
        space->setObjectName(name);
        space->setFixedHeight(22);
        return space;
    };
    messages_->setLeading(padding(u"aiMessagesTop"_s));
    messages_->setTrailing(padding(u"aiMessagesBottom"_s));
    messages_->setSpacing(14);
    // Message rows have no handlers that need the view, so they are made and updated by static
    // functions, unlike the chat rows, whose click reads shown_.
    messages_->setRows<AIChatRoutes::MessageRow>({
        .key = &AIChatRoutes::messageKey,
        .make = &NativeAIView::messageRow,
        .update = &NativeAIView::showMessage,
        .name = [](const AIChatRoutes::MessageRow& message) { return message.text; },
    });
    placeholder_ = note(u"aiPlaceholder"_s, {}, TextSize::Body);
    placeholder_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    placeholder_->setContentsMargins(22, 40, 22, 0);
    messages_->setPlaceholder(placeholder_);
    rows->addWidget(messages_, 1);

    note_ = modelText(u"aiNote"_s, TextSize::Callout, true);
    note_->setProperty("secondary", true);
    note_->setContentsMargins(10, 10, 10, 10);
    rows->addWidget(note_);
    rows->addWidget(divider(u"aiComposerDivider"_s));

    auto* composer = new QHBoxLayout;
    composer->setContentsMargins(18, 18, 18, 18);
    composer->setSpacing(10);
    draft_ = new FittedTextEdit(u"aiDraft"_s, 1, 6);
    bindText(*draft_, store().draft);
    composer->addWidget(draft_, 1, Qt::AlignBottom);
    send_ = button(u"aiSend"_s, {}, true);
    send_->setIcon(Symbols::icon(u"paperplane.fill"_s, Qt::white));
    connect(send_, &QPushButton::clicked, this, [this] {
        // Focus moves before the action goes out: the redraw that follows may disable the draft,
        // and Qt gives no focus to a disabled widget.
        draft_->setFocus(Qt::OtherFocusReason); // where the next question is typed, once the answer is in
        emit chosen({shown_.send}, send_);
    });
    composer->addWidget(send_, 0, Qt::AlignBottom);
    rows->addLayout(composer);
    return column;
}

// Makes an empty row whose whole area is one flat button; showChatRow() fills in the title and
// state, and may do so again for later contents.
QWidget* NativeAIView::chatRow() {
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setProperty("aiChatRow", true);
    auto* line = FramePieces::laidOut<QHBoxLayout>(*button, 0, 10);
    // At most two lines; a longer title ends at the second.
    auto* title = new LineLimitedLabel(u"aiChatTitle"_s, 2);
    // Lets clicks on the title through to the button beneath; otherwise the label would cover most
    // of the row's clickable area.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(title, 1);
    connect(button, &QPushButton::clicked, this, [this, button] {
        // The position is looked up at the click, since the list may have changed after the button
        // was made. A button with no matching entry in shown_.chats does nothing.
        const qsizetype row = chats_->rowOf(button);
        if (row >= 0 && row < shown_.chats.size())
            emit chosen({shown_.chats.at(row).open}, button);
    });
    return button;
}

void NativeAIView::showChatRow(QWidget& widget, const AIChatRoutes::ChatRow& row) {
    widget.setObjectName(u"aiChatRow%1"_s.arg(row.index));
    // The label is found by the name chatRow() gave it, so the two names have to stay equal.
    widget.findChild<LineLimitedLabel*>(u"aiChatTitle"_s)->setFullText(row.title);
    Look::setProperty(widget, "chosen", row.selected);
    FramePieces::setEnabled(widget, row.enabled);
}

// The layout holds three items in a fixed order: spacer 0, bubble 1, spacer 2. showMessage()
// resizes the spacers by these positions, so an item added here shifts what it finds.
QWidget* NativeAIView::messageRow() {
    auto* widget = new QWidget;
    auto* line = FramePieces::laidOut<QHBoxLayout>(*widget, 0);
    line->setContentsMargins(22, 0, 22, 0);
    auto* bubble = new Bubble;
    setSize(*bubble, TextSize::Body);
    line->addSpacing(0);
    line->addWidget(bubble);
    line->addSpacing(0);
    return widget;
}

void NativeAIView::showMessage(QWidget& widget, const AIChatRoutes::MessageRow& row) {
    widget.setObjectName(u"aiMessage%1"_s.arg(row.index));
    auto* bubble = widget.findChild<OutsideTextLabel*>(u"aiBubble"_s);
    bubble->setFullText(row.text);
    Look::setProperty(*bubble, "aiBubble", row.mine ? u"mine"_s : u"answer"_s);
    // Room of at least 60 before the user's own bubble, after an answer.
    auto* line = static_cast<QHBoxLayout*>(widget.layout());
    const auto room = [](bool wide) { return wide ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed; };
    // The user's message gets an expanding spacer of at least 60 on the left and a fixed 0 on the
    // right, which pushes the bubble right. An answer gets 0 on the left and at least 60 on the
    // right, which keeps it left.
    line->itemAt(0)->spacerItem()->changeSize(row.mine ? 60 : 0, 0, room(row.mine), QSizePolicy::Minimum);
    line->itemAt(2)->spacerItem()->changeSize(row.mine ? 0 : 60, 0, room(!row.mine), QSizePolicy::Minimum);
    // A spacer changed while already in a layout takes effect once the layout is invalidated.
    line->invalidate();
}

void NativeAIView::openMenu(qsizetype row, const QPoint& at) {
    if (row < 0 || row >= shown_.chats.size() || !shown_.chats.at(row).enabled)
        return;
    // The previous menu lives until the next one opens, because popup() returns at once and the
    // menu has to outlast this call. Deleting the initial null pointer does nothing.
    delete menu_;
    menu_ = new QMenu(this);
    menu_->setObjectName(u"aiChatMenu"_s);
    QAction* remove = menu_->addAction(shown_.deleteTitle);
    remove->setObjectName(u"aiDeleteChat"_s);
    // The delete action is copied when the menu opens, so it still concerns the chat that was
    // clicked if the list changes while the menu is up.
    connect(remove, &QAction::triggered, this,
            [this, ask = shown_.chats.at(row).askDelete] { emit chosen({ask}, this); });
    menu_->popup(at);
}

// Redraws everything from the store. shown_ is replaced first, because the handlers of the widgets
// read their actions from it.
void NativeAIView::present() {
    NativeAIStore& chat = store();
    shown_ = AIChatRoutes::chat(AIChatRoutes::inputOf(chat));
    // Another model since the view appeared: its chats, with none open.
    if (chat.model() != seenModel_) {
        // Recorded before the signal: the action can change the store and lead back into
        // present(), which would emit ChangeModel again if the old model still stood here.
        seenModel_ = chat.model();
        emit chosen({AIAction::of(AICall::ChangeModel)}, models_);
    }

    FramePieces::setText(*title_, shown_.title);
    showModels(*models_, shown_.models, shown_.model, shown_.modelName);
    FramePieces::setEnabled(*models_, shown_.modelEnabled);
    newChat_->setText(shown_.newChatTitle);
    FramePieces::setEnabled(*newChat_, shown_.newChatEnabled);
    chats_->present(shown_.chats);
    FramePieces::setText(*balance_, shown_.balance);
    FramePieces::setVisible(*balance_, !shown_.balance.isEmpty());
    reload_->setText(shown_.reloadTitle);
    FramePieces::setEnabled(*reload_, shown_.reloadEnabled);

    // Any assignment of the list makes a new one; the same list needs no look at its rows.
    if (!chat.messages().isSharedWith(seenMessages_)) {
        // This copy shares the store's data, which is what the sharing test relies on: while it is
        // held, an edit of the store's list has to detach into a new block.
        seenMessages_ = chat.messages();
        QList<AIChatRoutes::MessageRow> rows = AIChatRoutes::messageRows(seenMessages_);
        // A new list can still give equal rows, and then the view and its scroll position stay as
        // they are.
        if (rows != presentedMessages_) {
            // Going from 4 rows to 5 scrolls to the end, while a changed text among the same 5
            // leaves the reader's position.
            const bool counted = rows.size() != presentedMessages_.size();
            messages_->present(rows);
            if (counted)
                messages_->scrollToBottom();
            presentedMessages_ = std::move(rows);
        }
    }
    FramePieces::setText(*placeholder_, shown_.placeholder);
    FramePieces::setText(*note_, shown_.note);
    FramePieces::setVisible(*note_, !shown_.note.isEmpty());
    showText(*draft_, chat.draft());
    draft_->setPlaceholderText(shown_.draftPlaceholder);
    FramePieces::setEnabled(*draft_, shown_.draftEnabled);
    FramePieces::setEnabled(*send_, shown_.sendEnabled);
    send_->setToolTip(shown_.sendTip);
    send_->setAccessibleName(shown_.sendName);

    // Never from inside a redraw: the dialog's own event loop would redraw again.
    if (chat.deleting())
        deletion_.ask<AIAction>([this] { return AIChatRoutes::deletion(store().deleting()); },
                                [this](const AIAction& action) { emit chosen({action}, this); });
}
