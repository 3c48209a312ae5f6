// What the chat screen shows, as plain values: the tab bar over every tab value, the timeline's parts,
// the post card, the profile header, the composer, the notification row and the messenger's rows.
#include "ChatFeedRoutes.h"
#include "ChatMessengerRoutes.h"
#include "ChatScreenRoutes.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs all 14 combinations of seven tab values and two busy states. The six buttons keep one fixed
// order whatever is selected, and busy disables them together with the refresh button while the
// highlight stays.
TEST(ChatScreenRoutes, TabsHighlightTheirOwnValueAndAreDisabledWhileBusy) {
    const QStringList keys{u"feed"_s,          u"following"_s, u"search"_s,
                           u"notifications"_s, u"messages"_s,  u"profile"_s};
    // "thread" is a tab value with no button of its own: keys[i] == tab is false for all six, so
    // the screen is expected to highlight none of them.
    for (const QString& tab : keys + QStringList{u"thread"_s}) {
        for (const bool busy : {false, true}) {
            const ChatScreenRoutes::Screen shown = ChatScreenRoutes::screen({tab, busy, {}, 42});
            // An ASSERT rather than an EXPECT, because the loop below indexes six entries and must
            // not run on a shorter list.
            ASSERT_EQ(shown.tabs.size(), 6);
            for (qsizetype i = 0; i < 6; ++i) {
                EXPECT_EQ(shown.tabs[i].key, keys[i]);
                EXPECT_EQ(shown.tabs[i].selected, keys[i] == tab) << tab.toStdString() << " " << i;
                EXPECT_EQ(shown.tabs[i].enabled, !busy);
            }
            EXPECT_EQ(shown.messenger, tab == u"messages");
            EXPECT_EQ(shown.progress, busy);
            EXPECT_EQ(shown.refreshEnabled, !busy);
            EXPECT_EQ(shown.title, u"VelmoraChat"_s);
        }
    }
}

TEST(ChatScreenRoutes, ProfileFirstSetsTheOwnIdOthersOnlyNavigate) {
    const ChatScreenRoutes::Screen shown = ChatScreenRoutes::screen({u"thread"_s, false, u"x"_s, 42});
    // The order in the list matters: the own id is set first, so that the navigation after it
    // loads the user's own profile. In the opposite order the navigation would start while the id
    // of the last opened profile was still in place.
    EXPECT_EQ(shown.tabs[5].choose, (QList<ChatAction>{ChatAction::of(ChatCall::SetProfile, 42),
                                                       ChatAction::of(ChatCall::Navigate, u"profile"_s)}));
    EXPECT_EQ(shown.tabs[0].choose, QList<ChatAction>{ChatAction::of(ChatCall::Navigate, u"feed"_s)});
    EXPECT_EQ(shown.note, u"x"_s);
    EXPECT_EQ(shown.refresh, ChatAction::of(ChatCall::Start));
}

