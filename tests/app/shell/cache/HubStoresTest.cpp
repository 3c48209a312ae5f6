// The cache with the application's stores over the real model: the window's cloud tab holds the real
// cloud store of the current account, the AI tab the real hub, and a sign-out deletes what the old
// stores downloaded.
#include "FakeAI.h"
#include "FakeCloudBrowser.h"
#include "FakeFileChooser.h"
#include "HubStoreFactory.h"
#include "LoggedStores.h"
#include "ModelHarness.h"
#include "NativeAIHubState.h"
#include "NativeFeatureCache.h"

#include <QDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class HubStoresTest : public ::testing::Test, public ModelHarness {
protected:
    HubStoresTest() {
        store(sessionCookie("cloud-session"));
        cache.prepare(model);
        QObject::connect(&model, &ObservableModel::changed, &cache, [this] { cache.prepare(model); });
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
    }
    NativeCloudStore* cloudStore() const { return qobject_cast<NativeCloudStore*>(cache.cloud()); }

    FakeCloud cloud{portal.server};
    FakeCloudBrowser browser{cloud};
    FakeFileChooser files;
    QTemporaryDir previews;
    Journal journal;
    LoggedNotifications notifications{journal};
    HubStoreFactory stores{CloudStoreServices{noTunnel.tunnel, cookies, clock, seams.urls, seams.pasteboard,
                                              seams.dialogs, files, previews.filePath(u"previews"_s)}};
    FakeClock cacheClock;
    FakeScheduler cacheTimers{cacheClock};
    NativeFeatureCache cache{{stores, notifications, cacheTimers}};
};

TEST_F(HubStoresTest, TheCloudTabHoldsTheRealStoreAndSignOutRemovesItsPreviews) {
    ASSERT_TRUE(cloudStore());
    model.isAuthenticated.set(true);
    cloud.putFile(u"a.txt"_s, "body");
    NativeCloudStore* signedIn = cloudStore();
    ASSERT_EQ(signedIn->generation(), model.nativeAccountGeneration());
    QCoro::waitFor(signedIn->open(NativeCloudStore::Item{u"0"_s, u"a.txt"_s, u"a.txt"_s, false, {}}));
    ASSERT_TRUE(signedIn->preview()) << signedIn->note().toStdString();
    const QString file = signedIn->preview()->file;
    ASSERT_TRUE(QFileInfo::exists(file));

    model.logout();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cache.ownerGeneration() == model.nativeAccountGeneration(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QDir(previews.filePath(u"previews"_s)).isEmpty());
    ASSERT_TRUE(cloudStore());
    EXPECT_EQ(cloudStore()->generation(), model.nativeAccountGeneration());
}

} // namespace
