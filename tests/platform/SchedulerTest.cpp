// Pauses of coroutines through the scheduler, in virtual time.
#include "FakeScheduler.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

// The coroutine keeps references, so the scheduler and the flag must outlive the task.
QCoro::Task<> pauseThenMark(Scheduler& scheduler, bool& woke) {
    co_await scheduler.sleep(1200ms);
    woke = true;
}

} // namespace

TEST(SchedulerTest, SleepResumesOnceItsDelayHasPassed) {
    FakeClock clock(QDateTime::currentDateTimeUtc());
    FakeScheduler scheduler(clock);
    bool woke = false;
    // A QCoro task runs at once up to its first suspension, so the delay is already pending on the
    // next line.
    QCoro::Task<> sleeping = pauseThenMark(scheduler, woke);
    EXPECT_EQ(scheduler.pendingDelays(), QList<std::chrono::milliseconds>{1200ms});
    // One millisecond short of the 1200 ms delay.
    scheduler.advance(1199ms);
    EXPECT_FALSE(woke);
    scheduler.advance(1ms);
    EXPECT_TRUE(woke);
    EXPECT_TRUE(sleeping.isReady());
    EXPECT_EQ(scheduler.pending(), 0);
}
