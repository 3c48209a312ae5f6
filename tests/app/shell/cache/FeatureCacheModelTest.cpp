// The feature cache over the real model, prepared as the main window prepares it: on every redraw.
#include "LoggedStores.h"
#include "ModelHarness.h"
#include "NativeFeatureCache.h"

#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class FeatureCacheModelTest : public ::testing::Test, public ModelHarness {
protected:
    FeatureCacheModelTest() {
        cache.prepare(model);
        QObject::connect(&model, &ObservableModel::changed, &cache, [this] { cache.prepare(model); });
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
    }

    // The checks of the sign-in events in `span` of the cache's time from now.
    qsizetype checksWithin(std::chrono::milliseconds span) {
        const qsizetype before = journal.checks();
        cacheTimers.advance(span);
        QCoreApplication::processEvents();
        return journal.checks() - before;
    }

    Journal journal;
    LoggedStoreFactory stores{journal};
    LoggedNotifications notifications{journal};
    FakeClock cacheClock;
    FakeScheduler cacheTimers{cacheClock};
    NativeFeatureCache cache{{stores, notifications, cacheTimers}};
};

TEST_F(FeatureCacheModelTest, StoredSessionConfirmedAtLaunchPollsUntilSignOut) {
    store(sessionCookie());
    portal.answerOverview();
    journal.take();

    // The refresh confirms the stored session without a new generation.
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAuthenticated() && !model.isLoading(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(journal.take(), QStringList({u"chat1 start"_s, u"account1 check"_s}));
    EXPECT_EQ(checksWithin(60s), 1);

    model.logout();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cache.ownerGeneration() == model.nativeAccountGeneration(); }, 2000));
    QTest::qWait(20);
    EXPECT_FALSE(model.isAuthenticated());
    const QStringList log = journal.take();
    EXPECT_TRUE(log.contains(u"chat1 stop"_s)) << log.join(u", "_s).toStdString();
    EXPECT_EQ(log.filter(u" start"_s), QStringList());
    EXPECT_EQ(checksWithin(10min), 0);
}

} // namespace
