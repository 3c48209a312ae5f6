// The cache with the application's stores over the real model: the window's cloud tab holds the real
// cloud store of the current account, the AI tab the real hub, and a sign-out deletes what the old
// stores downloaded.
#include "FakeAI.h"
#include "FakeChatServer.h"
#include "FakeCloudBrowser.h"
#include "FakeFileChooser.h"
#include "FakeLiveSocket.h"
#include "HubStoreFactory.h"
#include "LoggedStores.h"
#include "MemorySecretStore.h"
#include "ModelHarness.h"
#include "NativeAIHubState.h"
#include "NativeChatStore.h"
#include "NativeFeatureCache.h"

#include <QDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Puts the application's store factory behind the cache and lets the model's changes drive it. The
// factory, the notifications and the timers are declared before the cache that refers to them, so
// they are destroyed after it; keep that order.
class HubStoresTest : public ::testing::Test, public ModelHarness {
protected:
    // The session cookie is stored before the first prepare. That first call is made by hand
    // because the connection only reacts to later changes, and the tests expect a store from the
    // start.
    HubStoresTest() {
        store(sessionCookie("cloud-session"));
        cache.prepare(model);
        QObject::connect(&model, &ObservableModel::changed, &cache, [this] { cache.prepare(model); });
    }
    // Waits for the worker threads first and then processes events, so that results they posted
    // are delivered while the fixture's members still exist.
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
    }
    // Null if the cache holds no cloud store or one of another type, so asserting on it also
    // checks that the store is the real one.
    NativeCloudStore* cloudStore() const { return qobject_cast<NativeCloudStore*>(cache.cloud()); }

    FakeCloud cloud{portal.server};
    FakeCloudBrowser browser{cloud};
    FakeFileChooser files;
    QTemporaryDir previews;
    Journal journal;
    LoggedNotifications notifications{journal};
    HubStoreFactory stores{CloudStoreServices{noTunnel.tunnel, cookies, clock, seams.urls, seams.pasteboard,
                                              seams.dialogs, files, previews.filePath(u"previews"_s)}};
    // Separate from the clock handed to the stores. Nothing here advances it, so the cache's own
    // timers stay still during these tests.
    FakeClock cacheClock;
    FakeScheduler cacheTimers{cacheClock};
    NativeFeatureCache cache{{stores, notifications, cacheTimers}};
};

// Opens a file to get a preview on disk, then signs out and looks for what is left of it.
TEST_F(HubStoresTest, TheCloudTabHoldsTheRealStoreAndSignOutRemovesItsPreviews) {
    ASSERT_TRUE(cloudStore());
    // Set directly on the model, so no round trip to the portal is needed to be signed in.
    model.isAuthenticated.set(true);
    cloud.putFile(u"a.txt"_s, "body");
    NativeCloudStore* signedIn = cloudStore();
    ASSERT_EQ(signedIn->generation(), model.nativeAccountGeneration());
    // Runs the event loop until the coroutine has finished, so the preview can be read on the next
    // line.
    QCoro::waitFor(signedIn->open(NativeCloudStore::Item{u"0"_s, u"a.txt"_s, u"a.txt"_s, false, {}}));
    ASSERT_TRUE(signedIn->preview()) << signedIn->note().toStdString();
    // Keeps its own copy of the path, because the store that knows it is replaced by the sign-out.
    const QString file = signedIn->preview()->file;
    ASSERT_TRUE(QFileInfo::exists(file));

    model.logout();
    // The cache has caught up once its generation equals the model's; only then is the old store's
    // cleanup checked.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cache.ownerGeneration() == model.nativeAccountGeneration(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QDir(previews.filePath(u"previews"_s)).isEmpty());
    ASSERT_TRUE(cloudStore());
    EXPECT_EQ(cloudStore()->generation(), model.nativeAccountGeneration());
}

// The chat tab holds the real messenger store: its live connection runs while the account is signed in
// and closes when a sign-out replaces the store.
class HubChatStoreTest : public HubStoresTest {
protected:
    // Reads chatCache, not the base fixture's cache, which goes on following the same model with a
    // factory that was given no chat services.
    NativeChatStore* chatStore() const { return qobject_cast<NativeChatStore*>(chatCache.chat()); }

    FakeChatServer chatServer;
    MemorySecretStore secrets;
    QTemporaryDir vault;
    // Shares each socket with the store that asked for it, so a test can still read what was sent
    // and how it was closed after that store is gone.
    QList<std::shared_ptr<FakeLiveSocket>> sockets;
    HubStoreFactory chatStores{CloudStoreServices{noTunnel.tunnel, cookies, clock, seams.urls,
                                                  seams.pasteboard, seams.dialogs, files,
                                                  previews.filePath(u"previews"_s)},
                               ChatServices{noTunnel.tunnel, seams.siteRoute, secrets, clock, seams.scheduler,
                                            files, seams.dialogs, seams.notices, vault.path(), [this] {
                                                // Called for each new connection; the list therefore
                                                // holds the sockets in the order they were opened.
                                                sockets.append(std::make_shared<FakeLiveSocket>());
                                                return sockets.last();
                                            }}};
    NativeFeatureCache chatCache{{chatStores, notifications, cacheTimers}};
};

// Follows one connection through three states: not running before the sign-in, running after it,
// and closed once the sign-out has put another store in place.
TEST_F(HubChatStoreTest, TheChatTabHoldsTheRealStoreWhoseConnectionFollowsTheAccount) {
    portal.answerOverview({{"ok", true}, {"user", QJsonObject{{"id", 42}, {"name", "Test"}}}});
    chatServer.linkPortal(portal, 501);
    // Prepared while still signed out, so that there is a store whose connection can be seen not
    // to run.
    chatCache.prepare(model);
    QObject::connect(&model, &ObservableModel::changed, &chatCache, [this] { chatCache.prepare(model); });
    ASSERT_TRUE(chatStore());
    EXPECT_FALSE(chatStore()->liveRunning());

    model.isAuthenticated.set(true);
    // Waits for the first message and not just for the socket, since the checks below read what
    // was sent. The emptiness test must come first, as first() needs an element.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !sockets.isEmpty() && !sockets.first()->sent.isEmpty(); }, 5000));
    NativeChatStore* signedIn = chatStore();
    EXPECT_TRUE(signedIn->liveRunning());
    EXPECT_EQ(sockets.first()->sent, QStringList{u"idle"_s});

    model.logout();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return chatCache.ownerGeneration() == model.nativeAccountGeneration(); }, 5000));
    EXPECT_EQ(sockets.first()->closedWith, 1001);
    ASSERT_TRUE(chatStore());
    // The old pointer is only compared here, not followed: its store no longer belongs to the
    // cache.
    EXPECT_NE(chatStore(), signedIn);
    EXPECT_FALSE(chatStore()->liveRunning());
}

} // namespace
