#include "ChatRoomFixture.h"
#include "FakeLiveSocket.h"
#include "Translation.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ChatLive : public ChatRoomFixture {
protected:
    ChatLive() {
        sockets = [this] {
            auto socket = std::make_shared<FakeLiveSocket>();
            socket->refuseWith = refuseNext;
            made.append(socket);
            return socket;
        };
    }
    void TearDown() override {
        chatStore.reset();
        ChatRoomFixture::TearDown();
    }

    // Waits until connection number `count` sent its first frame.
    FakeLiveSocket& connected(qsizetype count = 1) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return made.size() >= count && !made[count - 1]->sent.isEmpty(); }, 5000));
        return *made[count - 1];
    }
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QTest::qWait(30);
    }
    QList<LocalNotification>& posted() { return seams.notificationCenter.added; }
    // Loads of a chat's message list (not the one-message look of a notification).
    qsizetype fullReads(qint64 id) const {
        qsizetype count = 0;
        for (const FakeRequest& r : chat.requests(u"/api/chats/%1/messages"_s.arg(id)))
            count += r.method == "GET" && r.url.query() == u"limit=100"_s;
        return count;
    }

    int refuseNext = 0;
    QList<std::shared_ptr<FakeLiveSocket>> made;
};

TEST_F(ChatLive, OneConnectionPerStoreWithTheTokenAndTheVisibility) {
    chatStore->setVisible(true);
    chatStore->startBackground();
    chatStore->startBackground();
    FakeLiveSocket& socket = connected();
    settle();
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(socket.sent, QStringList{u"active"_s});
    EXPECT_EQ(socket.url.scheme(), u"ws"_s);
    EXPECT_EQ(socket.url.path(), u"/api/ws"_s);
    EXPECT_EQ(socket.url.port(), chat.http.port());
    EXPECT_EQ(QUrlQuery(socket.url).queryItemValue(u"token"_s), saved().token);
    EXPECT_EQ(QUrlQuery(socket.url).queryItems().size(), 1);

    chatStore->setVisible(false);
    seams.scheduler.advance(25s);
    seams.scheduler.advance(25s);
    EXPECT_EQ(socket.sent, (QStringList{u"active"_s, u"idle"_s, u"ping"_s, u"ping"_s}));

    // Signed out, a new store starts nothing.
    auto other = makeStore();
    model.isAuthenticated.set(false);
    other->startBackground();
    settle();
    EXPECT_FALSE(other->liveRunning());
    EXPECT_EQ(made.size(), 1);
    model.isAuthenticated.set(true);
}

