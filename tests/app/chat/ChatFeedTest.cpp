// The social feed: what each tab asks the chat server for, paging, stale replies, publishing, the
// toggles and the read marker, against the fake chat server's feed.
#include "ChatFeedReplies.h"
#include "ChatPaths.h"
#include "ChatRoomFixture.h"
#include "FakeChatFeed.h"
#include "Translation.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// User 501 (the store's) follows Boris (503); Anna (502) and Boris wrote three posts.
class ChatFeedTest : public ChatRoomFixture {
protected:
    // The three posts are created in a fixed order, and the server lists the newest first, so an
    // unfiltered page reads second, cats, hello. Their texts are chosen for the searches below:
    // cats holds a blank, & and #, hello holds a blank, and second holds neither.
    void SetUp() override {
        ChatRoomFixture::SetUp();
        feed.addProfile(chatUser, u"Я"_s, u"me"_s);
        feed.addProfile(502, u"Анна"_s, u"anna"_s);
        feed.addProfile(503, u"Борис"_s, u"boris"_s);
        hello = feed.addPost(502, u"Привет всем"_s);
        cats = feed.addPost(503, u"кот & #теги"_s);
        second = feed.addPost(502, u"второй"_s);
        feed.setFollowing(chatUser, 503);
    }

    // A store that has not signed in to the chat yet (its device state is loaded at the first sign-in).
    void freshStore() {
        // Replacing the store drops the one the fixture made, and clearing the log afterwards lets
        // a test count requests from zero. The server's posts, profiles and follows stay as they
        // were.
        chatStore = makeStore();
        chat.http.clearLog();
    }
    // The ids come back in display order, so comparing this list also catches a wrong order or a
    // row listed twice.
    QList<qint64> listed() const {
        QList<qint64> ids;
        for (const NativeChatStore::Row& row : chatStore->posts())
            ids.append(row.id);
        return ids;
    }
    // A body that is not a JSON object comes back as an empty object, so a malformed request fails
    // the comparison instead of stopping the test.
    static QJsonObject bodyOf(const FakeRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }
    // A request counts as signed when it carries any Authorization value; which token it holds is
    // not looked at here.
    static bool signedRequest(const FakeRequest& request) {
        return !request.header("Authorization").isEmpty();
    }
    // Sign-in traffic lies outside this prefix and is left out, so a test can claim that no feed
    // action went out without caring about earlier sign-ins.
    QList<FakeRequest> social() const {
        QList<FakeRequest> found;
        for (const FakeRequest& r : chat.http.requests())
            if (r.path().startsWith(u"/api/social/"_s))
                found.append(r);
        return found;
    }
    void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // This is a reference into the fixture's chat server, bound when the test object is built, so
    // posts added here are the ones the store reads.
    FakeChatFeed& feed = chat.feed();
    qint64 hello = 0;
    qint64 cats = 0;
    qint64 second = 0;
};

TEST(ChatFeedRepliesTest, APagePathCarriesTabSearchAndCursorAsQueryValues) {
    // Reserved characters and blanks are percent-encoded while Cyrillic stays readable. The search
    // a&tab=following#x must become a%26tab%3Dfollowing%23x: left raw, the & would start a second
    // tab value and the # would cut off the cursor. A lone surrogate has no UTF-8 form, so that
    // search is sent as empty while the cursor "c" is kept.
    const struct {
        const char* name;
        bool following;
        QString search;
        QString cursor;
        QString path;
    } cases[] = {
        {"first page, empty search", false, u""_s, u""_s, u"/api/social/feed?tab=all&q=&cursor="_s},
        {"following", true, u""_s, u""_s, u"/api/social/feed?tab=following&q=&cursor="_s},
        {"blanks", false, u" \t\n"_s, u""_s, u"/api/social/feed?tab=all&q=%20%09%0A&cursor="_s},
        {"Cyrillic stays", false, u"кот Мурзик"_s, u""_s,
         u"/api/social/feed?tab=all&q=кот%20Мурзик&cursor="_s},
        {"& and #", false, u"a&tab=following#x"_s, u""_s,
         u"/api/social/feed?tab=all&q=a%26tab%3Dfollowing%23x&cursor="_s},
        {"cursor", false, u"ё"_s, u"после 20 & #+%"_s,
         u"/api/social/feed?tab=all&q=ё&cursor=после%2020%20%26%20%23%2B%25"_s},
        {"no UTF-8 form", false, QString(QChar(0xD800)), u"c"_s, u"/api/social/feed?tab=all&q=&cursor=c"_s},
    };
    for (const auto& c : cases) {
        // Whatever the user typed, the built path must still be accepted by ChatPaths as a GET and
        // as a public read. That holds for tab=following as well, although the store signs in
        // before asking for it.
        const QString path = ChatFeedReplies::pagePath(c.following, c.search, c.cursor);
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_TRUE(ChatPaths::allowed(path, u"GET"_s)) << c.name;
        EXPECT_TRUE(ChatPaths::publicRead(path)) << c.name;
    }
}

