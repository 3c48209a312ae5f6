#pragma once

#include "ChatMessengerRoutes.h"

#include <QList>
#include <QWidget>
#include <optional>

class FittedTextEdit;
class NativeChatStore;
class QLabel;
class QPushButton;
class RowListView;

// The messenger on the "messages" tab: the chat column 215 wide with the history restore and the chat
// list, and the open chat's messages with the composer, or a hint while no chat is open. The lists never
// scroll by themselves: a reload keeps the place, and another chat opens at its top.
class ChatMessengerPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int chatColumnWidth = 215;

    explicit ChatMessengerPane(NativeChatStore& store, QWidget* parent = nullptr);

    void present();

    RowListView& chatList() const { return *chats_; }
    RowListView& messageList() const { return *messages_; }

signals:
    void chosen(const QList<ChatAction>& actions, QWidget* origin);

private:
    QWidget* chatColumn();
    QWidget* messageColumn();
    QWidget* chatRow();
    QWidget* messageRow();
    static void showChat(QWidget& row, const ChatMessengerRoutes::ChatEntry& chat);
    static void showMessage(QWidget& row, const ChatMessengerRoutes::Message& message);

    NativeChatStore& store_;
    ChatMessengerRoutes::Pane shown_;
    QList<ChatMessengerRoutes::ChatEntry> chatRows_;
    QList<ChatMessengerRoutes::Message> messageRows_;
    qint64 shownChat_ = 0;
    // A chat the user opened takes the focus to its message field once it shows.
    bool draftOnOpen_ = false;
    // What the rows were built from: a redraw for the composer alone leaves the lists as they stand.
    QList<ChatRow> builtChats_, builtMessages_;
    std::optional<ChatMessengerRoutes::Input> builtFrom_;

    QPushButton* restore_;
    RowListView* chats_;
    QLabel* hint_;
    QWidget* chatBox_;
    RowListView* messages_;
    QPushButton* attach_;
    FittedTextEdit* draft_;
    QPushButton* send_;
};