// Each row of the table fixes which parts the timeline shows. The composer needs a signed-in user
// on feed, following or thread. Paging needs more posts to exist and a feed, following or search
// tab, so a profile or thread with more set still shows none. The empty notice needs zero posts,
// no running action and a tab other than notifications, which has its event list instead.
TEST(ChatFeedRoutes, TimelineChildrenByTabSignInPostsBusyAndPaging) {
    const struct {
        const char* tab;
        bool authenticated;
        qsizetype posts;
        bool busy;
        bool more;
        bool search, profile, composer, events, empty, paging;
    } cases[] = {
        {"feed", true, 2, false, true, false, false, true, false, false, true},
        {"feed", false, 2, false, true, false, false, false, false, false, true},
        {"feed", true, 0, false, false, false, false, true, false, true, false},
        {"feed", true, 0, true, false, false, false, true, false, false, false},
        {"following", true, 1, false, true, false, false, true, false, false, true},
        {"search", true, 0, false, true, true, false, false, false, true, true},
        {"search", false, 3, true, false, true, false, false, false, false, false},
        {"notifications", true, 0, false, true, false, false, false, true, false, false},
        {"notifications", true, 3, false, false, false, false, false, true, false, false},
        {"profile", true, 0, false, true, false, true, false, false, true, false},
        {"profile", false, 1, false, false, false, true, false, false, false, false},
        {"thread", true, 0, false, true, false, false, true, false, true, false},
        {"thread", false, 2, false, false, false, false, false, false, false, false},
    };
    // The input is built anew for each row, so nothing set for one case leaks into the next. The
    // two enabled flags follow busy alone and therefore have no column in the table.
    for (const auto& c : cases) {
        ChatFeedRoutes::Input input;
        input.tab = QString::fromLatin1(c.tab);
        input.authenticated = c.authenticated;
        input.postCount = c.posts;
        input.busy = c.busy;
        input.hasMore = c.more;
        const ChatFeedRoutes::Timeline shown = ChatFeedRoutes::timeline(input);
        // Goes into each failure message, since several rows share a tab and the tab alone would
        // not tell which one failed.
        const std::string name = std::string(c.tab) + " auth " + std::to_string(c.authenticated) + " posts " +
                                 std::to_string(c.posts) + " busy " + std::to_string(c.busy);
        EXPECT_EQ(shown.search, c.search) << name;
        EXPECT_EQ(shown.profile, c.profile) << name;
        EXPECT_EQ(shown.composer, c.composer) << name;
        EXPECT_EQ(shown.events, c.events) << name;
        EXPECT_EQ(shown.empty, c.empty) << name;
        EXPECT_EQ(shown.paging, c.paging) << name;
        EXPECT_EQ(shown.pagingEnabled, !c.busy) << name;
        EXPECT_EQ(shown.searchEnabled, !c.busy) << name;
    }
}

// A name and nick with an ampersand and a tag. Qt reads a single & in a button's text as a
// shortcut mark, so the card must double it: "R&D <b>" and "r&d" become "R&&D <b> · @r&&d", with
// the tag left as it is.
QJsonObject author(qint64 id) {
    return {{"id", id}, {"display_name", "R&D <b>"}, {"nick", "r&d"}};
}