TEST(ChatFeedRepliesTest, ThreadsMarkersAndToggles) {
    // A thread is the post followed by its replies in the order received. An id given as the text
    // "9" is read as 9. A post or a reply that is not an object is skipped without losing the
    // rest: with "7" as the post, the rows are 8 and 9.
    const QJsonObject post{{"id", 7}, {"body", "p"}};
    const QJsonArray replies{QJsonObject{{"id", 8}}, QJsonObject{{"id", "9"}}};
    const auto ids = [](const QList<ChatRow>& rows) {
        QList<qint64> found;
        for (const ChatRow& row : rows)
            found.append(row.id);
        return found;
    };
    EXPECT_EQ(ids(ChatFeedReplies::thread({{"post", post}, {"replies", replies}})), (QList<qint64>{7, 8, 9}));
    EXPECT_EQ(ids(ChatFeedReplies::thread({{"post", "7"}, {"replies", replies}})), (QList<qint64>{8, 9}));
    EXPECT_EQ(ids(ChatFeedReplies::thread({{"post", post}, {"replies", QJsonArray{1}}})), QList<qint64>{7});

    // The result is the largest id wherever it stands in the list, here 9 out of 3, 9, 5. A single
    // -4 gives -4, so the search for the maximum must not start from 0, and an empty list gives no
    // value at all rather than a zero.
    EXPECT_EQ(ChatFeedReplies::readThrough({{3, {}}, {9, {}}, {5, {}}}), 9);
    EXPECT_EQ(ChatFeedReplies::readThrough({{-4, {}}}), -4);
    EXPECT_EQ(ChatFeedReplies::readThrough({}), std::nullopt);

    // The returned value is the state to ask for next, the opposite of the current flag. Just a
    // JSON true counts as set: the text "true", the number 1 and a missing flag all count as not
    // set and therefore give true.
    EXPECT_TRUE(ChatFeedReplies::toggled({}, u"is_likes"_s));
    EXPECT_FALSE(ChatFeedReplies::toggled({{"is_likes", true}}, u"is_likes"_s));
    EXPECT_TRUE(ChatFeedReplies::toggled({{"is_likes", false}}, u"is_likes"_s));
    EXPECT_TRUE(ChatFeedReplies::toggled({{"is_likes", "true"}}, u"is_likes"_s));
    EXPECT_TRUE(ChatFeedReplies::toggled({{"is_likes", 1}}, u"is_likes"_s));

    // Fields of the wrong type read as absent: a text profile gives an empty object, and a numeric
    // next gives an empty cursor instead of "3".
    EXPECT_EQ(ChatFeedReplies::profile({{"profile", "x"}}), QJsonObject());
    EXPECT_EQ(ChatFeedReplies::page({{"items", replies}, {"next", 3}}).next, u""_s);
}

TEST_F(ChatFeedTest, EachTabAsksForItsPageAndOnlyFollowingSignsIn) {
    // The cases share one store that starts signed out, so their order matters. The following tab
    // comes last because it signs the store in, and a feed read made after that would carry the
    // token too.
    freshStore();
    const struct {
        const char* name;
        QString tab;
        QString search;
        QString query; // as it travels
        bool signedIn;
        QList<qint64> posts;
    } cases[] = {
        {"feed", u"feed"_s, u""_s, u"tab=all&q=&cursor="_s, false, {second, cats, hello}},
        {"search with & and #",
         u"search"_s,
         u"кот & #"_s,
         u"tab=all&q=%D0%BA%D0%BE%D1%82%20%26%20%23&cursor="_s,
         false,
         {cats}},
        {"a blank", u"search"_s, u" "_s, u"tab=all&q=%20&cursor="_s, false, {cats, hello}},
        {"following", u"following"_s, u""_s, u"tab=following&q=&cursor="_s, true, {cats}},
    };
    for (const auto& c : cases) {
        // The search has to be in place before navigate, which builds the request from it. A
        // single blank is sent as q=%20 and not trimmed to an empty search: it finds cats and
        // hello, whose texts contain a blank, but not second. Cyrillic is compared as its UTF-8
        // bytes, so кот is %D0%BA%D0%BE%D1%82.
        chatStore->search.set(c.search);
        run(chatStore->navigate(c.tab));
        EXPECT_EQ(chatStore->note(), u""_s) << c.name;
        const QList<FakeRequest> pages = chat.requests(u"/api/social/feed"_s);
        ASSERT_FALSE(pages.isEmpty()) << c.name;
        EXPECT_EQ(pages.last().url.query(QUrl::FullyEncoded), c.query) << c.name;
        EXPECT_EQ(signedRequest(pages.last()), c.signedIn) << c.name;
        EXPECT_EQ(listed(), c.posts) << c.name;
    }
    // Four navigations make four page requests, so signing in for the following tab did not cause
    // a second read.
    EXPECT_EQ(chat.requests(u"/api/social/feed"_s).size(), 4);
}

