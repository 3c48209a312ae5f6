/*
 * Checks the sign-in of a chat store against a fake portal, a fake chat server and an in-memory
 * keyring. A full sign-in asks the portal for the user and a one-time token, registers the device
 * at the chat server, confirms the user, and uploads a prekey when the server lacks the current
 * one. What it saves lets a later store of the same account skip registration. The tests compare
 * the request logs and the saved state after normal, refused, concurrent and interrupted sign-ins,
 * so the order of requests is part of what they fix.
 */
#include "ChatStoreFixture.h"
#include "NativeChatCrypto.h"

using namespace Qt::StringLiterals;
using Call = MemorySecretStore::Call;

namespace {

// Expected both when the portal refuses the one-time token (code 403) and when it cannot be
// reached (code 0), so the code is what tells the two apart.
const QString linkText = u"Свяжите VelmoraChat с аккаунтом VelmoraHub."_s;

} // namespace

TEST_F(ChatStoreFixture, FirstSignInRegistersThisMachineAndUploadsAPrekey) {
    chat.setHasBackup(true);
    auto chatStore = makeStore();
    ASSERT_EQ(ensure(*chatStore), std::nullopt);
    EXPECT_TRUE(chatStore->authenticated());
    EXPECT_EQ(chatStore->user(), chatUser);
    EXPECT_EQ(portalPaths(), (QStringList{FakePortal::overviewPath, u"/api/messenger/sso"_s}));
    // The order is checked as well as the set: registration must come first because it yields the
    // token and device, and the prekey is read before it is uploaded, so that an upload happens
    // only when needed.
    EXPECT_EQ(chatLog(), (QStringList{u"POST /api/sso"_s, u"GET /api/me"_s, u"GET /api/prekey"_s,
                                      u"POST /api/prekey"_s}));
    EXPECT_TRUE(chat.violations().isEmpty()) << chat.violations().join(u'\n').toStdString();
    // Saves: the new identity, the token and device, the new prekey, the uploaded prekey. The first one
    // makes the vault key.
    const QString owner = QString::number(portalUser);
    EXPECT_EQ(secrets.calls(), (QList<Call>{{u"find"_s, ChatVault::service, owner},
                                            {u"add"_s, ChatVault::service, owner},
                                            {u"find"_s, ChatVault::service, owner},
                                            {u"find"_s, ChatVault::service, owner},
                                            {u"find"_s, ChatVault::service, owner}}));

    const ChatDeviceState state = saved();
    ASSERT_FALSE(state.identity.isEmpty());
    EXPECT_EQ(state.user, chatUser);
    EXPECT_GE(state.token.size(), 16);
    // From here the server's record is compared with the saved private keys: the public halves
    // derived from the saved DER must equal what was registered and uploaded, or messages sealed
    // for this device could not be opened.
    const auto device = chat.device(state.device);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->pub, ChatKey::fromDer(state.identity).publicText());
    EXPECT_EQ(device->prekeyId, state.current);
    // The id must fit a positive signed 32-bit integer, so 0 and 2147483648 would both fail.
    EXPECT_GE(state.current, 1);
    EXPECT_LE(state.current, 2147483647);
    ASSERT_TRUE(state.prekeys.contains(QString::number(state.current)));
    const ChatPrekeyState prekey = state.prekeys.value(QString::number(state.current));
    EXPECT_TRUE(prekey.uploaded);
    EXPECT_EQ(device->prekeyPub, ChatKey::fromDer(prekey.der).publicText());
    // Creation time is kept in seconds with a fraction, so 1500 ms is stored as 1.5. The exact
    // comparison works because the test clock stands still between the sign-in and this line.
    EXPECT_EQ(prekey.created, double(clock.now().toMSecsSinceEpoch()) / 1000.0);

    // A later store of the same account with a valid token neither registers nor uploads.
    portal.server.clearLog();
    chat.http.clearLog();
    auto later = makeStore();
    ASSERT_EQ(ensure(*later), std::nullopt);
    EXPECT_TRUE(later->authenticated());
    EXPECT_EQ(portalPaths(), (QStringList{FakePortal::overviewPath}));
    EXPECT_EQ(chatLog(), (QStringList{u"GET /api/me"_s, u"GET /api/prekey"_s}));
    // Comparing the whole state also catches a changed token, a new identity or an extra prekey.
    EXPECT_EQ(saved(), state);
}

