/*
 * Checks how NativeChatStore decides what may be sent to the chat server and what it makes of the
 * replies. The plain tests put paths and addresses to the rules directly; the others send real
 * calls through the store to a fake server, which answers with a scripted reply once and with the
 * served one otherwise. Calls that need an account begin with ensure(), so that a token is already
 * in the vault, and the tests then watch that token through the request headers and a second vault
 * opened on the same folder. The last tests overlap calls, where what counts is which token a late
 * 401 belongs to.
 */
#include "ChatAddress.h"
#include "ChatStoreFixture.h"
#include "SiteRoute.h"

using namespace Qt::StringLiterals;

namespace {

// These texts are compared word for word with what the store reports, so new wording there has to
// be repeated here. This one stands for a body that is not a JSON object and keeps the server's
// status; the next one comes with 502, for a reply refused as a whole.
const QString unreadable = u"Не удалось прочитать ответ чата."_s;
const QString badReply = u"Неверный ответ VelmoraChat."_s;
const QString feed = u"/api/social/feed"_s;
using Result = std::variant<QJsonObject, ChatError>;

// A JSON object of exactly `size` bytes.
QByteArray jsonOfSize(qsizetype size) {
    // The fixed text takes 8 bytes, six before the filler and two after it, so size 10 gives two x
    // characters. A size below 8 cannot be met.
    return "{\"a\":\"" + QByteArray(size - 8, 'x') + "\"}";
}

} // namespace