TEST_F(ChatFeedTest, PagesFollowTheCursorUntilThereIsNoNext) {
    // Two more posts make five, which a page size of 2 splits into 2, 2 and 1. load(false)
    // replaces the list with the first page, and load(true) appends the next one while there is a
    // cursor. The last page is short and has no next, which is what turns hasMore off.
    const qint64 fourth = feed.addPost(503, u"четвёртый"_s);
    const qint64 fifth = feed.addPost(503, u"пятый"_s);
    feed.setPageSize(2);
    ASSERT_EQ(failureOf(chatStore->load(false)), std::nullopt);
    EXPECT_EQ(listed(), (QList<qint64>{fifth, fourth}));
    EXPECT_TRUE(chatStore->hasMore());

    ASSERT_EQ(failureOf(chatStore->load(true)), std::nullopt);
    EXPECT_EQ(listed(), (QList<qint64>{fifth, fourth, second, cats}));
    // The cursor is compared after decoding, so the check is about which cursor the store sent
    // back and not about how it was escaped in the URL.
    EXPECT_EQ(QUrlQuery(chat.requests(u"/api/social/feed"_s).last().url)
                  .queryItemValue(u"cursor"_s, QUrl::FullyDecoded),
              FakeChatFeed::cursor(2));
    EXPECT_TRUE(chatStore->hasMore());

    ASSERT_EQ(failureOf(chatStore->load(true)), std::nullopt);
    EXPECT_EQ(listed(), (QList<qint64>{fifth, fourth, second, cats, hello}));
    EXPECT_FALSE(chatStore->hasMore()) << "the last page has no next";

    // No further page: nothing is asked for and nothing is listed twice.
    const qsizetype asked = chat.requests(u"/api/social/feed"_s).size();
    ASSERT_EQ(failureOf(chatStore->load(true)), std::nullopt);
    EXPECT_EQ(chat.requests(u"/api/social/feed"_s).size(), asked);
    EXPECT_EQ(listed().size(), 5);

    // A first page again starts over.
    ASSERT_EQ(failureOf(chatStore->load(false)), std::nullopt);
    EXPECT_EQ(listed(), (QList<qint64>{fifth, fourth}));
    EXPECT_TRUE(chatStore->hasMore());
}

TEST_F(ChatFeedTest, ALoadOvertakenByANavigationWhileBusyChangesNothing) {
    // One notification has to exist for the final check to mean something: an empty list sends no
    // read marker anyway, so without it a stale reply that was wrongly applied would go unnoticed.
    feed.addNotification(chatUser, {{"id", 7}, {"kind", "like"}, {"post_id", hello}});
    const struct {
        const char* name;
        std::function<QCoro::Task<>()> open;
        // Opening a profile takes two requests, the profile and then its posts. Holding the last
        // one puts the navigation at the latest point before the load would finish.
        QString held; // the last request of the load
    } cases[] = {
        {"feed page", [&] { return chatStore->navigate(u"feed"_s); }, u"/api/social/feed"_s},
        {"profile", [&] { return chatStore->openProfile(502); }, u"/api/social/feed"_s},
        {"thread", [&] { return chatStore->openThread(hello); }, u"/api/social/posts/%1"_s.arg(hello)},
        {"notifications", [&] { return chatStore->navigate(u"notifications"_s); },
         u"/api/social/notifications"_s},
    };
    for (const auto& c : cases) {
        // Each case starts from empty lists on another tab, so anything found after the release
        // can have come from the held load alone.
        chatStore->tab.set(u"messages"_s);
        chatStore->posts.set({});
        chatStore->events.set({});
        chatStore->profileInfo.set({});
        QCoro::Task<> loading = held(c.held, c.open);
        EXPECT_TRUE(chatStore->busy()) << c.name;
        const qsizetype asked = chat.http.requests().size();
        // While busy, navigate still switches the tab but sends nothing. The held reply then
        // belongs to a tab that is no longer shown, so its rows, cursor and profile must be
        // dropped without a note. The overtaken load still has to clear busy, or the store would
        // refuse all further loads.
        run(chatStore->navigate(u"search"_s));
        EXPECT_EQ(chatStore->tab(), u"search"_s) << c.name;
        EXPECT_EQ(chat.http.requests().size(), asked) << c.name << ": nothing loads while busy";
        release(c.held, std::move(loading));
        EXPECT_FALSE(chatStore->busy()) << c.name;
        EXPECT_TRUE(chatStore->posts().isEmpty()) << c.name;
        EXPECT_TRUE(chatStore->events().isEmpty()) << c.name;
        EXPECT_TRUE(chatStore->profileInfo().isEmpty()) << c.name;
        EXPECT_FALSE(chatStore->hasMore()) << c.name;
        EXPECT_EQ(chatStore->note(), u""_s) << c.name;
    }
    EXPECT_TRUE(feed.readMarkers(chatUser).isEmpty()) << "no read marker for a dropped list";
}

