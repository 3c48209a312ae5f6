// The cache's account feature over the real model and the application's factory: the signed-in window holds
// the cabinet store of the current account.
#include "FakeCabinet.h"
#include "FakeFileChooser.h"
#include "HubStoreFactory.h"
#include "ModelHarness.h"
#include "NativeAccountStore.h"
#include "NativeFeatureCache.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class FeatureCacheAccountTest : public ::testing::Test, public ModelHarness {
protected:
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !model.isLoading() && !model.activationBusy() && !model.isLoadingServers(); },
            5000));
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(cabinet.violations(), QStringList());
    }

    NativeAccountStore* cabinetStore() const { return qobject_cast<NativeAccountStore*>(cache.account()); }

    FakeCabinet cabinet{portal};
    FakeFileChooser files;
    QTemporaryDir previews;
    HubStoreFactory stores{CloudStoreServices{noTunnel.tunnel, cookies, clock, seams.urls, seams.pasteboard,
                                              seams.dialogs, files, previews.filePath(u"previews"_s)}};
    FakeClock cacheClock;
    FakeScheduler cacheTimers{cacheClock};
    NativeFeatureCache cache{{stores, seams.notificationCenter, cacheTimers}};
};

TEST_F(FeatureCacheAccountTest, TheSignedInWindowHoldsTheCabinetStoreOfItsAccount) {
    store(sessionCookie());
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAuthenticated() && !model.isLoading(); }, 5000));
    model.nativeAccountSection.set(u"sessions"_s);
    cache.prepare(model);

    NativeAccountStore* first = cabinetStore();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->generation(), model.nativeAccountGeneration());
    EXPECT_EQ(first->section(), u"sessions"_s);
    // The poll of new sign-ins runs against the portal through the real store.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->loginEvents().isEmpty(); }, 5000));
    EXPECT_EQ(first->loginEvents()[0].id, QString(32, u'a'));
    EXPECT_EQ(cabinet.count(FakeCabinet::eventsPath), 1);

    // Another sign-in: a store of the new account replaces it.
    model.raiseAuthGeneration();
    cache.prepare(model);
    ASSERT_TRUE(cabinetStore());
    EXPECT_NE(cabinetStore(), first);
    EXPECT_EQ(cabinetStore()->generation(), model.nativeAccountGeneration());
    EXPECT_TRUE(cabinetStore()->loginEvents().isEmpty());
}

} // namespace
