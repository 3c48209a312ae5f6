/*
 * Builds the chat list and the message area once, then redraws both from the store each time
 * present() runs. ChatMessengerRoutes turns the store into plain values, which are kept in shown_,
 * chatRows_ and messageRows_ and handed to the two list views. A click carries no data of its own:
 * its handler reads the action from those members at that moment and emits chosen with the pressed
 * widget, so it follows the latest present(). Row widgets are made empty and filled by showChat()
 * and showMessage().
 */
#include "ChatMessengerPane.h"

#include "BindText.h"
#include "FittedTextEdit.h"
#include "FramePieces.h"
#include "LineLimitedLabel.h"
#include "Look.h"
#include "NativeChatStore.h"
#include "OutsideTextLabel.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

namespace {

// The divider has no parent until a layout takes it in; from then on the widget under that layout
// owns it.
QFrame* line(Qt::Orientation orientation, const QString& name) {
    auto* divider = new QFrame;
    divider->setObjectName(name);
    divider->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    divider->setProperty("line", true);
    return divider;
}

// The button shows an icon and no text, so the accessible name is what a screen reader announces
// and the tooltip is the only wording on screen.
QPushButton* symbolButton(const QString& name, const QString& symbol, const QColor& colour,
                          const QString& accessible) {
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setIcon(Symbols::icon(symbol, colour));
    button->setAccessibleName(accessible);
    button->setToolTip(accessible);
    return button;
}

} // namespace

// The two column builders set the widget pointers that present() dereferences, so both have to run
// before the first present().
ChatMessengerPane::ChatMessengerPane(NativeChatStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store) {
    setObjectName(u"chatMessenger"_s);
    // A plain QWidget subclass paints no style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    auto* pane = FramePieces::laidOut<QHBoxLayout>(*this, 0);
    pane->addWidget(chatColumn());
    pane->addWidget(line(Qt::Vertical, u"chatPaneDivider"_s));
    // The stretch of 1 gives this column all the width that the fixed chat column and the divider
    // leave.
    pane->addWidget(messageColumn(), 1);
}

QWidget* ChatMessengerPane::chatColumn() {
    auto* column = FramePieces::group(u"chatColumn"_s, 10);
    // group() hands back the layout, so the widget to size and return is the layout's parent.
    QWidget* box = column->parentWidget();
    column->setContentsMargins(12, 12, 12, 12);
    box->setFixedWidth(chatColumnWidth);
    QLabel* title = modelText(u"chatsTitle"_s, TextSize::Headline);
    title->setText(L(u"Чаты"_s));
    column->addWidget(title);
    restore_ = button(u"chatRestore"_s, L(u"Восстановить историю"_s));
    // shown_ is read when the click comes, not when the button is made, so the action is the one
    // from the last present().
    connect(restore_, &QPushButton::clicked, this, [this] { emit chosen({shown_.restore}, restore_); });
    column->addWidget(restore_, 0, Qt::AlignLeft);
    column->addWidget(
        note(u"chatKeyNote"_s, L(u"Ключ сохраняется на этом компьютере."_s), TextSize::Caption));
    chats_ = new RowListView(RowListView::Scrolling);
    chats_->setObjectName(u"chatList"_s);
    chats_->setSpacing(6);
    // make() is given no entry, so whatever depends on the chat has to be set by update. The key
    // is the chat id as text.
    chats_->setRows<ChatMessengerRoutes::ChatEntry>({
        .key = [](const ChatMessengerRoutes::ChatEntry& chat) { return QString::number(chat.id); },
        .make = [this] { return chatRow(); },
        .update = [](QWidget& row, const ChatMessengerRoutes::ChatEntry& chat) { showChat(row, chat); },
        .name = [](const ChatMessengerRoutes::ChatEntry& chat) { return chat.title; },
    });
    column->addWidget(chats_, 1);
    return box;
}