TEST(ChatFeedRoutes, PostCards) {
    const QJsonObject base{{"id", 7},          {"author", author(42)}, {"body", "<a href='x'>x</a>"},
                           {"replies", 3},     {"likes", 5},           {"reposts", 2},
                           {"is_likes", false}};
    // Lays a case's fields over a copy of the base post. An existing key is replaced, so
    // {"is_likes", true} turns the base's false into true, while new keys such as media or
    // quoted_post are added. The base itself stays unchanged for the next case.
    const auto with = [&base](const QJsonObject& extra) {
        QJsonObject value = base;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            value.insert(it.key(), it.value());
        return ChatRow{7, value};
    };
    // Of this pair only "aa" may reach the card's images: the type decides, and a video is left
    // out.
    const QJsonArray mixed{QJsonObject{{"id", "aa"}, {"mime", "image/png"}},
                           QJsonObject{{"id", "bb"}, {"mime", "video/mp4"}}};
    // The id is a JSON number here, not text. Such an entry gives no image at all, rather than a
    // request for a made-up id.
    const QJsonArray numeric{QJsonObject{{"id", 12}, {"mime", "image/png"}}};
    // The card input is signed-in, busy and the user's id, in that order. The post's author is 42,
    // so {true, false, 42} can remove it and {true, false, 43} cannot. Busy only disables: the own
    // post stays removable with enabled false. A visitor gets neither reactions nor removal even
    // when the id matches, because being signed in is checked as well.
    const struct {
        const char* name;
        QJsonObject extra;
        ChatFeedRoutes::CardInput input;
        bool quoted;
        QString quote;
        QStringList images;
        QString like;
        bool reactions, removable, enabled;
    } cases[] = {
        {"own, signed in", {}, {true, false, 42}, false, {}, {}, u"♡ 5"_s, true, true, true},
        {"liked, another's",
         {{"is_likes", true}},
         {true, false, 43},
         false,
         {},
         {},
         u"♥ 5"_s,
         true,
         false,
         true},
        {"quote",
         {{"quoted_post", QJsonObject{{"body", "раньше"}}}},
         {true, false, 43},
         true,
         u"↪ раньше"_s,
         {},
         u"♡ 5"_s,
         true,
         false,
         true},
        {"quote not an object",
         {{"quoted_post", "x"}},
         {true, false, 43},
         false,
         {},
         {},
         u"♡ 5"_s,
         true,
         false,
         true},
        {"an image and a video",
         {{"media", mixed}},
         {true, false, 43},
         false,
         {},
         {u"aa"_s},
         u"♡ 5"_s,
         true,
         false,
         true},
        {"a numeric id", {{"media", numeric}}, {true, false, 43}, false, {}, {}, u"♡ 5"_s, true, false, true},
        {"busy", {}, {true, true, 42}, false, {}, {}, u"♡ 5"_s, true, true, false},
        {"visitor, own id", {}, {false, false, 42}, false, {}, {}, u"♡ 5"_s, false, false, true},
    };
    for (const auto& c : cases) {
        const ChatFeedRoutes::PostCard card = ChatFeedRoutes::post(with(c.extra), c.input);
        EXPECT_EQ(card.quoted, c.quoted) << c.name;
        EXPECT_EQ(card.quote, c.quote) << c.name;
        EXPECT_EQ(card.images, c.images) << c.name;
        EXPECT_EQ(card.like, c.like) << c.name;
        EXPECT_EQ(card.reactions, c.reactions) << c.name;
        EXPECT_EQ(card.removable, c.removable) << c.name;
        EXPECT_EQ(card.enabled, c.enabled) << c.name;
        EXPECT_EQ(card.author, u"R&&D <b> · @r&&d"_s) << c.name;
        // Unlike the author line, the body goes through untouched, tags included. Keeping it from
        // being rendered as markup is left to the widget that shows it.
        EXPECT_EQ(card.body, u"<a href='x'>x</a>"_s) << c.name;
        EXPECT_EQ(card.replies, u"Ответы · 3"_s) << c.name;
        EXPECT_EQ(card.repost, u"Репост · 2"_s) << c.name;
        EXPECT_EQ(card.openAuthor, ChatAction::of(ChatCall::OpenProfile, 42)) << c.name;
        EXPECT_EQ(card.openReplies, ChatAction::of(ChatCall::OpenThread, 7)) << c.name;
        // The action is the same for a liked and an unliked post; only the heart in the label
        // differs.
        EXPECT_EQ(card.toggleLike.text, u"like"_s) << c.name;
        EXPECT_EQ(card.askRemoval.kind, ChatCall::AskDeletion) << c.name;
    }
}