TEST_F(ChatLive, EventsReloadTheOpenChatOrPostOneNotification) {
    annaPhone.say(anna, textPayload(u"привет"_s));
    const qint64 quiet = chat.addChat({chatUser, 502}, u"Тихий"_s);
    QCoro::waitFor(chatStore->loadChats());
    open(boris);
    chatStore->messageDraft.set(u"от меня"_s);
    QCoro::waitFor(chatStore->send()); // the last message of Boris's chat is our own
    chatStore->startBackground();
    FakeLiveSocket& socket = connected();

    struct Case {
        const char* name;
        QByteArray frame;
        bool onScreen; // the messages tab shows Anna's chat
        int notifications;
        QString title;
        QString body;
        qsizetype chatListReads;
        qsizetype openChatReads;
    };
    const Case cases[] = {
        {"chat 0", R"({"type":"message","chat_id":0})", false, 0, {}, {}, 0, 0},
        {"unknown type", R"({"type":"typing","chat_id":5})", false, 0, {}, {}, 0, 0},
        {"not JSON", "hello", false, 0, {}, {}, 0, 0},
        {"an array", R"([{"type":"message","chat_id":5}])", false, 0, {}, {}, 0, 0},
        {"a message", R"({"type":"message","chat_id":5})", false, 1, u"Anna"_s, L(u"Новое сообщение"_s), 1,
         0},
        {"own last message", R"({"type":"message","chat_id":6})", false, 0, {}, {}, 1, 0},
        {"an empty chat", u"{\"type\":\"message\",\"chat_id\":%1}"_s.arg(quiet).toUtf8(), false, 1,
         u"Тихий"_s, L(u"Новое сообщение"_s), 1, 0},
        {"a call in a chat not listed", R"({"type":"call","chat_id":99,"data":{"kind":"offer"}})", false, 1,
         u"VelmoraChat"_s, L(u"📞 Входящий звонок"_s), 1, 0},
        {"a call answer", R"({"type":"call","chat_id":5,"data":{"kind":"answer"}})", false, 0, {}, {}, 1, 0},
        {"a repeated offer",
         R"({"type":"call","chat_id":5,"data":{"kind":"offer","re":true}})",
         false,
         0,
         {},
         {},
         1,
         0},
        {"a video call", R"({"type":"call","chat_id":5,"data":{"kind":"offer","video":true}})", false, 1,
         u"Anna"_s, L(u"🎥 Входящий видеозвонок"_s), 1, 0},
        {"the open chat on screen", R"({"type":"message","chat_id":5})", true, 0, {}, {}, 0, 1},
        {"the open chat hidden", R"({"type":"message","chat_id":5})", false, 1, u"Anna"_s,
         L(u"Новое сообщение"_s), 1, 0},
    };
    for (const Case& c : cases) {
        if (c.onScreen)
            open(anna);
        else
            chatStore->tab.set(u"feed"_s);
        chatStore->setVisible(c.onScreen);
        chatStore->tab.set(c.onScreen ? u"messages"_s : u"feed"_s);
        settle();
        chat.http.clearLog();
        posted().clear();
        socket.push(c.frame);
        // What the event should bring is waited for, as the requests take their time; what it must not
        // bring has the settling after.
        (void)QTest::qWaitFor(
            [&] {
                return posted().size() == c.notifications &&
                       chat.requests(u"/api/chats"_s).size() == c.chatListReads &&
                       fullReads(anna) == c.openChatReads;
            },
            5000);
        settle();
        EXPECT_EQ(posted().size(), c.notifications) << c.name;
        if (c.notifications == 1 && posted().size() == 1) {
            EXPECT_EQ(posted()[0].title, c.title) << c.name;
            EXPECT_EQ(posted()[0].body, c.body) << c.name;
        }
        EXPECT_EQ(chat.requests(u"/api/chats"_s).size(), c.chatListReads) << c.name;
        EXPECT_EQ(fullReads(anna), c.openChatReads) << c.name;
    }
    EXPECT_EQ(made.size(), 1);
    EXPECT_FALSE(socket.ended());
    // A binary frame is read as well.
    posted().clear();
    socket.push(QJsonDocument(QJsonObject{{"type", "message"}, {"chat_id", 5}}).toJson());
    EXPECT_TRUE(QTest::qWaitFor([&] { return posted().size() == 1; }, 2000));
}

TEST_F(ChatLive, EndsOfTheConnectionAndTheToken) {
    struct Case {
        const char* name;
        std::function<void(FakeLiveSocket&)> end;
        int clientClose;
        bool tokenCleared;
    };
    const Case cases[] = {
        {"an oversized frame", [](FakeLiveSocket& s) { s.push(QByteArray(LiveSocket::frameLimit + 1, ' ')); },
         1001, false},
        {"a frame of the limit is read",
         [](FakeLiveSocket& s) {
             QByteArray frame(LiveSocket::frameLimit, ' ');
             frame.replace(0, 2, "{}");
             s.push(frame);
             s.peerClose(1000);
         },
         0, false},
        {"another close code", [](FakeLiveSocket& s) { s.peerClose(4000); }, 0, false},
        {"4401", [](FakeLiveSocket& s) { s.peerClose(4401); }, 0, true},
    };
    chatStore->startBackground();
    connected(1);
    for (const Case& c : cases) {
        const qsizetype before = made.size();
        FakeLiveSocket& socket = connected(before);
        const QString token = saved().token;
        const int registrations = chat.registrations();
        c.end(socket);
        settle();
        EXPECT_TRUE(socket.ended()) << c.name;
        EXPECT_EQ(socket.closedWith, c.clientClose) << c.name;
        // The state is saved on a worker: wait for it rather than for a number of event-loop turns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return saved().token.isEmpty() == c.tokenCleared; }, 5000))
            << c.name;
        EXPECT_EQ(chatStore->authenticated(), !c.tokenCleared) << c.name;
        // Back after 5 s, signed in again when the token was dropped.
        ASSERT_TRUE(pausing()) << c.name;
        seams.scheduler.advance(4900ms);
        settle();
        EXPECT_EQ(made.size(), before) << c.name;
        seams.scheduler.advance(100ms);
        connected(before + 1);
        EXPECT_EQ(chat.registrations(), registrations + (c.tokenCleared ? 1 : 0)) << c.name;
        EXPECT_NE(saved().token, u""_s) << c.name;
    }
}