QWidget* ChatMessengerPane::messageColumn() {
    auto* column = FramePieces::group(u"messageColumn"_s, 0);
    // The hint and chatBox_ share this column, and present() shows exactly one of them, depending
    // on whether a chat is open.
    hint_ = note(u"chatHint"_s, L(u"Выберите чат или откройте сообщения из профиля пользователя."_s),
                 TextSize::Body);
    hint_->setContentsMargins(40, 40, 40, 40);
    hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(hint_, 1, Qt::AlignTop);

    auto* chat = FramePieces::group(u"chatOpen"_s, 0);
    chatBox_ = chat->parentWidget();
    messages_ = new RowListView(RowListView::Scrolling);
    messages_->setObjectName(u"messageList"_s);
    messages_->setSpacing(10);
    // 18 points around the messages: the list's spacing and these edges above and below.
    for (const QString& name : {u"messagesTop"_s, u"messagesBottom"_s}) {
        auto* edge = new QWidget;
        edge->setObjectName(name);
        // 8 here and the list spacing of 10 make up the 18, so a change to either one also moves
        // the outer edge.
        edge->setFixedHeight(8);
        name == u"messagesTop" ? messages_->setLeading(edge) : messages_->setTrailing(edge);
    }
    messages_->setRows<ChatMessengerRoutes::Message>({
        .key = [](const ChatMessengerRoutes::Message& message) { return QString::number(message.id); },
        .make = [this] { return messageRow(); },
        .update = [](QWidget& row,
                     const ChatMessengerRoutes::Message& message) { showMessage(row, message); },
        .name = [](const ChatMessengerRoutes::Message& message) { return message.text; },
    });
    chat->addWidget(messages_, 1);
    chat->addWidget(line(Qt::Horizontal, u"chatComposerDivider"_s));

    auto* composer = new QHBoxLayout;
    composer->setContentsMargins(16, 16, 16, 16);
    composer->setSpacing(8);
    attach_ = symbolButton(u"chatAttach"_s, u"paperclip"_s, VelmoraTheme::ink, L(u"Прикрепить файл"_s));
    connect(attach_, &QPushButton::clicked, this, [this] { emit chosen({shown_.attach}, attach_); });
    draft_ = new FittedTextEdit(u"chatMessageDraft"_s, 1, 6);
    draft_->setPlaceholderText(L(u"Сообщение"_s));
    // The draft is kept in the store; present() reads it from there and puts it back into the
    // field with showText().
    bindText(*draft_, store_.messageDraft);
    send_ = symbolButton(u"chatSend"_s, u"paperplane.fill"_s, Qt::white, L(u"Отправить сообщение"_s));
    send_->setProperty("prominent", true);
    connect(send_, &QPushButton::clicked, this, [this] {
        draft_->setFocus(Qt::OtherFocusReason); // the next message is typed there
        // Directly connected receivers run inside this emit, so the focus has been moved before
        // they can redraw or disable the button.
        emit chosen({shown_.send}, send_);
    });
    // Bottom alignment keeps the buttons beside the last line of the draft when the field grows
    // taller than they are.
    composer->addWidget(attach_, 0, Qt::AlignBottom);
    composer->addWidget(draft_, 1, Qt::AlignBottom);
    composer->addWidget(send_, 0, Qt::AlignBottom);
    chat->addLayout(composer);
    column->addWidget(chatBox_, 1);
    return column->parentWidget();
}

QWidget* ChatMessengerPane::chatRow() {
    auto* row = new QPushButton;
    row->setProperty("chatRow", true);
    row->setFlat(true);
    // At most two lines of a long title.
    FramePieces::laidOut<QVBoxLayout>(*row, 0, 12)->addWidget(new LineLimitedLabel(u"chatTitle"_s, 2));
    connect(row, &QPushButton::clicked, this, [this, row] {
        // The index is looked up at the click because a row's place can change between redraws. A
        // negative index or one past the end drops the click.
        const qsizetype index = chats_->rowOf(row);
        if (index >= 0 && index < chatRows_.size()) {
            // Set before the signal, since a receiver may call present() before emit returns, and
            // present() is what uses up the flag.
            draftOnOpen_ = true;
            emit chosen({chatRows_.at(index).open}, row);
        }
    });
    return row;
}

// Expects a row made by chatRow(): the title label is found by its object name and used without a
// null check.
void ChatMessengerPane::showChat(QWidget& row, const ChatMessengerRoutes::ChatEntry& chat) {
    row.setObjectName(u"chat%1"_s.arg(chat.id));
    row.setAccessibleName(chat.title);
    row.findChild<LineLimitedLabel*>(u"chatTitle"_s)->setFullText(chat.title);
    Look::setProperty(row, "selected", chat.selected);
    FramePieces::setEnabled(row, chat.enabled);
}

// The layout's three items are a spacer, the bubble and a spacer, and showMessage() reaches the
// spacers by index 0 and 2, so an item added between them breaks it. The bubble holds both a text
// label and a file button; showMessage() shows one of the two.
QWidget* ChatMessengerPane::messageRow() {
    auto* row = new QWidget;
    auto* line = FramePieces::laidOut<QHBoxLayout>(*row, 0);
    line->setContentsMargins(18, 0, 18, 0);
    line->addSpacing(0);
    auto* bubble = new QFrame;
    bubble->setObjectName(u"messageBubble"_s);
    auto* entry = FramePieces::laidOut<QVBoxLayout>(*bubble, 0, 14);
    // As wide as its longest line, wrapping only when the row has less room, so a short message makes a
    // small bubble and a long one a wide bubble rather than a tall narrow one.
    entry->addWidget(outsideText(u"messageText"_s, TextSize::Body, true));
    QPushButton* file = button(u"messageFile"_s, {});
    connect(file, &QPushButton::clicked, this, [this, file] {
        // rowOf() gets the button inside the row here, while in chatRow() the button is the row
        // itself.
        const qsizetype index = messages_->rowOf(file);
        if (index >= 0 && index < messageRows_.size())
            emit chosen({messageRows_.at(index).save}, file);
    });
    entry->addWidget(file, 0, Qt::AlignLeft);
    line->addWidget(bubble);
    line->addSpacing(0);
    return row;
}

