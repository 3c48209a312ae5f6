/*
 * Turns a snapshot of the store, or one row of JSON, into plain values that a view can show and
 * compare. inputOf() and cardInputOf() copy what is needed out of the live store; the other
 * functions work from those copies and from rows. Each control's effect travels along as a
 * ChatAction, so building a value performs nothing. Actions are filled in even where their control
 * is hidden or disabled, so a view has to obey the flags beside them.
 */
#include "ChatFeedRoutes.h"

#include "IsolatedName.h"
#include "MenuRow.h"
#include "NativeChatStore.h"
#include "TextRules.h"
#include "Translation.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace ChatFeedRoutes {

namespace {

bool composing(const QString& tab) {
    return tab == u"feed" || tab == u"following" || tab == u"thread";
}

// Each part is isolated by itself, which keeps the separator and the "@" outside both names.
QString nameLine(const QJsonObject& person) {
    return isolatedName(NativeChatStore::text(person, u"display_name"_s, {})) + u" · @"_s +
           isolatedName(NativeChatStore::text(person, u"nick"_s, {}));
}

} // namespace

Input inputOf(const NativeChatStore& store) {
    Input input;
    input.tab = store.tab();
    input.authenticated = store.authenticated();
    input.busy = store.busy();
    input.hasMore = store.hasMore();
    input.user = store.user();
    input.profile = store.profile();
    input.profileInfo = store.profileInfo();
    input.postCount = store.posts().size();
    input.draft = store.draft();
    return input;
}

// The flags are independent: on "search" with no posts, not busy and hasMore set, the search
// field, the empty note and the paging button all stand, while the composer does not.
Timeline timeline(const Input& input) {
    Timeline shown;
    const QString& tab = input.tab;
    shown.search = tab == u"search";
    shown.searchEnabled = !input.busy;
    shown.profile = tab == u"profile";
    shown.composer = input.authenticated && composing(tab);
    shown.events = tab == u"notifications";
    // Being busy holds the note back, so a running load is not announced as an empty list.
    // Notifications are left out because postCount counts posts only.
    shown.empty = input.postCount == 0 && !input.busy && !shown.events;
    // The profile and thread tabs offer no further page even when hasMore is set.
    shown.paging = input.hasMore && (tab == u"feed" || tab == u"following" || tab == u"search");
    shown.pagingEnabled = !input.busy;
    return shown;
}

Profile profile(const Input& input) {
    Profile shown;
    const QJsonObject& info = input.profileInfo;
    shown.name = nameLine(info);
    shown.bio = NativeChatStore::text(info, u"bio"_s, {});
    shown.counts = L(u"Подписчиков: %1 · Подписок: %2"_s.arg(NativeChatStore::number(info, u"followers"_s))
                         .arg(NativeChatStore::number(info, u"following"_s)));
    shown.buttons = input.authenticated && input.profile != input.user;
    shown.enabled = !input.busy;
    // Only a JSON true counts as following; a missing field, null or the number 1 gives the
    // subscribe title.
    shown.follow =
        info.value(u"is_following"_s) == QJsonValue(true) ? L(u"Отписаться"_s) : L(u"Подписаться"_s);
    shown.message = ChatAction::of(ChatCall::Direct, input.profile);
    return shown;
}

Composer composer(const Input& input) {
    Composer shown;
    const bool reply = input.tab == u"thread";
    shown.placeholder = reply ? L(u"Ваш ответ"_s) : L(u"Что нового?"_s);
    shown.counter =
        L(u"Публичная публикация · %1/%2"_s.arg(TextRules::characterCount(input.draft)).arg(draftLimit));
    shown.publishTitle = reply ? L(u"Ответить"_s) : L(u"Опубликовать"_s);
    // The counter takes the draft as typed, this test the trimmed one: a draft of only spaces is
    // counted but cannot be published.
    shown.publishEnabled = !input.busy && !TextRules::trimmed(input.draft).isEmpty();
    return shown;
}

CardInput cardInputOf(const NativeChatStore& store) {
    return CardInput{store.authenticated(), store.busy(), store.user()};
}