TEST_F(ChatFeedTest, AStoreDestroyedWhileTheFeedWaitsIsLeftAlone) {
    // The cases stop the store's coroutines at different waits: public and signed reads, the first
    // and the second request of a profile, the posting calls, and start. Each wait needs its own
    // check that the store still exists, because the code after it would otherwise use freed
    // members.
    const struct {
        const char* name;
        bool chatSignedIn; // otherwise the reads go out public
        std::function<QCoro::Task<>()> open;
        QString held;
    } cases[] = {
        {"public feed page", false, [&] { return chatStore->navigate(u"feed"_s); }, u"/api/social/feed"_s},
        {"feed page", true, [&] { return chatStore->navigate(u"feed"_s); }, u"/api/social/feed"_s},
        {"profile, first reply", false, [&] { return chatStore->openProfile(502); },
         u"/api/social/profiles/502"_s},
        {"profile, its posts", true, [&] { return chatStore->openProfile(502); }, u"/api/social/feed"_s},
        {"thread", false, [&] { return chatStore->openThread(hello); }, u"/api/social/posts/%1"_s.arg(hello)},
        {"notifications", true, [&] { return chatStore->navigate(u"notifications"_s); },
         u"/api/social/notifications"_s},
        {"publish", true,
         [&] {
             chatStore->draft.set(u"текст"_s);
             return chatStore->publish();
         },
         u"/api/social/posts"_s},
        {"like", true,
         [&] {
             return chatStore->action({hello, {}}, u"like"_s);
         },
         u"/api/social/posts/%1/like"_s.arg(hello)},
        {"start", true, [&] { return chatStore->start(); }, u"/api/social/feed"_s},
    };
    // With a notification in the list, a continuation that wrongly ran on would have an id to mark
    // as read, and the check after the loop would see it.
    feed.addNotification(chatUser, {{"id", 7}});
    for (const auto& c : cases) {
        freshStore();
        // Signing in beforehand makes the held request a signed one. It also gets the sign-in out
        // of the way, so the wait under test is the one named in the case.
        if (c.chatSignedIn) {
            ASSERT_EQ(ensure(*chatStore), std::nullopt) << c.name;
        }
        QCoro::Task<> waiting = held(c.held, c.open);
        // The store is destroyed while its task is suspended, and the release then resumes that
        // task. The loop has no expectation of its own after this: the case passes when resuming
        // touches nothing of the destroyed store.
        chatStore.reset();
        release(c.held, std::move(waiting));
    }
    EXPECT_TRUE(feed.readMarkers(chatUser).isEmpty());
    // The last case left chatStore empty, so the fixture gets a live store back before it is torn
    // down.
    freshStore();
}

TEST_F(ChatFeedTest, APublicPageThatArrivesAfterAnotherSignInIsDropped) {
    freshStore();
    QCoro::Task<> waiting = held(u"/api/social/feed"_s, [&] { return chatStore->navigate(u"feed"_s); });
    // Neither the tab nor the store changes here, so the sign-in generation is the one sign that
    // the page is out of date. A page requested under the earlier generation must not fill the
    // list, and dropping it is not an error, hence the empty note.
    model.raiseAuthGeneration();
    release(u"/api/social/feed"_s, std::move(waiting));
    EXPECT_TRUE(chatStore->posts().isEmpty());
    EXPECT_FALSE(chatStore->hasMore());
    EXPECT_EQ(chatStore->note(), u""_s);
}

TEST_F(ChatFeedTest, NavigatingKeepsTheOpenChatsDraft) {
    // Anna's draft has to survive two steps: leaving the messages for the feed, and opening Boris
    // from there. It must come back when her chat is opened again.
    open(anna);
    chatStore->messageDraft.set(u"черновик"_s);
    run(chatStore->navigate(u"feed"_s));
    open(boris);
    open(anna);
    EXPECT_EQ(chatStore->messageDraft(), u"черновик"_s);
}

