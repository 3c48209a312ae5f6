// A name on the session bus is seen while some program holds it.
#include "SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <gtest/gtest.h>

TEST(SessionBus, SeesANameOnlyWhileHeld) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "needs a session bus: run under dbus-run-session";
    const QString name = QStringLiteral("ru.velmoravpn.cloud");
    EXPECT_FALSE(sessionBusHasName(name));
    ASSERT_TRUE(bus.registerService(name));
    EXPECT_TRUE(sessionBusHasName(name));
    ASSERT_TRUE(bus.unregisterService(name));
    EXPECT_FALSE(sessionBusHasName(name));
}