void ChatMessengerPane::showMessage(QWidget& row, const ChatMessengerRoutes::Message& message) {
    row.setObjectName(u"message%1"_s.arg(message.id));
    // The cast holds because messageRow() lays the row out with a QHBoxLayout.
    auto* line = static_cast<QHBoxLayout*>(row.layout());
    // At least 60 points beside the bubble, on the side away from its sender.
    const auto gap = [line](int index, bool wide) {
        line->itemAt(index)->spacerItem()->changeSize(
            wide ? 60 : 0, 0, wide ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed);
    };
    // For an own message item 0 becomes an expanding gap of at least 60 and item 2 shrinks to 0,
    // which pushes the bubble to the far end; for another's message the two swap.
    gap(0, message.own);
    gap(2, !message.own);
    // A spacer does not tell its layout about changeSize(), so without this the layout could go on
    // using the sizes of the row's previous message.
    line->invalidate();
    QFrame* bubble = row.findChild<QFrame*>(u"messageBubble"_s);
    Look::setProperty(*bubble, "own", message.own);
    auto* text = row.findChild<OutsideTextLabel*>(u"messageText"_s);
    // Emptied for a file, so that no earlier text stays behind in the hidden label.
    text->setFullText(message.file ? QString() : message.text);
    FramePieces::setVisible(*text, !message.file);
    QPushButton* file = row.findChild<QPushButton*>(u"messageFile"_s);
    if (message.file)
        FramePieces::setText(*file, message.text);
    FramePieces::setVisible(*file, message.file);
    FramePieces::setEnabled(*file, message.enabled);
}

void ChatMessengerPane::present() {
    const ChatMessengerRoutes::Input input = ChatMessengerRoutes::inputOf(store_);
    shown_ = ChatMessengerRoutes::pane(input);
    FramePieces::setEnabled(*restore_, shown_.restoreEnabled);

    // Rows depend on the lists, the busy flag, the own id and the open chat, never on the draft.
    ChatMessengerRoutes::Input rowInput = input;
    // Input's comparison includes the draft, so it is cleared in this copy; otherwise each typed
    // letter would rebuild both lists.
    rowInput.messageDraft.clear();
    // isSharedWith() compares the storage, not the elements. The copies held here keep the old
    // storage alive, so a change to the store's list moves it to new storage and is noticed.
    // builtFrom_ is empty at first, so the first call builds the rows.
    const bool same = builtFrom_ == rowInput && builtChats_.isSharedWith(store_.chats()) &&
                      builtMessages_.isSharedWith(store_.messages());
    if (!same) {
        builtFrom_ = rowInput;
        builtChats_ = store_.chats();
        builtMessages_ = store_.messages();
        chatRows_.clear();
        // chat() and message() do not read the draft, so passing input instead of rowInput gives
        // the same rows.
        for (const ChatRow& row : std::as_const(builtChats_))
            chatRows_.append(ChatMessengerRoutes::chat(row, input));
        // The click handlers use the list's row number as an index into chatRows_, so the two have
        // to change together.
        chats_->present(chatRows_);
        messageRows_.clear();
        for (const ChatRow& row : std::as_const(builtMessages_))
            messageRows_.append(ChatMessengerRoutes::message(row, input));
        messages_->present(messageRows_);
    }
    FramePieces::setVisible(*hint_, !shown_.chatOpen);
    FramePieces::setVisible(*chatBox_, shown_.chatOpen);
    // Another chat opens at its top; the same chat keeps its place across reloads.
    if (std::exchange(shownChat_, input.selectedChat) != input.selectedChat) {
        // The exchange above stores the new id while comparing the old one: going from 0 to 5
        // lands here once, and the next present() with 5 does not. Closing a chat, 5 to 0, lands
        // here too.
        messages_->verticalScrollBar()->setValue(0);
        // The exchange stands first so that the flag is cleared even when no chat is open.
        if (std::exchange(draftOnOpen_, false) && shown_.chatOpen)
            draft_->setFocus(Qt::OtherFocusReason);
    } else if (!input.busy) {
        // While the store is busy the flag waits, as the chat may still be opening. Once idle it
        // is dropped, so that a later change of chat without a click does not take the focus.
        draftOnOpen_ = false; // the open did not happen
    }

    FramePieces::setEnabled(*attach_, shown_.attachEnabled);
    showText(*draft_, input.messageDraft);
    FramePieces::setEnabled(*send_, shown_.sendEnabled);
}