TEST_F(ChatFeedTest, APublishRetryKeepsItsNonceAndOnlyAThreadReplyHasAParent) {
    // The rows are one continuous sequence, and sameNonce compares each with the row before. The
    // nonce is kept while the last attempt failed and both the trimmed text and the parent are
    // unchanged, so "  слово \n" and then "слово" share one. A success, another text or another
    // parent brings a new nonce; that is why "ответ" gets a fresh one when it moves from the
    // thread to the feed.
    const struct {
        const char* name;
        std::function<QCoro::Task<>()> before; // nothing: stays on the tab
        QString draft;
        bool fails;
        bool sameNonce; // as the attempt before
        std::optional<qint64> parent;
    } cases[] = {
        {"first attempt fails", {}, u"  слово \n"_s, true, false, std::nullopt},
        {"the retry", {}, u"слово"_s, false, true, std::nullopt},
        {"the same text after a success", {}, u"слово"_s, false, false, std::nullopt},
        {"another text after a failure", {}, u"другое"_s, true, false, std::nullopt},
        {"on a thread", [&] { return chatStore->openThread(hello); }, u"другое"_s, false, false, hello},
        {"a reply fails", {}, u"ответ"_s, true, false, hello},
        {"the same text on the feed is another post", [&] { return chatStore->navigate(u"feed"_s); },
         u"ответ"_s, true, false, std::nullopt},
        {"its retry", {}, u"ответ"_s, false, true, std::nullopt},
        {"another text", {}, u"ещё"_s, false, false, std::nullopt},
    };
    QString previous;
    for (const auto& c : cases) {
        if (c.before)
            run(c.before());
        // The scripted 503 answers one request in place of the fake feed, so nothing is stored for
        // it and the retry in the next row reaches the feed normally.
        if (c.fails)
            chat.scriptOnce(u"/api/social/posts"_s, FakeResponse::json({{"error", "сбой"}}, 503));
        chatStore->note.set({});
        chatStore->draft.set(c.draft);
        const qsizetype stored = feed.postCount();
        run(chatStore->publish());

        const FakeRequest sent = chat.requests(u"/api/social/posts"_s).last();
        const QJsonObject body = bodyOf(sent);
        EXPECT_EQ(body.value("body").toString(), c.draft.trimmed()) << c.name;
        EXPECT_EQ(body.value("media"), QJsonValue(QJsonArray())) << c.name;
        // A missing key reads as Undefined, which differs from null. A post outside a thread must
        // therefore leave parent out entirely instead of sending it as null or 0.
        EXPECT_EQ(body.value("parent"), c.parent ? QJsonValue(*c.parent) : QJsonValue(QJsonValue::Undefined))
            << c.name;
        const QString nonce = body.value("nonce").toString();
        EXPECT_FALSE(QUuid::fromString(nonce).isNull()) << c.name;
        EXPECT_EQ(nonce == previous, c.sameNonce) << c.name;
        previous = nonce;
        EXPECT_EQ(chatStore->note(), c.fails ? u"сбой"_s : u""_s) << c.name;
        // The sent body is trimmed, but after a failure the draft stays exactly as typed, outer
        // blanks included. A success empties it.
        EXPECT_EQ(chatStore->draft(), c.fails ? c.draft : u""_s) << c.name;
        EXPECT_EQ(feed.postCount(), stored + (c.fails ? 0 : 1)) << c.name;
    }
    // Each success reloaded its tab: the feed shows the last post first.
    EXPECT_EQ(chatStore->posts().first().value.value("body").toString(), u"ещё"_s);
    // Blanks only: nothing is sent.
    const qsizetype sent = chat.requests(u"/api/social/posts"_s).size();
    chatStore->draft.set(u" \n "_s);
    run(chatStore->publish());
    EXPECT_EQ(chat.requests(u"/api/social/posts"_s).size(), sent);
}