TEST_F(ChatStoreFixture, RefusedTokenIsClearedThenTheSameIdentityRegistersAgain) {
    auto first = makeStore();
    ASSERT_EQ(ensure(*first), std::nullopt);
    const ChatDeviceState before = saved();
    // The server now refuses the token that is still in the saved state, so the next store finds
    // out only by using it.
    chat.expire(before.token);
    chat.http.clearLog();

    auto again = makeStore();
    ASSERT_EQ(ensure(*again), std::nullopt);
    // The first GET /api/me carries the old token and is refused. The store then registers, asks
    // again with the new token, and uploads its prekey, since the server's new device record has
    // none yet.
    EXPECT_EQ(chatLog(), (QStringList{u"GET /api/me"_s, u"POST /api/sso"_s, u"GET /api/me"_s,
                                      u"GET /api/prekey"_s, u"POST /api/prekey"_s}));
    const ChatDeviceState after = saved();
    EXPECT_NE(after.token, before.token);
    EXPECT_NE(after.device, before.device);
    // The device id changes but the identity key must not: a new key would leave messages sealed
    // for the old one unreadable.
    EXPECT_EQ(after.identity, before.identity);
    EXPECT_EQ(chat.device(after.device)->pub, chat.device(before.device)->pub);
}

// Each row breaks one step of the sign-in, then expects the matching code and text, a store that
// is not authenticated and no saved token. A new store per row keeps the result of one failure
// from reaching the next.
TEST_F(ChatStoreFixture, SignInFailures) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        ChatError failure;
    };
    const Case cases[] = {
        {"portal refuses the one-time token",
         [&] {
             portal.server.route(u"/api/messenger/sso"_s, FakeResponse::json({{"ok", false}}, 403));
         },
         {403, linkText}},
        {"portal gives no token",
         [&] {
             portal.server.route(u"/api/messenger/sso"_s, FakeResponse::json({{"ok", true}}));
         },
         {401, u"Чат ещё не связан с VelmoraHub."_s}},
        {"overview without a user id",
         [&] {
             portal.answerOverview({{"ok", true}, {"user", QJsonObject{{"name", "x"}}}});
         },
         {401, u"Войдите в VelmoraHub."_s}},
        {"registration with a 15-character token",
         [&] {
             // One character short of the shortest accepted token; the first test expects a saved
             // token of at least 16. The reply has a user and a device id, so the length is the
             // only thing to refuse.
             chat.scriptOnce(u"/api/sso"_s, FakeResponse::json({{"user", QJsonObject{{"id", chatUser}}},
                                                                {"token", QString(15, u't')},
                                                                {"device_id", "d"}}));
         },
         {502, u"Вход в чат не подтверждён."_s}},
        // Last: the failed direct call makes the portal transport prefer its tunnel from now on.
        {"portal unreachable",
         [&] {
             FakeResponse cut = FakeResponse::json({{"ok", true}, {"token", "t"}});
             // Cutting the reply before its first body byte makes this a transport failure, which
             // is why the expected code is 0 and not an HTTP status.
             cut.truncateAfter = 0;
             portal.server.route(u"/api/messenger/sso"_s, cut);
         },
         {0, linkText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto chatStore = makeStore();
        const std::optional<ChatError> failure = ensure(*chatStore);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, c.failure);
        EXPECT_FALSE(chatStore->authenticated());
        EXPECT_TRUE(saved().token.isEmpty()) << "no token saved";
        // Reset the routes for the next case.
        portal.answerOverview({{"ok", true}, {"user", QJsonObject{{"id", portalUser}, {"name", "Test"}}}});
        chat.linkPortal(portal, chatUser);
    }
}

TEST_F(ChatStoreFixture, AnotherChatUserIsRefusedAndNothingSaved) {
    auto first = makeStore();
    ASSERT_EQ(ensure(*first), std::nullopt);
    const ChatDeviceState before = saved();
    // The saved token is still valid here, so the store goes straight to /api/me, and there one
    // scripted reply names user 7 in place of the saved chat user. Keeping the state untouched
    // lets the right account sign in later with its old keys.
    chat.scriptOnce(u"/api/me"_s, FakeResponse::json({{"user", QJsonObject{{"id", 7}}}}));
    auto later = makeStore();
    EXPECT_EQ(ensure(*later),
              (ChatError{409, u"К VelmoraHub привязан другой аккаунт чата. Локальные ключи сохранены."_s}));
    EXPECT_FALSE(later->authenticated());
    EXPECT_EQ(saved(), before);
}