TEST(ChatFeedRoutes, ProfileHeaderAndComposer) {
    ChatFeedRoutes::Input input;
    input.tab = u"profile"_s;
    input.authenticated = true;
    input.user = 42;
    input.profile = 43;
    // The counts come in two JSON forms, 12 as a number and "3" as text, and both must show as
    // plain numbers in the line below.
    input.profileInfo = {{"display_name", "Анна"},
                         {"nick", "anna"},
                         {"followers", 12},
                         {"following", "3"},
                         {"is_following", true}};
    ChatFeedRoutes::Profile shown = ChatFeedRoutes::profile(input);
    EXPECT_EQ(shown.name, u"Анна · @anna"_s);
    EXPECT_EQ(shown.counts, u"Подписчиков: 12 · Подписок: 3"_s);
    EXPECT_TRUE(shown.buttons);
    EXPECT_EQ(shown.follow, u"Отписаться"_s);
    EXPECT_EQ(shown.message, ChatAction::of(ChatCall::Direct, 43));
    // A reply without the field counts as not following, so the button offers to follow.
    input.profileInfo.remove(u"is_following"_s);
    EXPECT_EQ(ChatFeedRoutes::profile(input).follow, u"Подписаться"_s);
    // The buttons disappear for either of two reasons, tested one at a time: the profile id equals
    // the user's id, or nobody is signed in. The id goes back to 43 before the second check so
    // that the first reason cannot hide it.
    input.profile = 42;
    EXPECT_FALSE(ChatFeedRoutes::profile(input).buttons) << "one's own profile";
    input.profile = 43;
    input.authenticated = false;
    EXPECT_FALSE(ChatFeedRoutes::profile(input).buttons) << "a visitor";

    // The counter counts characters as a reader sees them. The flag is two code points and four
    // UTF-16 units but counts once, so the flag, a space and two letters give 4. The four blanks
    // also count as 4, yet publishing stays disabled because a draft of white space, the line
    // separator U+2028 included, has no content.
    const struct {
        QString tab;
        QString draft;
        bool busy;
        bool enabled;
        QString counter;
        QString title;
    } composers[] = {
        {u"feed"_s, u""_s, false, false, u"Публичная публикация · 0/500"_s, u"Опубликовать"_s},
        {u"feed"_s, u" \n\t\u2028"_s, false, false, u"Публичная публикация · 4/500"_s, u"Опубликовать"_s},
        {u"feed"_s, u"🇷🇺 да"_s, false, true, u"Публичная публикация · 4/500"_s, u"Опубликовать"_s},
        {u"feed"_s, u"да"_s, true, false, u"Публичная публикация · 2/500"_s, u"Опубликовать"_s},
        {u"thread"_s, u"да"_s, false, true, u"Публичная публикация · 2/500"_s, u"Ответить"_s},
    };
    // The input still has authenticated set to false from the checks above, and publishing is
    // expected to be enabled all the same. The composer judges only the draft and busy; whether it
    // is shown to a visitor is decided by the timeline.
    for (const auto& c : composers) {
        input.tab = c.tab;
        input.draft = c.draft;
        input.busy = c.busy;
        const ChatFeedRoutes::Composer composer = ChatFeedRoutes::composer(input);
        EXPECT_EQ(composer.publishEnabled, c.enabled) << c.draft.toStdString();
        EXPECT_EQ(composer.counter, c.counter) << c.draft.toStdString();
        EXPECT_EQ(composer.publishTitle, c.title);
        EXPECT_EQ(composer.placeholder, c.tab == u"thread" ? u"Ваш ответ"_s : u"Что нового?"_s);
    }
}

// A notification opens a thread only for a post id above zero, given as a number or as text. With
// 0, -3 or no id there is no post to open, so the click leads to the actor, here profile 9.
TEST(ChatFeedRoutes, NotificationOpensTheThreadOrTheActorsProfile) {
    const QJsonObject actor{{"id", 9}, {"nick", "a&b"}};
    const struct {
        const char* name;
        QJsonObject value;
        ChatAction open;
    } cases[] = {
        {"post 42", {{"post_id", 42}}, ChatAction::of(ChatCall::OpenThread, 42)},
        {"post as text", {{"post_id", "42"}}, ChatAction::of(ChatCall::OpenThread, 42)},
        {"post 0", {{"post_id", 0}}, ChatAction::of(ChatCall::OpenProfile, 9)},
        {"no post", {}, ChatAction::of(ChatCall::OpenProfile, 9)},
        {"negative", {{"post_id", -3}}, ChatAction::of(ChatCall::OpenProfile, 9)},
    };
    for (const auto& c : cases) {
        // A copy, since the table is const; the actor and kind are the same for every case and are
        // added here.
        QJsonObject value = c.value;
        value.insert(u"actor"_s, actor);
        value.insert(u"kind"_s, u"like"_s);
        const ChatFeedRoutes::Notification row = ChatFeedRoutes::notification({1, value});
        EXPECT_EQ(row.open, c.open) << c.name;
        EXPECT_EQ(row.label, u"@a&&b · like"_s) << c.name;
    }
}