TEST_F(ChatLive, ARefusedHandshakeDropsOnlyTheTokenItUsed) {
    refuseNext = 401;
    chatStore->startBackground();
    settle();
    ASSERT_EQ(made.size(), 1);
    // The dropped token is written away on a worker: waited for, as the other ends of a token are.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saved().token.isEmpty(); }, 5000));
    EXPECT_FALSE(chatStore->authenticated());

    refuseNext = 0;
    const int registrations = chat.registrations();
    ASSERT_TRUE(pausing());
    seams.scheduler.advance(5s);
    connected(2);
    EXPECT_EQ(chat.registrations(), registrations + 1);
    EXPECT_TRUE(chatStore->authenticated());

    // The server drops the token; a request signs in again while the socket still runs on the old one.
    const QString used = saved().token;
    chat.expire(used);
    open(anna);
    const QString replaced = saved().token;
    ASSERT_NE(replaced, used);
    ASSERT_NE(replaced, u""_s);
    made[1]->peerClose(4401);
    settle();
    EXPECT_EQ(saved().token, replaced);
    EXPECT_TRUE(chatStore->authenticated());
}

TEST_F(ChatLive, StopAndDestructionEndTheLoop) {
    chatStore->startBackground();
    FakeLiveSocket& first = connected();
    chatStore->stopBackground();
    settle();
    EXPECT_EQ(first.closedWith, 1001);
    EXPECT_FALSE(chatStore->liveRunning());

    // Stopped during the pause after a lost connection: no other connection.
    chatStore->startBackground();
    FakeLiveSocket& second = connected(2);
    second.peerClose(1006);
    settle();
    chatStore->stopBackground();
    seams.scheduler.advance(10s);
    settle();
    EXPECT_EQ(made.size(), 2);

    // The store destroyed while connected closes with 1001.
    chatStore->startBackground();
    FakeLiveSocket& third = connected(3);
    chatStore.reset();
    settle();
    EXPECT_EQ(third.closedWith, 1001);
    seams.scheduler.advance(10s);
    settle();
    EXPECT_EQ(made.size(), 3);
}

TEST_F(ChatLive, ANotificationClickKeepsEveryDraft) {
    open(boris);
    chatStore->messageDraft.set(u"Борису"_s);
    open(anna);
    chatStore->messageDraft.set(u"Анне"_s);
    chatStore->tab.set(u"feed"_s);
    QCoro::waitFor(chatStore->openFromNotification(boris));
    EXPECT_EQ(chatStore->tab(), u"messages"_s);
    EXPECT_EQ(chatStore->selectedChat(), boris);
    EXPECT_EQ(chatStore->messageDraft(), u"Борису"_s);
    EXPECT_EQ(chatStore->savedDraft(anna), u"Анне"_s);
    QCoro::waitFor(chatStore->openFromNotification(0));
    EXPECT_EQ(chatStore->selectedChat(), boris);
}

// A machine whose chat sign-in keeps failing (here the chat is not linked, so the portal refuses the
// one-time token): each attempt asks the portal, so the pauses between attempts grow.
class ChatLiveRetries : public ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        unlink();
        portal.server.clearLog();
    }
    void TearDown() override {
        device.reset();
        ChatLive::TearDown();
    }

    void unlink() { portal.server.route(u"/api/messenger/sso"_s, FakeResponse::json({{"ok", false}}, 403)); }
    qsizetype signIns() const { return portal.server.requests(u"/api/messenger/sso"_s).size(); }
    // The pause the loop waits out once the running attempt has ended (its pings gone); nothing when
    // none comes.
    std::optional<std::chrono::seconds> nextPause() {
        const FakeScheduler& scheduler = seams.scheduler;
        if (!QTest::qWaitFor(
                [&] { return scheduler.pendingDelays().size() == 1 && scheduler.repeatingCount() == 0; },
                5000))
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::seconds>(seams.scheduler.pendingDelays().first());
    }
    // Waits out `count` pauses, returning them.
    QList<std::chrono::seconds> waitOut(int count) {
        QList<std::chrono::seconds> pauses;
        for (int i = 0; i < count; ++i) {
            const std::optional<std::chrono::seconds> pause = nextPause();
            if (!pause)
                break;
            pauses.append(*pause);
            seams.scheduler.advance(*pause);
        }
        return pauses;
    }

    // A new machine: no device state yet.
    QTemporaryDir root;
    MemorySecretStore deviceSecrets;
    std::unique_ptr<NativeChatStore> device =
        std::make_unique<NativeChatStore>(model, chatServices(deviceSecrets, root.path()));
};

