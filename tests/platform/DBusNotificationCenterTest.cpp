// The notification centre on a real session bus (run under dbus-run-session) against a notification
// service of our own.
#include "DBusNotificationCenter.h"

#include "ExpiryNotice.h"
#include "FakeClock.h"
#include "FakeNotificationCenter.h"
#include "FakeNotificationService.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "MemoryUserDefaults.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own center and
// nothing delivered. Without a session bus the tests are skipped, not failed.
class DBusNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus: run under dbus-run-session";
    }
    // The answer comes through a callback, so the event loop has to run until it arrives. The
    // optional keeps "not answered yet" apart from a refusal, and a timeout fails the test and
    // counts as refused.
    bool authorized() {
        std::optional<bool> granted;
        center.requestAuthorization([&](bool answer) { granted = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return granted.has_value(); }));
        return granted.value_or(false);
    }
    LocalNotification notification(const QString& id, const QString& body = u"текст"_s) {
        LocalNotification n;
        n.identifier = id;
        n.title = u"Заголовок"_s;
        n.body = body;
        n.userInfo = {{u"chat"_s, qint64(7)}, {u"scope"_s, u"S"_s}};
        return n;
    }

    DBusNotificationCenter center;
};

} // namespace

// With no notification service created, the request must still be answered, with false.
TEST_F(DBusNotificationCenterTest, NoServiceNoPermission) {
    EXPECT_FALSE(authorized());
}

TEST_F(DBusNotificationCenterTest, WithoutAServiceTheFallbackTakesOver) {
    FakeNotificationCenter tray;
    // The tray is declared first, so it outlives the center that holds a pointer to it.
    DBusNotificationCenter withFallback(QDBusConnection::sessionBus(), &tray);
    std::optional<bool> granted;
    withFallback.requestAuthorization([&](bool answer) { granted = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    EXPECT_EQ(tray.authorizationRequests, 1);

    // Once the fallback has granted permission, add goes to the tray, its identifiers are reported
    // as delivered, and a click there comes out as this center's own clicked signal.
    QSignalSpy clicked(&withFallback, &NotificationCenter::clicked);
    withFallback.add(notification(u"update-2.0"_s));
    ASSERT_EQ(tray.added.size(), 1);
    EXPECT_EQ(withFallback.deliveredIdentifiers(), QStringList{u"update-2.0"_s});
    tray.click(u"update-2.0"_s);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), u"update-2.0");
}

TEST_F(DBusNotificationCenterTest, PostsReplacesClicksAndForgets) {
    // The announced capabilities shape what is sent: body-markup makes the center escape the body,
    // so that <b> reaches the service as &lt;b&gt;.
    FakeNotificationService service({u"actions"_s, u"body-markup"_s});
    ASSERT_TRUE(service.registered());
    ASSERT_TRUE(authorized());

    center.add(notification(u"chat-S-7-1.5"_s, u"<b>hi</b> & bye"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 1; }));
    const auto first = service.shown[0];
    EXPECT_EQ(first.summary, u"Заголовок");
    EXPECT_EQ(first.body, u"&lt;b&gt;hi&lt;/b&gt; &amp; bye")
        << "a service that reads markup gets plain text";
    EXPECT_EQ(first.actions.value(0), u"default");
    // In the notification protocol, replaces 0 asks for a new notification; any other value names
    // the one to replace.
    EXPECT_EQ(first.replaces, 0u);

    // The same identifier replaces the notification on screen.
    LocalNotification call = notification(u"chat-S-call"_s);
    // A time-sensitive notification is sent with urgency 2, the critical level of the protocol.
    call.timeSensitive = true;
    center.add(call);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 2; }));
    center.add(call);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 3; }));
    // The third message carries the id the service gave to the second. The registry therefore
    // holds two identifiers after three calls to add: the chat and the call.
    EXPECT_EQ(service.shown[2].replaces, service.shown[1].id);
    EXPECT_EQ(service.shown[1].hints.value(u"urgency"_s).toUInt(), 2u);
    EXPECT_EQ(center.deliveredIdentifiers().size(), 2);

    QSignalSpy clicked(&center, &NotificationCenter::clicked);
    service.click(first.id);
    service.click(999); // someone else's
    ASSERT_TRUE(clicked.wait());
    // Time for a wrong signal from the unknown id 999 to arrive; without this wait the count of
    // one could be taken too early.
    QTest::qWait(50);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toString(), u"chat-S-7-1.5");
    // The userInfo given to add comes back with the click, so the receiver can tell which chat to
    // open.
    EXPECT_EQ(clicked[0][1].toMap(), (QVariantMap{{u"chat"_s, qint64(7)}, {u"scope"_s, u"S"_s}}));

    // Removed by us, closed by the user: both leave the registry.
    center.removeDelivered({u"chat-S-call"_s});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.closed.size() == 1; }));
    EXPECT_EQ(service.closed[0], service.shown[1].id);
    service.closeByUser(first.id);
    // The call was removed above, so the chat notification is the last one, and its closing signal
    // from the service must empty the registry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return center.deliveredIdentifiers().isEmpty(); }));
}

// Follows a click along the whole chain: the service reports its id, the center maps it to the
// identifier and userInfo, and ExpiryNotice activates the app and emits vvpnOpenChat with chat and
// scope.
TEST_F(DBusNotificationCenterTest, ClickOnAChatNotificationOpensTheChat) {
    FakeNotificationService service;
    ASSERT_TRUE(service.registered());
    MemoryUserDefaults defaults;
    FakeClock clock;
    // The scheduler runs on a clock of its own, apart from the one ExpiryNotice reads.
    FakeClock timersClock;
    FakeScheduler timers{timersClock};
    int activations = 0;
    FakeUrlOpener urls;
    ExpiryNotice notice({center, defaults, clock, timers, [&] { ++activations; }, urls});
    QSignalSpy openChat(&notice, &ExpiryNotice::vvpnOpenChat);

    const QString scope = ExpiryNotice::chatScope(2);
    notice.postChat(u"message"_s, u"Оля"_s, u"привет"_s, 12, false, scope);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.shown.size() == 1; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !center.deliveredIdentifiers().isEmpty(); }));
    // The identifier is built from the scope and the chat number, here 12, with a further part
    // after them, so only its start is compared.
    EXPECT_TRUE(center.deliveredIdentifiers()[0].startsWith(u"chat-"_s + scope + u"-12-"_s));
    QTest::qWait(50); // the service's id arrives with the reply

    service.click(service.shown[0].id);
    ASSERT_TRUE(openChat.wait());
    EXPECT_EQ(openChat[0][0].toMap(), (QVariantMap{{u"chat"_s, qint64(12)}, {u"scope"_s, scope}}));
    EXPECT_EQ(activations, 1);
}