// A registration reply with a usable token but no device id must leave nothing behind: the next sign-in
// registers again instead of signing in as device "".
TEST_F(ChatStoreFixture, RefusedRegistrationKeepsNeitherTokenNorDevice) {
    // The server is told to accept this token first. If the store kept it from the refused reply,
    // the second sign-in would succeed without registering, and the count of two /api/sso requests
    // below would fail.
    chat.grant(u"accepted-token-without-device"_s, QString(), chatUser);
    chat.scriptOnce(u"/api/sso"_s, FakeResponse::json({{"user", QJsonObject{{"id", chatUser}}},
                                                       {"token", "accepted-token-without-device"},
                                                       {"device_id", ""}}));
    auto chatStore = makeStore();
    EXPECT_EQ(ensure(*chatStore), (ChatError{502, u"Вход в чат не подтверждён."_s}));
    ASSERT_EQ(ensure(*chatStore), std::nullopt);
    EXPECT_EQ(chat.requests(u"/api/sso"_s).size(), 2);
    EXPECT_FALSE(saved().device.isEmpty());
    // Two requests went out, but the scripted reply did not pass through the server's own
    // registration, so one is counted.
    EXPECT_EQ(chat.registrations(), 1);
}

// Walks one identity through time with a new store at each step. Both limits are exclusive: a
// prekey of exactly 7 days is still current and one of exactly 21 days is still kept, while one
// second more renews the first and drops the second.
TEST_F(ChatStoreFixture, PrekeysRenewAfterSevenDaysAndGoAfterTwentyOne) {
    const QDateTime start = clock.now();
    // The seconds count from the fixed start and do not add up over calls, so the argument is also
    // the age of the first prekey.
    const auto signInAt = [&](qint64 seconds) {
        clock.set(start.addSecs(seconds));
        auto chatStore = makeStore();
        EXPECT_EQ(ensure(*chatStore), std::nullopt);
        return saved();
    };
    const qint64 day = 86400;
    const ChatDeviceState first = signInAt(0);
    const QString firstId = QString::number(first.current);

    chat.http.clearLog();
    EXPECT_EQ(signInAt(7 * day).current, first.current) << "exactly 7 days: kept";
    // The one request is the GET that asks which prekey the server holds; an upload would go to
    // the same path and make it two.
    EXPECT_TRUE(chat.requests(u"/api/prekey"_s).size() == 1) << "no upload";

    const ChatDeviceState renewed = signInAt(7 * day + 1);
    EXPECT_NE(renewed.current, first.current);
    EXPECT_EQ(chat.device(renewed.device)->prekeyId, renewed.current);
    EXPECT_TRUE(renewed.prekeys.value(QString::number(renewed.current)).uploaded);
    EXPECT_TRUE(renewed.prekeys.contains(firstId)) << "an old prekey stays for 21 days";

    // 21 days: the second prekey (14 days less a second) is renewed; the first is exactly 21 days old.
    const ChatDeviceState third = signInAt(21 * day);
    EXPECT_TRUE(third.prekeys.contains(firstId)) << "exactly 21 days: kept";
    // The three are the first prekey, the one made at 7 days and 1 second, and the one made just
    // now at 21 days.
    EXPECT_EQ(third.prekeys.size(), 3);
    // At 1814401 seconds the first prekey is past its 1814400 and goes. The current one is 1
    // second old, so this sign-in removes a prekey without making another.
    const ChatDeviceState pruned = signInAt(21 * day + 1);
    EXPECT_FALSE(pruned.prekeys.contains(firstId));
    EXPECT_TRUE(pruned.prekeys.contains(QString::number(renewed.current)));
    EXPECT_EQ(pruned.current, third.current);
    EXPECT_EQ(pruned.prekeys.size(), 2);
}

TEST_F(ChatStoreFixture, PrekeyUploadsAgainWhenTheServerHoldsAnother) {
    auto first = makeStore();
    ASSERT_EQ(ensure(*first), std::nullopt);
    // The server claims a prekey id that is not the store's current one. The local copy is marked
    // as uploaded, so the upload below shows that the server's answer outweighs that mark.
    chat.scriptOnce(u"/api/prekey"_s, FakeResponse::json({{"id", 3}}));
    chat.http.clearLog();
    auto later = makeStore();
    ASSERT_EQ(ensure(*later), std::nullopt);
    EXPECT_EQ(chatLog(), (QStringList{u"GET /api/me"_s, u"GET /api/prekey"_s, u"POST /api/prekey"_s}));
}