PostCard post(const ChatRow& row, const CardInput& input) {
    PostCard shown;
    const QJsonObject& value = row.value;
    const QJsonObject author = value.value(u"author"_s).toObject();
    shown.id = row.id;
    // The doubling runs over the finished line, so an author "R&D" becomes "R&&D" and the button
    // shows one "&" instead of taking it for a shortcut. The body is no button text and skips
    // this.
    shown.author = menuText(nameLine(author));
    const qint64 authorId = NativeChatStore::number(author, u"id"_s);
    shown.openAuthor = ChatAction::of(ChatCall::OpenProfile, authorId);
    shown.body = NativeChatStore::text(value, u"body"_s, {});
    // A missing or null quoted post leaves the card without a quote; an object with an empty body
    // still makes one, showing just the arrow.
    if (const QJsonValue quoted = value.value(u"quoted_post"_s); quoted.isObject()) {
        shown.quoted = true;
        shown.quote = u"↪ "_s + NativeChatStore::text(quoted.toObject(), u"body"_s, {});
    }
    for (const QJsonValue& entry : value.value(u"media"_s).toArray()) {
        const QJsonObject media = entry.toObject();
        const QJsonValue id = media.value(u"id"_s);
        // Other media, such as "video/mp4", and entries whose id is not a string are skipped
        // without leaving a gap in the list.
        if (NativeChatStore::text(media, u"mime"_s, {}).startsWith(u"image/"_s) && id.isString())
            shown.images.append(id.toString());
    }
    shown.replies = L(u"Ответы · %1"_s.arg(NativeChatStore::number(value, u"replies"_s)));
    shown.openReplies = ChatAction::of(ChatCall::OpenThread, row.id);
    shown.enabled = !input.busy;
    shown.reactions = input.authenticated;
    const bool liked = value.value(u"is_likes"_s) == QJsonValue(true);
    shown.like = (liked ? u"♥ "_s : u"♡ "_s) + QString::number(NativeChatStore::number(value, u"likes"_s));
    // The action carries a copy of the whole row, including the like state the card was built
    // from, and does not depend on the list staying as it is.
    shown.toggleLike = ChatAction::of(ChatCall::Toggle, u"like"_s, 0, row);
    shown.repost = L(u"Репост · %1"_s.arg(NativeChatStore::number(value, u"reposts"_s)));
    shown.toggleRepost = ChatAction::of(ChatCall::Toggle, u"repost"_s, 0, row);
    // A user id of 0 stands for no known user; without the last test an author whose id reads as 0
    // would match it.
    shown.removable = input.authenticated && authorId == input.user && input.user != 0;
    shown.askRemoval = ChatAction::of(ChatCall::AskDeletion, row);
    return shown;
}

Notification notification(const ChatRow& row) {
    Notification shown;
    const QJsonObject actor = row.value.value(u"actor"_s).toObject();
    shown.id = row.id;
    shown.label = menuText(u"@"_s + isolatedName(NativeChatStore::text(actor, u"nick"_s, {})) + u" · "_s +
                           isolatedName(NativeChatStore::text(row.value, u"kind"_s, {})));
    const qint64 post = NativeChatStore::number(row.value, u"post_id"_s);
    // Post ids start at 1: post_id 42 opens thread 42, while 0 leads to the profile of the person
    // who acted.
    shown.open = post >= 1 ? ChatAction::of(ChatCall::OpenThread, post)
                           : ChatAction::of(ChatCall::OpenProfile, NativeChatStore::number(actor, u"id"_s));
    return shown;
}

std::optional<ActionDialog<QList<ChatAction>>> deletion(const std::optional<ChatRow>& selected) {
    if (!selected)
        return std::nullopt;
    const ChatAction clear = ChatAction::of(ChatCall::ClearDeletion);
    ActionDialog<QList<ChatAction>> dialog;
    dialog.request.message = L(u"Удалить публикацию?"_s);
    dialog.request.buttons = {L(u"Отмена"_s), L(u"Удалить"_s)};
    dialog.request.roles = {DialogRequest::Role::Cancel, DialogRequest::Role::Destructive};
    // Matches the titles and roles above by position: the first list belongs to cancelling, the
    // second to deleting. Remove holds its own copy of the row, so clearing the selection after it
    // takes nothing away.
    dialog.buttons = {{clear}, {ChatAction::of(ChatCall::Remove, *selected), clear}};
    dialog.dismissed = {clear};
    return dialog;
}

} // namespace ChatFeedRoutes
