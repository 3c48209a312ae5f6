/*
 * Derives what the messenger draws from a small snapshot of the store. inputOf() takes the
 * snapshot, and pane(), chat() and message() work from it and a row alone, without touching the
 * store object or keeping state.
 */
#include "ChatMessengerRoutes.h"

#include "ChatFeedRoutes.h"
#include "IsolatedName.h"
#include "MenuRow.h"
#include "NativeChatStore.h"
#include "TextRules.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

namespace ChatMessengerRoutes {

Input inputOf(const NativeChatStore& store) {
    return Input{store.busy(), store.user(), store.selectedChat(), store.messageDraft()};
}

Pane pane(const Input& input) {
    Pane shown;
    shown.restoreEnabled = !input.busy;
    shown.chatOpen = input.selectedChat != 0;
    shown.attachEnabled = !input.busy;
    // The trimmed draft decides: one that trims to nothing keeps the button disabled even when the
    // store is idle.
    shown.sendEnabled = !input.busy && !TextRules::trimmed(input.messageDraft).isEmpty();
    return shown;
}

ChatEntry chat(const ChatRow& row, const Input& input) {
    return ChatEntry{row.id, isolatedName(NativeChatStore::text(row.value, u"title"_s, {})),
                     row.id == input.selectedChat, !input.busy, ChatAction::of(ChatCall::OpenChat, row.id)};
}

Message message(const ChatRow& row, const Input& input) {
    Message shown;
    const QJsonObject sent = row.value.value(u"message"_s).toObject();
    // A missing or non-object payload also becomes an empty object, which leads to the restore
    // notice below.
    const QJsonObject payload = row.value.value(u"payload"_s).toObject();
    shown.id = row.id;
    shown.own = NativeChatStore::number(sent, u"sender"_s) == input.user;
    shown.file = NativeChatStore::text(payload, u"type"_s, {}) == u"file";
    shown.enabled = !input.busy;
    if (shown.file) {
        // A button would take a single "&" as a shortcut mark, hence menuText() for this title but
        // not for message text.
        shown.text = menuText(u"📎 "_s + isolatedName(NativeChatStore::text(payload, u"name"_s, {})));
        // The action gets the payload under the row's id, not the whole row value.
        shown.save = ChatAction::of(ChatCall::SaveFile, ChatRow{row.id, payload});
    } else if (payload.isEmpty()) {
        shown.text = L(u"🔒 Восстановите историю для этого устройства."_s);
    } else {
        shown.text = NativeChatStore::payloadText(payload);
    }
    return shown;
}

} // namespace ChatMessengerRoutes
