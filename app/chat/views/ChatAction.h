#pragma once

#include "ChatJson.h"
#include "FeatureAction.h"

#include <QString>

// What a control of the messenger or the feed does, as a value; the chat screen's dispatcher performs it.
enum class ChatCall {
    Shell,
    Start,         // the first load again
    Navigate,      // `text`: the tab to show
    SetProfile,    // `number` becomes the store's profile, before the profile tab opens
    Load,          // the current tab, busy-guarded; `number` 1 appends the next page
    Publish,       // the post composer's text
    Toggle,        // `text` "like" or "repost" of the post `row`
    Follow,        // follows or unfollows the shown profile
    OpenProfile,   // `number`: the user
    OpenThread,    // `number`: the post
    Direct,        // `number`: the user to write to
    AskDeletion,   // `row`: the own post that waits for the confirmation
    Remove,        // `row`: the post to delete
    ClearDeletion, // no post waits for the confirmation any more
    Restore,       // the history restore
    OpenChat,      // `number`: the chat
    Attach,        // a file into the open chat
    Send,          // the message composer's text
    SaveFile,      // `row.value`: the file payload to save
};

struct ChatAction : FeatureAction<ChatCall> {
    QString text;
    qint64 number = 0;
    ChatRow row;

    static ChatAction of(ChatCall kind, QString text = {}, qint64 number = 0, ChatRow row = {}) {
        ChatAction action;
        action.kind = kind;
        action.text = std::move(text);
        action.number = number;
        action.row = std::move(row);
        return action;
    }
    static ChatAction of(ChatCall kind, qint64 number) { return of(kind, {}, number); }
    static ChatAction of(ChatCall kind, ChatRow row) { return of(kind, {}, 0, std::move(row)); }

    friend bool operator==(const ChatAction&, const ChatAction&) = default;
};