TEST(ChatMessengerRoutes, MessageEntriesSidesAndBusy) {
    const auto row = [](qint64 sender, const QJsonObject& payload) {
        return ChatRow{3, {{"message", QJsonObject{{"id", 3}, {"sender", sender}}}, {"payload", payload}}};
    };
    // A message is one's own when its sender equals the user's id, 501. The text comes from
    // "text", then from "emoji" if that is empty, and may end up empty. A payload without a type
    // is still read as text. Only a wholly empty payload gives the notice about restoring the
    // history. File names double their ampersand because they label a button.
    const struct {
        const char* name;
        qint64 sender;
        QJsonObject payload;
        bool own, file;
        QString text;
    } cases[] = {
        {"own text", 501, {{"type", "text"}, {"text", "привет"}}, true, false, u"привет"_s},
        {"other's text", 502, {{"type", "text"}, {"text", "<b>x</b>"}}, false, false, u"<b>x</b>"_s},
        {"sender as text", 0, {{"text", "x"}}, false, false, u"x"_s},
        {"file with a name", 502, {{"type", "file"}, {"name", "R&D.pdf"}}, false, true, u"📎 R&&D.pdf"_s},
        {"file without a name", 501, {{"type", "file"}}, true, true, u"📎 "_s},
        {"empty payload", 502, {}, false, false, u"🔒 Восстановите историю для этого устройства."_s},
        {"emoji", 502, {{"type", "text"}, {"text", ""}, {"emoji", "👍"}}, false, false, u"👍"_s},
        {"neither", 502, {{"type", "text"}}, false, false, u""_s},
    };
    for (const auto& c : cases) {
        for (const bool busy : {false, true}) {
            const ChatMessengerRoutes::Message shown =
                ChatMessengerRoutes::message(row(c.sender, c.payload), {busy, 501, 5, {}});
            EXPECT_EQ(shown.own, c.own) << c.name;
            EXPECT_EQ(shown.file, c.file) << c.name;
            EXPECT_EQ(shown.text, c.text) << c.name;
            EXPECT_EQ(shown.enabled, !busy) << c.name;
            if (c.file) {
                // Saving needs the payload, so the action carries the message id with the payload
                // alone, not the row that wraps both.
                EXPECT_EQ(shown.save, ChatAction::of(ChatCall::SaveFile, ChatRow{3, c.payload})) << c.name;
            }
        }
    }

    // Sending depends on a draft with more than blanks and on not being busy. It doesn't depend on
    // an open chat: with chat 0 and draft "x" it is enabled, and chatOpen is the separate flag for
    // that. Restoring and attaching follow busy alone.
    const struct {
        bool busy;
        qint64 chat;
        QString draft;
        bool open, send, others;
    } panes[] = {
        {false, 0, u"x"_s, false, true, true},
        {false, 5, u" \n"_s, true, false, true},
        {false, 5, u"x"_s, true, true, true},
        {true, 5, u"x"_s, true, false, false},
    };
    for (const auto& c : panes) {
        const ChatMessengerRoutes::Pane pane = ChatMessengerRoutes::pane({c.busy, 501, c.chat, c.draft});
        EXPECT_EQ(pane.chatOpen, c.open);
        EXPECT_EQ(pane.sendEnabled, c.send);
        EXPECT_EQ(pane.restoreEnabled, c.others);
        EXPECT_EQ(pane.attachEnabled, c.others);
    }
    // The chat has no title field, which must give an empty title rather than a failure. It is
    // selected because its id 5 is the open chat in the input, and it keeps both its highlight and
    // its action while busy disables it.
    const ChatMessengerRoutes::ChatEntry entry =
        ChatMessengerRoutes::chat({5, {{"id", 5}}}, {true, 501, 5, {}});
    EXPECT_EQ(entry.title, u""_s);
    EXPECT_TRUE(entry.selected);
    EXPECT_FALSE(entry.enabled);
    EXPECT_EQ(entry.open, ChatAction::of(ChatCall::OpenChat, 5));
}

} // namespace
