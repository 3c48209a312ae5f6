#pragma once

#include "ChatAction.h"

#include <QList>
#include <QString>

class NativeChatStore;

// What the messenger pane shows: the chat column, the messages of the open chat and its composer.
// Chat titles, message texts and file names come from other people: a title or a file name goes through
// isolatedName(), a message's text stays as it is.
namespace ChatMessengerRoutes {

struct Input {
    bool busy = false;
    qint64 user = 0;
    qint64 selectedChat = 0;
    QString messageDraft;
    friend bool operator==(const Input&, const Input&) = default;
};

Input inputOf(const NativeChatStore& store);

struct Pane {
    bool restoreEnabled = false;
    ChatAction restore = ChatAction::of(ChatCall::Restore);
    bool chatOpen = false; // the messages and the composer, else the hint
    bool attachEnabled = false;
    ChatAction attach = ChatAction::of(ChatCall::Attach);
    bool sendEnabled = false;
    ChatAction send = ChatAction::of(ChatCall::Send);
    friend bool operator==(const Pane&, const Pane&) = default;
};

Pane pane(const Input& input);

struct ChatEntry {
    qint64 id = 0;
    QString title; // through isolatedName()
    bool selected = false;
    bool enabled = false;
    ChatAction open;
    friend bool operator==(const ChatEntry&, const ChatEntry&) = default;
};

ChatEntry chat(const ChatRow& row, const Input& input);

struct Message {
    qint64 id = 0;
    bool own = false;     // on the right, white on the accent colour
    bool file = false;    // a button that saves the file, else text
    QString text;         // the text, or the file button's title with "&" doubled
    bool enabled = false; // the file button
    ChatAction save;
    friend bool operator==(const Message&, const Message&) = default;
};

Message message(const ChatRow& row, const Input& input);

} // namespace ChatMessengerRoutes