TEST_F(ChatFeedTest, LikeAndRepostSendTheNegatedFlagThenReload) {
    // Liking cats up front gives the first page one liked and one unliked post, so both directions
    // of the toggle start from flags the server really sent.
    feed.like(cats, chatUser);
    run(chatStore->navigate(u"feed"_s));
    // The row is returned by value, so the cases below hold copies from before any action and
    // later reloads do not change them. An unknown id gives an empty row, whose missing flags fail
    // the comparisons at the end.
    const auto row = [&](qint64 id) {
        for (const NativeChatStore::Row& r : chatStore->posts())
            if (r.id == id)
                return r;
        return NativeChatStore::Row{};
    };
    // The flag sent is worked out from the row passed in and not from the server's current state.
    // The text "true" is not a set flag, so liking second again still sends active true. The last
    // case shows that a repost ignores is_likes and reads its own flag.
    const struct {
        const char* name;
        NativeChatStore::Row post;
        QString kind;
        bool active;
    } cases[] = {
        {"like, not liked", row(hello), u"like"_s, true},
        {"like, liked", row(cats), u"like"_s, false},
        {"repost, not reposted", row(cats), u"repost"_s, true},
        {"like without the flag", {second, {{"id", second}}}, u"like"_s, true},
        {"like with a text flag", {second, {{"id", second}, {"is_likes", "true"}}}, u"like"_s, true},
        {"repost reads its own flag", {hello, {{"id", hello}, {"is_likes", true}}}, u"repost"_s, true},
    };
    for (const auto& c : cases) {
        // The log runs on through all cases, so the count before the action is what shows that it
        // caused exactly one reload.
        const qsizetype pages = chat.requests(u"/api/social/feed"_s).size();
        run(chatStore->action(c.post, c.kind));
        const QString path = u"/api/social/posts/%1/%2"_s.arg(c.post.id).arg(c.kind);
        ASSERT_FALSE(chat.requests(path).isEmpty()) << c.name;
        EXPECT_EQ(bodyOf(chat.requests(path).last()), QJsonObject({{"active", c.active}})) << c.name;
        EXPECT_EQ(chat.requests(u"/api/social/feed"_s).size(), pages + 1) << c.name << ": reloaded";
        EXPECT_EQ(chatStore->note(), u""_s) << c.name;
    }
    EXPECT_FALSE(feed.post(cats)->likes.contains(chatUser));
    EXPECT_TRUE(feed.post(cats)->reposts.contains(chatUser));
    // The reload shows the server's flags.
    EXPECT_EQ(row(hello).value.value("is_likes"), QJsonValue(true));
    EXPECT_EQ(row(hello).value.value("is_reposts"), QJsonValue(true));
    EXPECT_EQ(row(cats).value.value("is_likes"), QJsonValue(false));
}

TEST_F(ChatFeedTest, FollowTogglesTheShownProfile) {
    // SetUp made 501 follow 503, so the shown profile starts with is_following true. Each follow
    // call sends the opposite of the shown state, so the first sends false and the second true.
    // That works because the shown profile is brought up to date after the first call.
    run(chatStore->openProfile(503));
    EXPECT_EQ(chatStore->profileInfo().value("is_following"), QJsonValue(true));
    EXPECT_EQ(listed(), QList<qint64>{cats});
    run(chatStore->follow());
    EXPECT_FALSE(feed.follows(chatUser, 503));
    EXPECT_EQ(chatStore->profileInfo().value("is_following"), QJsonValue(false));
    run(chatStore->follow());
    EXPECT_TRUE(feed.follows(chatUser, 503));
    const QList<FakeRequest> follows = chat.requests(u"/api/social/profiles/503/follow"_s);
    ASSERT_EQ(follows.size(), 2);
    EXPECT_EQ(bodyOf(follows[0]), QJsonObject({{"active", false}}));
    EXPECT_EQ(bodyOf(follows[1]), QJsonObject({{"active", true}}));
    EXPECT_EQ(chatStore->note(), u""_s);
}

TEST_F(ChatFeedTest, TheReadMarkerNamesTheLargestIdAndAnEmptyListSendsNone) {
    // The ids are taken as JSON values so that one helper can build numbers as well as text ids
    // such as "12".
    const auto items = [](const QList<QJsonValue>& ids) {
        QJsonArray list;
        for (const QJsonValue& id : ids)
            list.append(QJsonObject{{"id", id}, {"kind", "like"}, {"actor", QJsonObject{{"id", 502}}}});
        return QJsonObject{{"items", list}};
    };
    // For 3, 9, 5 the marker is 9, neither the first nor the last id. An empty list and a reply
    // without items both show nothing and send no marker. When the marker request is refused, the
    // server's detail becomes the note, but the list that was already loaded stays.
    const struct {
        const char* name;
        QJsonObject reply;
        bool markerFails;
        std::optional<qint64> marker;
        qsizetype shown;
        QString note;
    } cases[] = {
        {"3, 9 and 5", items({3, 9, 5}), false, 9, 3, u""_s},
        {"ids as text", items({"12", 4}), false, 12, 2, u""_s},
        {"empty", items({}), false, std::nullopt, 0, u""_s},
        {"no list", {{"ok", true}}, false, std::nullopt, 0, u""_s},
        {"the marker fails, the list stays", items({6}), true, 6, 1, u"занято"_s},
    };
    for (const auto& c : cases) {
        chat.scriptOnce(u"/api/social/notifications"_s, FakeResponse::json(c.reply));
        if (c.markerFails)
            chat.scriptOnce(u"/api/social/notifications/read"_s,
                            FakeResponse::json({{"detail", "занято"}}, 409));
        const qsizetype marks = chat.requests(u"/api/social/notifications/read"_s).size();
        chatStore->note.set({});
        run(chatStore->navigate(u"notifications"_s));
        EXPECT_EQ(chatStore->events().size(), c.shown) << c.name;
        EXPECT_EQ(chatStore->note(), c.note) << c.name;
        const QList<FakeRequest> sent = chat.requests(u"/api/social/notifications/read"_s);
        ASSERT_EQ(sent.size(), marks + (c.marker ? 1 : 0)) << c.name;
        if (c.marker) {
            EXPECT_EQ(bodyOf(sent.last()), QJsonObject({{"through", *c.marker}})) << c.name;
        }
    }
    // The marker 6 is missing because the scripted 409 answered that request instead of the fake
    // feed, which recorded just 9 and 12.
    EXPECT_EQ(feed.readMarkers(chatUser), (QList<qint64>{9, 12}));
}