// Path and method are judged together: a path open to one method can be closed to another.
TEST(ChatTransportRules, AllowList) {
    struct Case {
        QString path;
        QString method;
        bool allowed;
    };
    // Neighbouring cases mark the edges of each rule: an id may not be 0 or start with a zero, and
    // a media name passes with 32 lower-case letters but not with upper-case ones. For length,
    // `/api/me?` is 8 characters, so 4088 more make 4096, which passes, and 4097 does not.
    const Case cases[] = {
        {u"/api/chats/12/messages?limit=100"_s, u"GET"_s, true},
        {u"/api/chats/0/messages"_s, u"GET"_s, false},
        {u"/api/files/abc"_s, u"GET"_s, false},
        {u"/api/files/abc_-9"_s, u"GET"_s, true},
        {u"/api/social/media/"_s + QString(32, u'a'), u"GET"_s, true},
        {u"/api/social/media/"_s + QString(32, u'A'), u"GET"_s, false},
        {u"/api/me#x"_s, u"GET"_s, false},
        {u"/api/me\\x"_s, u"GET"_s, false},
        {u"/api/me\n"_s, u"GET"_s, false},
        {u"/api/me"_s, u"PATCH"_s, false},
        {u"/api/me"_s, u"POST"_s, false},
        {u"/api/sso"_s, u"POST"_s, true},
        {u"/api/chats/3/messages/4/edit"_s, u"POST"_s, true},
        {u"/api/social/profile"_s, u"PUT"_s, true},
        {u"/api/social/posts/9"_s, u"DELETE"_s, true},
        {u"/api/social/posts/09"_s, u"DELETE"_s, false},
        {u"/api/me?"_s + QString(4088, u'a'), u"GET"_s, true},
        {u"/api/me?"_s + QString(4089, u'a'), u"GET"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeChatStore::allowed(c.path, c.method), c.allowed)
            << c.method.toStdString() << " " << c.path.left(60).toStdString();
}

TEST_F(ChatStoreFixture, AddressCheck) {
    const QString port = QString::number(chat.http.port());
    // Scheme, host and port all have to match. The numeric loopback address is refused although it
    // leads to the same machine, a user name in front of the host is refused, and a host that
    // merely begins with the expected name is another host. Ports 443 and 2053 pass beside the
    // server's own, while 8443 does not.
    const std::pair<QString, bool> cases[] = {
        {chat.origin() + u"/api/me"_s, true},
        {u"http://localhost/api/me"_s, true},
        {u"http://localhost:443/api/me"_s, true},
        {u"http://localhost:2053/api/me"_s, true},
        {u"http://localhost:8443/api/me"_s, false},
        {u"https://localhost:"_s + port + u"/api/me"_s, false},
        {u"http://127.0.0.1:"_s + port + u"/api/me"_s, false},
        {u"http://user@localhost:"_s + port + u"/api/me"_s, false},
        {u"http://LOCALHOST.evil:"_s + port + u"/api/me"_s, false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(chatAddressAllowed(QUrl(address)), allowed) << address.toStdString();
    EXPECT_EQ(chatAddress(u"/api/me"_s), QUrl(chat.origin() + u"/api/me"_s));
}

TEST_F(ChatStoreFixture, PublicReadsAndReplies) {
    auto chatStore = makeStore();
    // The final argument asks for a public read. ensure() is not called in this test, so these
    // reads have to work without a chat token.
    const auto read = [&](const QString& path = feed, const QString& method = u"GET"_s) {
        return QCoro::waitFor(outcomeOf(chatStore->json(path, method, std::nullopt, true)));
    };
    chat.serve(feed, FakeResponse::json({{"posts", QJsonArray()}}));
    EXPECT_EQ(read(), Result(QJsonObject{{"posts", QJsonArray()}}));
    ASSERT_EQ(chat.requests(feed).size(), 1);
    // The fixture has stored a portal session cookie, so an empty Cookie header shows that it does
    // not travel to the chat server.
    EXPECT_TRUE(chat.requests(feed)[0].header("Authorization").isEmpty());
    EXPECT_TRUE(chat.requests(feed)[0].header("Cookie").isEmpty());
    EXPECT_EQ(chat.requests(feed)[0].header("Content-Type"), "application/json");

    // These refusals are made before anything is sent. `/api/chats` is a path the store does serve
    // to a signed-in account, as later tests show, but not as a public read.
    const ChatError refused{400, u"Недопустимый запрос."_s};
    EXPECT_EQ(read(feed, u"POST"_s), Result(refused));
    EXPECT_EQ(read(u"/api/chats"_s), Result(refused));
    EXPECT_EQ(read(u"/api/social/feed#x"_s), Result(refused));
    // Still the one request from the first read: neither the POST nor the path with a fragment
    // reached the server.
    EXPECT_EQ(chat.requests(feed).size(), 1);
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "a public read never signs in";

    // 67108864 bytes; a reply of exactly this size is still accepted.
    const qsizetype limit = 64 * 1024 * 1024;
    struct Case {
        const char* name;
        FakeResponse response;
        std::optional<ChatError> failure;
    };
    // The redirect is reported and not followed. An `error` text wins over `detail` even when it
    // is empty, and an `error` that is not text, with no `detail` to fall back on, gives the
    // general message. The code is the server's status wherever the reply itself was acceptable,
    // which is why the array fails with 200.
    const Case cases[] = {
        {"redirect", FakeResponse::redirect("/api/social/feed?page=2"), ChatError{502, badReply}},
        {"exactly 64 MiB", FakeResponse::text(jsonOfSize(limit)), std::nullopt},
        {"one byte more", FakeResponse::text(jsonOfSize(limit + 1)), ChatError{502, badReply}},
        {"HTML error page", FakeResponse::text("<html>oops</html>", 500), ChatError{500, unreadable}},
        {"array", FakeResponse::text("[]"), ChatError{200, unreadable}},
        {"detail only", FakeResponse::json({{"detail", "Нет такого"}}, 404), ChatError{404, u"Нет такого"_s}},
        {"error before detail", FakeResponse::json({{"error", "E"}, {"detail", "D"}}, 409),
         ChatError{409, u"E"_s}},
        {"empty error", FakeResponse::json({{"error", ""}, {"detail", "D"}}, 429), ChatError{429, u""_s}},
        {"no text", FakeResponse::json({{"error", 5}}, 503), ChatError{503, u"Запрос не выполнен."_s}},
    };
    for (const Case& c : cases) {
        chat.scriptOnce(feed, c.response);
        const Result result = read();
        if (c.failure)
            EXPECT_EQ(result, Result(*c.failure)) << c.name;
        else
            EXPECT_TRUE(std::holds_alternative<QJsonObject>(result)) << c.name;
    }
}

// Every byte restarts a call's idle time-out: a reply sent a byte a second would hold the chat for as long
// as the server likes. Below the call's rate floor it ends as too slow, and the next call goes through.
TEST_F(ChatStoreFixture, AReplyTricklingInBelowTheRateFloorEndsAsTooSlow) {
    // The floor keeps its usual byte count but is measured over two seconds. The reply is at least
    // 12 bytes long and comes at one byte a second, so it is still under way when the floor is
    // applied.
    ChatServices impatient = chatServices(secrets, vaultDir.path());
    impatient.replyFloor = {ReplyLimits::rateFloor.bytes, std::chrono::seconds(2)};
    NativeChatStore chatStore(model, impatient);
    const auto read = [&] {
        return QCoro::waitFor(outcomeOf(chatStore.json(feed, u"GET"_s, std::nullopt, true)));
    };
    FakeResponse trickle = FakeResponse::json({{"posts", QJsonArray()}});
    trickle.chunkSize = 1;
    trickle.chunkDelay = std::chrono::seconds(1);
    chat.scriptOnce(feed, trickle);
    // A network failure has no HTTP status: it is reported as code -3 with the number of the
    // NetError as its text.
    EXPECT_EQ(read(), Result(ChatError{-3, QString::number(int(NetError::TooSlow))}));

    chat.serve(feed, FakeResponse::json({{"posts", QJsonArray()}}));
    EXPECT_EQ(read(), Result(QJsonObject{{"posts", QJsonArray()}}));
}

TEST_F(ChatStoreFixture, ExpiredTokenRecovery) {
    auto chatStore = makeStore();
    // Signing in first puts a token in the vault, which gives the test an old token to compare
    // with.
    ASSERT_EQ(ensure(*chatStore), std::nullopt);
    const QString firstToken = saved().token;
    chat.serve(u"/api/chats"_s, FakeResponse::json({{"chats", QJsonArray()}}));
    chat.serve(u"/api/chats/direct"_s, FakeResponse::json({{"id", 5}}));

    // A GET that meets 401 forgets the token, signs in again and is sent once more with the new one.
    chat.expire(firstToken);
    // The 401 is used up by the first attempt, so the repeated GET meets the reply served above.
    chat.scriptOnce(u"/api/chats"_s, FakeResponse::json({{"detail", "expired"}}, 401));
    EXPECT_EQ(QCoro::waitFor(outcomeOf(chatStore->json(u"/api/chats"_s))),
              Result(QJsonObject{{"chats", QJsonArray()}}));
    const QList<FakeRequest> gets = chat.requests(u"/api/chats"_s);
    // One refused attempt and one repeat; a third request would mean the store keeps retrying.
    ASSERT_EQ(gets.size(), 2);
    const QString secondToken = saved().token;
    EXPECT_NE(secondToken, firstToken);
    EXPECT_EQ(gets[0].header("Authorization"), "Bearer " + firstToken.toUtf8());
    EXPECT_EQ(gets[1].header("Authorization"), "Bearer " + secondToken.toUtf8());
    EXPECT_TRUE(chatStore->authenticated());

    // A POST that meets 401 fails with the server's text and is not sent again.
    chat.scriptOnce(u"/api/chats/direct"_s, FakeResponse::json({{"error", "Сессия истекла"}}, 401));
    const QJsonObject body{{"user", 9}};
    EXPECT_EQ(QCoro::waitFor(outcomeOf(chatStore->json(u"/api/chats/direct"_s, u"POST"_s, body))),
              Result(ChatError{401, u"Сессия истекла"_s}));
    // Repeating a POST could carry out its action twice, so one request is the limit here.
    ASSERT_EQ(chat.requests(u"/api/chats/direct"_s).size(), 1);
    EXPECT_EQ(chat.requests(u"/api/chats/direct"_s)[0].body, QByteArray(R"({"user":9})"));
    // Though the call is not repeated, the refused token is dropped both in memory and in the
    // vault.
    EXPECT_FALSE(chatStore->authenticated());
    EXPECT_TRUE(saved().token.isEmpty());
}

// A 401 that answers a token another call has replaced meanwhile leaves the new token alone.
TEST_F(ChatStoreFixture, RefusalOfAReplacedTokenClearsNothing) {
    auto chatStore = makeStore();
    ASSERT_EQ(ensure(*chatStore), std::nullopt);
    chat.serve(u"/api/chats"_s, FakeResponse::json({{"chats", QJsonArray()}}));
    chat.serve(u"/api/chats/4/devices"_s, FakeResponse::json({{"devices", QJsonArray()}}));
    // The delay sets the order: the slow call leaves with the first token, the devices call is
    // refused at once and signs in again, and only then does the slow call's 401 arrive, about the
    // old token.
    FakeResponse late = FakeResponse::json({{"detail", "expired"}}, 401);
    late.headerDelay = std::chrono::milliseconds(400);
    chat.scriptOnce(u"/api/chats"_s, late);
    chat.scriptOnce(u"/api/chats/4/devices"_s, FakeResponse::json({{"detail", "expired"}}, 401));

    auto slow = outcomeOf(chatStore->json(u"/api/chats"_s));
    // Waiting until the server has the request makes certain that it carries the first token;
    // otherwise the second call might replace the token before it is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.requests(u"/api/chats"_s).isEmpty(); }));
    EXPECT_TRUE(std::holds_alternative<QJsonObject>(
        QCoro::waitFor(outcomeOf(chatStore->json(u"/api/chats/4/devices"_s)))));
    const QString replaced = saved().token;
    EXPECT_TRUE(std::holds_alternative<QJsonObject>(QCoro::waitFor(std::move(slow))));
    EXPECT_EQ(saved().token, replaced);
    EXPECT_TRUE(chatStore->authenticated());
    // The first sign-in and one renewal. Had the late 401 cleared the new token, a third would
    // have followed.
    EXPECT_EQ(chat.registrations(), 2);
}

TEST_F(ChatStoreFixture, ReplyAfterSignOutIsDropped) {
    auto chatStore = makeStore();
    ASSERT_EQ(ensure(*chatStore), std::nullopt);
    FakeResponse slow = FakeResponse::json({{"detail", "expired"}}, 401);
    slow.headerDelay = std::chrono::milliseconds(300);
    chat.serve(u"/api/chats"_s, slow);
    auto running = outcomeOf(chatStore->json(u"/api/chats"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat.requests(u"/api/chats"_s).isEmpty(); }));
    // Signing out while the reply is pending is the point of the test. The 401 that then arrives
    // must be neither acted on nor shown with the server's own text, since it belongs to an
    // account that is no longer current.
    model.isAuthenticated.set(false);
    EXPECT_EQ(QCoro::waitFor(std::move(running)),
              Result(ChatError{401, u"Аккаунт изменился. Откройте VelmoraChat заново."_s}));
    EXPECT_TRUE(chatStore->authenticated()) << "the refused token is not cleared";
    EXPECT_FALSE(saved().token.isEmpty());
}
