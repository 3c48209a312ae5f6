/*
 * Checks how a network path is written as text, and that a started monitor reports the current
 * path through its callback.
 */
#include "NetworkPathMonitor.h"

#include <QMutex>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The order of the list passed in doesn't matter, and an empty list still leaves the slash.
TEST(NetworkPathMonitor, PathTextNamesTheKindsInAFixedOrder) {
    EXPECT_EQ(NetworkPathMonitor::pathText(true, {u"other"_s, u"wifi"_s}), u"satisfied/wifi+other");
    EXPECT_EQ(NetworkPathMonitor::pathText(true, {u"ethernet"_s}), u"satisfied/ethernet");
    EXPECT_EQ(NetworkPathMonitor::pathText(false, {}), u"unsatisfied/");
    EXPECT_EQ(NetworkPathMonitor::pathText(true, {u"cellular"_s, u"ethernet"_s, u"wifi"_s, u"other"_s}),
              u"satisfied/wifi+ethernet+cellular+other");
}

// Before start() returns, so the helper's start-up, which ends by handing back its pages, includes it.
TEST(NetworkPathMonitor, HandsOverThePathBeforeStartReturns) {
    QMutex lock;
    QStringList seen;
    // The callback captures lock and seen by reference, so both are declared before the monitor
    // and outlive it.
    NetworkPathMonitor monitor([&](const QString& text) {
        QMutexLocker locker(&lock);
        seen << text;
    });
    ASSERT_TRUE(monitor.start());
    // Taken only after start() returns: QMutex is not recursive, so a callback made on this thread
    // inside start() would block forever.
    QMutexLocker locker(&lock);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), NetworkPathMonitor::currentPath());
    EXPECT_TRUE(seen.first().startsWith(u"satisfied/") || seen.first().startsWith(u"unsatisfied/"));
}