TEST_F(ChatFeedTest, ProfilesAndThreads) {
    // Before any sign-in the own profile is unknown: a note, and no request.
    freshStore();
    // The own profile is known from the chat sign-in, so before it the tab has no id to ask for
    // and profile stays 0. The same call succeeds further down, after ensure, and resolves to 501.
    run(chatStore->navigate(u"profile"_s));
    EXPECT_EQ(chatStore->note(), L(u"Войдите в аккаунт, чтобы открыть профиль."_s));
    EXPECT_TRUE(chat.http.requests().isEmpty());
    EXPECT_EQ(chatStore->profile(), 0);

    // Signed in, profile 0 is the own one.
    ASSERT_EQ(ensure(*chatStore), std::nullopt);
    const qint64 mine = feed.addPost(chatUser, u"моё"_s);
    chatStore->note.set({});
    run(chatStore->navigate(u"profile"_s));
    EXPECT_EQ(chatStore->profile(), chatUser);
    EXPECT_EQ(chatStore->profileInfo().value("display_name"), QJsonValue(u"Я"_s));
    EXPECT_EQ(listed(), QList<qint64>{mine});
    EXPECT_EQ(chat.requests(u"/api/social/feed"_s).last().url.query(), u"author=501"_s);

    const qint64 reply = feed.addPost(503, u"ответ"_s, hello);
    run(chatStore->openThread(hello));
    EXPECT_EQ(listed(), (QList<qint64>{hello, reply}));
    // This scripted reply has no post at all, so the thread shrinks from two rows to the reply
    // alone. That one-row list is then what the refused thread 0 has to leave untouched.
    chat.scriptOnce(u"/api/social/posts/%1"_s.arg(hello),
                    FakeResponse::json({{"replies", QJsonArray{QJsonObject{{"id", reply}}}}}));
    run(chatStore->openThread(hello));
    EXPECT_EQ(listed(), QList<qint64>{reply}) << "without a post only the replies";
    run(chatStore->openThread(0));
    EXPECT_EQ(chatStore->note(), L(u"Недопустимый запрос чата."_s));
    EXPECT_EQ(listed(), QList<qint64>{reply}) << "a failed load keeps the list";
}

TEST_F(ChatFeedTest, RemoveDeletesOwnPostsOnly) {
    const qint64 mine = feed.addPost(chatUser, u"моё"_s);
    run(chatStore->navigate(u"feed"_s));
    // The rows passed in carry an id and no content. Deleting the own post reloads the feed, while
    // Anna's post survives the attempt and the refusal is shown as the note.
    run(chatStore->remove({mine, {}}));
    EXPECT_FALSE(feed.post(mine));
    EXPECT_FALSE(listed().contains(mine)) << "reloaded";
    run(chatStore->remove({hello, {}}));
    EXPECT_TRUE(feed.post(hello));
    EXPECT_EQ(chatStore->note(), u"Forbidden"_s);
}

