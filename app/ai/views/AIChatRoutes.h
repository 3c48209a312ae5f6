#pragma once

#include "AIAction.h"
#include "AIModelPicker.h"
#include "NativeAIStore.h"
#include "ViewDialog.h"

#include <QList>
#include <QString>
#include <optional>

// What the AI chat shows and what its controls do, as plain values of the chat store's fields.
namespace AIChatRoutes {

struct Input {
    QString model;
    QList<NativeAIStore::Chat> chats;
    QString draft;
    QString note;
    QString balance;
    bool busy = false;
    qint64 selected = 0;
};

Input inputOf(const NativeAIStore& store);

using ModelOption = AIModelOption;

struct ChatRow {
    qint64 id = 0;
    qsizetype index = 0; // its place in the list, which names it
    QString title;       // the portal's, unchanged
    bool selected = false;
    bool enabled = true;
    AIAction open;
    AIAction askDelete;
    friend bool operator==(const ChatRow&, const ChatRow&) = default;
};

struct MessageRow {
    qsizetype index = 0;
    QString text; // the user's or the portal's, unchanged
    bool mine = false;
    friend bool operator==(const MessageRow&, const MessageRow&) = default;
};

// A message's row keeps its widget while its place and content stay: the store makes new ids on every
// reload.
QString messageKey(const MessageRow& row);

struct Chat {
    QString title;
    QString modelName; // what assistive tools call the picker
    QList<ModelOption> models;
    QString model; // the chosen key
    bool modelEnabled = true;
    QString newChatTitle;
    bool newChatEnabled = true;
    AIAction newChat = AIAction::of(AICall::NewChat);
    QList<ChatRow> chats;
    QString deleteTitle; // the chat row's menu
    QString balance;     // the store's line, unchanged
    QString reloadTitle;
    bool reloadEnabled = true;
    AIAction reload = AIAction::of(AICall::ReloadHistory);

    // The rows come from messageRows(), drawn only when the store's list changed: a long conversation
    // stays untouched while the user types.
    QString placeholder; // the list's own, while it has no rows
    QString note;        // a row only when not empty
    QString draftPlaceholder;
    bool draftEnabled = true;
    bool sendEnabled = false;
    QString sendTip;
    QString sendName;
    AIAction send = AIAction::of(AICall::Send);

    friend bool operator==(const Chat&, const Chat&) = default;
};

Chat chat(const Input& input);

QList<MessageRow> messageRows(const QList<NativeAIStore::Message>& messages);

// The question before a chat waiting in `deleting` goes; none while none waits.
std::optional<ActionDialog<AIAction>> deletion(const std::optional<NativeAIStore::Chat>& deleting);

} // namespace AIChatRoutes
