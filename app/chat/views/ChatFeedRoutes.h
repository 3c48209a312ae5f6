#pragma once

#include "ChatAction.h"
#include "ViewDialog.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class NativeChatStore;

// What the feed's timeline shows on the tabs other than "messages": which of its parts stand, and the
// profile header, composer, post cards and notification rows. Names, nicks, bodies and kinds come from
// other people: a name, nick or kind shown in one line with the window's words goes through isolatedName(),
// a body stays as it is; a button's text built from them has its "&" doubled.
namespace ChatFeedRoutes {

// The post composer holds at most this many user-perceived characters.
inline constexpr qsizetype draftLimit = 500;

struct Input {
    QString tab;
    bool authenticated = false;
    bool busy = false;
    bool hasMore = false;
    qint64 user = 0;    // the own chat user id
    qint64 profile = 0; // the shown profile's id
    QJsonObject profileInfo;
    qsizetype postCount = 0;
    QString draft;
};

Input inputOf(const NativeChatStore& store);

struct Timeline {
    bool search = false; // the search field and "Найти"
    bool searchEnabled = false;
    ChatAction find = ChatAction::of(ChatCall::Load, qint64(0));
    bool profile = false;
    bool composer = false;
    bool events = false; // notification rows in place of post cards
    bool empty = false;  // "Публикаций пока нет."
    bool paging = false; // "Ещё публикации"
    bool pagingEnabled = false;
    ChatAction more = ChatAction::of(ChatCall::Load, qint64(1));
    friend bool operator==(const Timeline&, const Timeline&) = default;
};

Timeline timeline(const Input& input);

struct Profile {
    QString name; // "display_name · @nick", each through isolatedName()
    QString bio;
    QString counts;
    bool buttons = false; // follow and message: signed in, and another user's profile
    bool enabled = false;
    QString follow;
    ChatAction toggleFollow = ChatAction::of(ChatCall::Follow);
    ChatAction message;
    friend bool operator==(const Profile&, const Profile&) = default;
};

Profile profile(const Input& input);

struct Composer {
    QString placeholder;
    QString counter;
    QString publishTitle;
    bool publishEnabled = false;
    ChatAction publish = ChatAction::of(ChatCall::Publish);
    friend bool operator==(const Composer&, const Composer&) = default;
};

Composer composer(const Input& input);

// What every card of the list shares.
struct CardInput {
    bool authenticated = false;
    bool busy = false;
    qint64 user = 0;
    friend bool operator==(const CardInput&, const CardInput&) = default;
};

CardInput cardInputOf(const NativeChatStore& store);

struct PostCard {
    qint64 id = 0;
    QString author; // a button's text: "&" doubled
    ChatAction openAuthor;
    QString body;
    bool quoted = false;
    QString quote;      // "↪ " and the quoted post's body
    QStringList images; // media ids of the images, in order
    QString replies;
    ChatAction openReplies;
    bool enabled = false;   // the action row
    bool reactions = false; // like and repost: signed in only
    QString like;           // "♥ N" or "♡ N", the same in every language
    ChatAction toggleLike;
    QString repost;
    ChatAction toggleRepost;
    bool removable = false; // the own post
    ChatAction askRemoval;
    friend bool operator==(const PostCard&, const PostCard&) = default;
};

PostCard post(const ChatRow& row, const CardInput& input);

struct Notification {
    qint64 id = 0;
    QString label; // a button's text: "&" doubled
    ChatAction open;
    friend bool operator==(const Notification&, const Notification&) = default;
};

Notification notification(const ChatRow& row);

// The question before the post waiting in `selected` goes; none while none waits. However it closes, the
// post stops waiting; the deletion, once confirmed, runs on.
std::optional<ActionDialog<QList<ChatAction>>> deletion(const std::optional<ChatRow>& selected);

} // namespace ChatFeedRoutes