TEST_F(ChatStoreFixture, ConcurrentCallersShareOneSignIn) {
    auto chatStore = makeStore();
    // QCoro tasks start running when they are created, so both calls are under way before either
    // is waited for.
    auto a = outcomeOf(chatStore->ensure());
    auto b = outcomeOf(chatStore->ensure());
    EXPECT_TRUE(std::holds_alternative<Done>(QCoro::waitFor(std::move(a))));
    EXPECT_TRUE(std::holds_alternative<Done>(QCoro::waitFor(std::move(b))));
    EXPECT_EQ(chat.registrations(), 1);
    EXPECT_EQ(portal.server.requests(FakePortal::overviewPath).size(), 1);

    // Both see a failure too.
    model.isAuthenticated.set(true);
    auto other = makeStore();
    portal.server.route(u"/api/messenger/sso"_s, FakeResponse::json({{"ok", false}}, 403));
    // Without this the saved token would still be accepted and the store would not need the
    // one-time token that the portal now refuses.
    chat.expire(saved().token);
    auto c = outcomeOf(other->ensure());
    auto d = outcomeOf(other->ensure());
    EXPECT_EQ(QCoro::waitFor(std::move(c)), (std::variant<Done, ChatError>(ChatError{403, linkText})));
    EXPECT_EQ(QCoro::waitFor(std::move(d)), (std::variant<Done, ChatError>(ChatError{403, linkText})));
}

TEST_F(ChatStoreFixture, StoreReleasedDuringSignIn) {
    auto chatStore = makeStore();
    FakeResponse slow = FakeResponse::json({{"ok", true}, {"user", QJsonObject{{"id", portalUser}}}});
    // The delay keeps the overview reply on its way long enough to release the store between
    // request and reply.
    slow.headerDelay = std::chrono::milliseconds(200);
    portal.server.route(FakePortal::overviewPath, slow);
    auto running = outcomeOf(chatStore->ensure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.server.requests().isEmpty(); }));
    chatStore.reset();
    EXPECT_EQ(QCoro::waitFor(std::move(running)),
              (std::variant<Done, ChatError>(
                  ChatError{401, u"Аккаунт изменился. Откройте VelmoraChat заново."_s})));
    // The store went away at the first portal reply, before the step that opens the vault, so
    // neither the chat server nor the keyring may have been asked.
    EXPECT_TRUE(chat.http.requests().isEmpty());
    EXPECT_TRUE(secrets.calls().isEmpty());
}

// Two machines of one chat user: a message sealed by one for the other's registered keys opens with the
// other's own device state.
TEST_F(ChatStoreFixture, TwoDevicesExchangeAnEnvelope) {
    MemorySecretStore otherSecrets;
    QTemporaryDir otherRoot;
    auto mine = makeStore();
    // Its own keyring and folder make this store a second machine, while the shared model keeps it
    // on the same portal account.
    auto theirs = std::make_unique<NativeChatStore>(model, chatServices(otherSecrets, otherRoot.path()));
    ASSERT_EQ(ensure(*mine), std::nullopt);
    ASSERT_EQ(ensure(*theirs), std::nullopt);
    const ChatDeviceState me = saved();
    ChatVault otherVault(otherSecrets, otherRoot.path());
    const ChatDeviceState them = QCoro::waitFor(otherVault.load(QString::number(portalUser)));
    ASSERT_NE(me.device, them.device);

    // The recipient is built from what the server has on record, not from the other store's state,
    // so the test also covers that the registered public keys belong to the saved private ones.
    const FakeChatServer::Device registered = *chat.device(them.device);
    const NativeChatCrypto::Device recipient{registered.id, registered.pub, registered.prekeyId,
                                             registered.prekeyPub};
    const NativeChatCrypto::Envelope envelope =
        NativeChatCrypto::seal("привет", ChatKey::fromDer(me.identity), me.device, {recipient});
    ASSERT_TRUE(envelope.keys.value(them.device).startsWith(u"3."_s));
    // Finds the private prekey for the id named in the envelope. An unknown id gives nothing, as
    // it would for a prekey already pruned.
    const auto prekeys = [&](const QString& id) -> std::optional<ChatKey> {
        if (!them.prekeys.contains(id))
            return std::nullopt;
        return ChatKey::fromDer(them.prekeys.value(id).der);
    };
    EXPECT_EQ(NativeChatCrypto::open(envelope.iv, envelope.ct, envelope.keys.value(them.device), me.device,
                                     chat.device(me.device)->pub, ChatKey::fromDer(them.identity),
                                     them.device, prekeys),
              std::optional<QByteArray>(QByteArray("привет")));
}