TEST_F(ChatLiveRetries, FailuresDoubleThePauseUpToFiveMinutesAndASuccessStartsAgain) {
    device->startBackground();
    std::chrono::seconds hour{0};
    QList<std::chrono::seconds> pauses;
    while (pauses.size() < 40) {
        const std::optional<std::chrono::seconds> pause = nextPause();
        ASSERT_TRUE(pause);
        if (hour + *pause > std::chrono::hours(1))
            break;
        hour += *pause;
        pauses.append(*pause);
        seams.scheduler.advance(*pause);
    }
    EXPECT_EQ(pauses.mid(0, 8), (QList<std::chrono::seconds>{5s, 10s, 20s, 40s, 80s, 160s, 300s, 300s}));
    EXPECT_LE(signIns(), 20);
    EXPECT_EQ(signIns(), pauses.size() + 1);

    // Linked now: the next attempt connects, and after that connection the pauses start again at 5 s.
    chat.linkPortal(portal, chatUser);
    seams.scheduler.advance(300s);
    connected().peerClose(4401);
    unlink();
    EXPECT_EQ(waitOut(3), (QList<std::chrono::seconds>{5s, 5s, 10s}));
    EXPECT_EQ(made.size(), 1);
}

TEST_F(ChatLiveRetries, OpeningTheChatTabTriesAtOnceAndStartsThePausesAgain) {
    device->startBackground();
    EXPECT_EQ(waitOut(5), (QList<std::chrono::seconds>{5s, 10s, 20s, 40s, 80s}));
    ASSERT_EQ(nextPause(), 160s);
    const qsizetype before = signIns();
    device->wake();
    EXPECT_TRUE(QTest::qWaitFor([&] { return signIns() == before + 1; }, 5000));
    EXPECT_EQ(nextPause(), 5s);
    EXPECT_EQ(waitOut(2), (QList<std::chrono::seconds>{5s, 10s}));

    // Linked meanwhile: the tab connects at once.
    chat.linkPortal(portal, chatUser);
    device->wake();
    connected();
    EXPECT_EQ(made.size(), 1);
    // Connected, or stopped, it has nothing to hurry.
    device->wake();
    device->stopBackground();
    device->wake();
    settle();
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(seams.scheduler.pendingDelays(), QList<std::chrono::milliseconds>{});
}

// The live loop on the real socket against the chat server's: how the server ends a connection, or
// refuses the next one, decides whether the token goes; either way the loop is back 5 s later.
class ChatLiveOnTheServer : public ChatRoomFixture {
protected:
    void TearDown() override {
        chatStore.reset();
        // Closed sockets go once the server answered their close.
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ChatRoomFixture::TearDown();
    }
    // Waits until connection number `count` is open and told the server the screen's visibility.
    bool connected(int count) {
        return QTest::qWaitFor(
            [&] { return chat.socket.open() == 1 && chat.socket.received().size() == count; }, 5000);
    }
};

TEST_F(ChatLiveOnTheServer, TheServersEndOfAConnectionDecidesWhetherTheTokenGoes) {
    struct Case {
        const char* name;
        int closeCode;
        std::optional<bool> refuseNext; // the next opening gets 401, closed at once or kept
        bool tokenCleared;
    };
    const Case cases[] = {
        {"another close code", 4000, std::nullopt, false},
        {"4401", 4401, std::nullopt, true},
        {"401, closed at once", 1000, true, true},
        {"401, connection kept", 1000, false, true},
    };
    chatStore->startBackground();
    ASSERT_TRUE(connected(1));
    for (const Case& c : cases) {
        const int registrations = chat.registrations();
        const int opened = chat.socket.opened();
        if (c.refuseNext)
            chat.socket.refuse(*c.refuseNext);
        chat.socket.close(c.closeCode);
        ASSERT_TRUE(pausing()) << c.name;
        if (c.refuseNext) {
            seams.scheduler.advance(5s);
            ASSERT_TRUE(pausing()) << c.name;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return saved().token.isEmpty() == c.tokenCleared; }, 5000))
            << c.name;
        EXPECT_EQ(chatStore->authenticated(), !c.tokenCleared) << c.name;
        seams.scheduler.advance(5s);
        EXPECT_TRUE(connected(opened + 1)) << c.name;
        EXPECT_EQ(chat.socket.opened(), opened + 1) << c.name;
        EXPECT_EQ(chat.registrations(), registrations + (c.tokenCleared ? 1 : 0)) << c.name;
        EXPECT_TRUE(chatStore->authenticated()) << c.name;
    }
    // Every connection opened telling the server the chat screen is hidden.
    EXPECT_EQ(chat.socket.received(), QStringList(5, u"idle"_s));
}

} // namespace