TEST_F(ChatFeedTest, StartReadsThePublicFeedSignedOutAndSignsInOtherwise) {
    // In the last case the portal is signed in but the chat sign-in is refused. start must then
    // show the note and still read the feed without a token, so the user sees posts in all three
    // cases.
    const struct {
        const char* name;
        bool portalSignedIn;
        bool ssoFails;
        QString note;
        bool signedRead;
    } cases[] = {
        {"signed out", false, false, u""_s, false},
        {"signed in", true, false, u""_s, true},
        {"the chat sign-in fails", true, true, u"Свяжите VelmoraChat с аккаунтом VelmoraHub."_s, false},
    };
    for (const auto& c : cases) {
        model.isAuthenticated.set(c.portalSignedIn);
        if (c.ssoFails) {
            // The saved chat token is expired and the portal's sign-in route answers 403, so the
            // store can get in by neither. Both are set before the new store is made, so it meets
            // them from its first request.
            chat.expire(saved().token);
            portal.server.route(u"/api/messenger/sso"_s, FakeResponse::json({{"ok", false}}, 403));
        }
        freshStore();
        portal.server.clearLog();
        run(chatStore->start());
        EXPECT_EQ(chatStore->note(), L(c.note)) << c.name;
        EXPECT_EQ(listed(), (QList<qint64>{second, cats, hello})) << c.name;
        const QList<FakeRequest> pages = chat.requests(u"/api/social/feed"_s);
        // Exactly one page is read, so start settles the sign-in first instead of reading publicly
        // and then again with a token. When signed out, the portal is not contacted at all.
        ASSERT_EQ(pages.size(), 1) << c.name;
        EXPECT_EQ(signedRequest(pages[0]), c.signedRead) << c.name;
        EXPECT_EQ(chatStore->authenticated(), c.signedRead) << c.name;
        EXPECT_EQ(portal.server.requests().isEmpty(), !c.portalSignedIn) << c.name;
        EXPECT_FALSE(chatStore->busy()) << c.name;
    }
}

TEST_F(ChatFeedTest, AnActionWhileBusyDoesNothing) {
    const struct {
        const char* name;
        std::function<QCoro::Task<>()> act;
    } cases[] = {
        {"start", [&] { return chatStore->start(); }},
        {"navigate", [&] { return chatStore->navigate(u"following"_s); }},
        {"publish", [&] { return chatStore->publish(); }},
        {"like",
         [&] {
             return chatStore->action({hello, {}}, u"like"_s);
         }},
        {"follow", [&] { return chatStore->follow(); }},
        {"remove",
         [&] {
             return chatStore->remove({hello, {}});
         }},
    };
    // A draft and a profile are set so that publish and follow have something to act on; publish
    // would send nothing for a blank draft even when idle. The old note shows whether a refused
    // call clears it.
    chatStore->draft.set(u"текст"_s);
    chatStore->profile.set(503);
    chatStore->note.set(u"прежнее"_s);
    // Busy is set by hand, as if another load were running. A refused call must leave it set,
    // since the flag belongs to that other load, and the test has to clear it itself at the end.
    chatStore->busy.set(true);
    for (const auto& c : cases) {
        run(c.act());
        EXPECT_TRUE(social().isEmpty()) << c.name;
        EXPECT_EQ(chatStore->note(), u"прежнее"_s) << c.name;
        EXPECT_TRUE(chatStore->busy()) << c.name;
    }
    EXPECT_EQ(chatStore->draft(), u"текст"_s);
    chatStore->busy.set(false);
}

TEST_F(ChatFeedTest, NoLogLineOrNoteHoldsTheTokenOrAPost) {
    // The list is static because a Qt message handler is a plain function pointer, so the lambda
    // cannot capture a local. It is cleared first in case the test runs more than once in one
    // process.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines.append(text); });
    QStringList notes;
    // Collecting the note at each change also catches one that is shown briefly and then replaced,
    // which a look at the final note would miss.
    QObject::connect(chatStore.get(), &ObservableModel::changed, [&] { notes.append(chatStore->note()); });
    const QString secretPost = u"тайный пост 7f3a"_s;
    chatStore->draft.set(secretPost);
    run(chatStore->publish());
    const QString token = saved().token; // replaced below, after the server refuses it
    // A reply that is not valid JSON is where raw request or response text could slip into an
    // error message. The second draft only adds "!", so a search for secretPost finds either of
    // them.
    chat.scriptOnce(u"/api/social/posts"_s, FakeResponse::text("<html>", 500));
    chatStore->draft.set(secretPost + u"!"_s);
    run(chatStore->publish());
    run(chatStore->action({hello, {}}, u"like"_s));
    // The 401 makes the store replace its token, so the old and the new one both have to be looked
    // for in the collected texts.
    chat.scriptOnce(u"/api/social/notifications"_s, FakeResponse::text("{", 401));
    run(chatStore->navigate(u"notifications"_s));
    // Pending events are run while the handler is still installed, so that late log lines and
    // change signals are collected too.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    // These two checks keep the loop meaningful: an empty token would be found in every text, and
    // an unchanged one would mean the renewal did not take place.
    ASSERT_FALSE(token.isEmpty());
    ASSERT_NE(saved().token, token);
    for (const QString& text : lines + notes) {
        EXPECT_FALSE(text.contains(token) || text.contains(saved().token)) << text.toStdString();
        EXPECT_FALSE(text.contains(secretPost)) << text.toStdString();
    }
    EXPECT_GE(notes.size(), 2);
}

} // namespace