// A keyring still locked at the first sign-in: the next sign-in reads the vault again and keeps the
// identity it holds, never making a new one.
TEST_F(ChatStoreFixture, FailedVaultLoadIsReadAgainByTheNextSignIn) {
    auto first = makeStore();
    ASSERT_EQ(ensure(*first), std::nullopt);
    const ChatDeviceState before = saved();
    chat.http.clearLog();

    auto chatStore = makeStore();
    // Scripted after the first store has signed in, so the failure meets an account that already
    // has an identity to lose.
    secrets.scriptFind(SecretStore::Status::Failed);
    EXPECT_EQ(ensure(*chatStore),
              (ChatError{0, u"Не удалось открыть ключи чата в хранилище ключей. Данные сохранены."_s}));
    // The vault is read before the chat server is asked, so a failed read must end the sign-in
    // with no registration under a new key.
    EXPECT_TRUE(chat.http.requests().isEmpty());
    // The same store is used again: a failed load must not be remembered as an empty state.
    ASSERT_EQ(ensure(*chatStore), std::nullopt);
    EXPECT_EQ(saved().identity, before.identity);
    EXPECT_EQ(chat.registrations(), 1);
}

// The feature cache may release a store while its device state is being saved; the sign-in must end
// there without touching the released store.
TEST_F(ChatStoreFixture, StoreReleasedWhileItSaves) {
    auto chatStore = makeStore();
    secrets.hold(true);
    auto running = outcomeOf(chatStore->ensure());
    // Waiting for a keyring call makes sure that the store is released in the middle of its vault
    // work and not before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !secrets.calls().isEmpty(); }));
    chatStore.reset();
    secrets.hold(false);
    secrets.release();
    EXPECT_EQ(QCoro::waitFor(std::move(running)),
              (std::variant<Done, ChatError>(
                  ChatError{401, u"Аккаунт изменился. Откройте VelmoraChat заново."_s})));
    EXPECT_TRUE(chat.http.requests().isEmpty());
}

// Released while any request of the first sign-in is on its way: the sign-in ends at that reply, asks
// nothing more and saves nothing more.
TEST_F(ChatStoreFixture, StoreReleasedAtEachRequestOfTheSignIn) {
    struct Row {
        const char* path;
        int nth; // the how-manieth request on the path is held
    };
    // On /api/prekey the first request is the GET and the second the upload, so the four rows
    // follow the order of a first sign-in.
    for (const Row row :
         {Row{"/api/sso", 1}, Row{"/api/me", 1}, Row{"/api/prekey", 1}, Row{"/api/prekey", 2}}) {
        SCOPED_TRACE(std::string(row.path) + " #" + std::to_string(row.nth));
        // A fresh folder and keyring for each row make it a first sign-in again; with a saved
        // token the store would skip /api/sso and the hold would wait in vain.
        QTemporaryDir root;
        MemorySecretStore rowSecrets;
        auto chatStore = std::make_unique<NativeChatStore>(model, chatServices(rowSecrets, root.path()));
        chat.http.clearLog();
        const QString path = QString::fromLatin1(row.path);
        chat.http.hold(path);
        auto running = outcomeOf(chatStore->ensure());
        for (int n = 1; n < row.nth; ++n) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return chat.http.held(path) == 1; }));
            // Released and held again on one turn: the store sees the reply only after both.
            chat.http.release(path);
            chat.http.hold(path);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return chat.http.held(path) == 1; }));
        // Both counts are taken while the reply is held, when the store can do nothing further, so
        // any later growth comes from work done after the release.
        const qsizetype asked = chat.http.requests().size();
        const qsizetype saves = rowSecrets.calls().size();
        chatStore.reset();
        chat.http.release(path);
        EXPECT_EQ(QCoro::waitFor(std::move(running)),
                  (std::variant<Done, ChatError>(
                      ChatError{401, u"Аккаунт изменился. Откройте VelmoraChat заново."_s})));
        EXPECT_EQ(chat.http.requests().size(), asked);
        EXPECT_EQ(rowSecrets.calls().size(), saves);
    }
}
