/*
 * Drives the local notifications about subscription ends, chat messages, calls and new versions
 * against fakes, so time, permission and clicks are under the test's control. Subscriptions go in
 * through update, chat events through postChat and versions through UpdateNoticeDelegate, and the
 * results are read from the notification centre's added and removed lists. What has already been
 * announced is kept in the defaults store, which is why a second ExpiryNotice over the same store
 * stays silent. Clicks travel the other way, from the centre's signal to the URL opener, the
 * activation callback or the vvpnOpenChat signal.
 */
#include "ExpiryNotice.h"

#include "FakeClock.h"
#include "FakeNotificationCenter.h"
#include "FakeScheduler.h"
#include "FakeUrlOpener.h"
#include "MemoryUserDefaults.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ExpiryNoticeTest : public ::testing::Test {
protected:
    qint64 now() const { return clock.now().toSecsSinceEpoch(); }
    // Entries have the form "id:end", with the end exactly as it was received; a missing list
    // reads as empty.
    QStringList sentKeys() const {
        return defaults.stringListValue(NoticeKeys::expirySent).value_or(QStringList());
    }

    FakeNotificationCenter center;
    MemoryUserDefaults defaults;
    FakeClock clock;
    // The scheduler runs on its own clock, so moving `clock` fires no timer and a test of timed
    // work has to advance both.
    FakeClock timersClock;
    FakeScheduler timers{timersClock};
    int activations = 0;
    FakeUrlOpener urls;
    // Declared last, so the fakes it is given are built before it and destroyed after it.
    ExpiryNotice notice{{center, defaults, clock, timers, [this] { ++activations; }, urls}};
};

} // namespace

TEST_F(ExpiryNoticeTest, WarnsOnlyInTheLastThreeDaysWithTheDayCount) {
    struct Case {
        qint64 left;  // seconds until the end
        QString body; // the beginning of the body, or empty for no warning
    };
    // The window is three days, 259200 seconds, with its edge included; one second more gives no
    // warning, nor does an end that is now or past. Days are rounded to the nearest with halves
    // going up, and never below one: 36 h is 1.5 and shows 2, 60 h is 2.5 and shows 3, 3 h is
    // 0.125 and shows 1.
    const Case cases[] = {
        {36 * 3600, u"Осталось 2 дня — до "_s},
        {20 * 3600, u"Осталось 1 день — до "_s},
        {3 * 3600, u"Осталось 1 день — до "_s},
        {60 * 3600, u"Осталось 3 дня — до "_s},
        {259200, u"Осталось 3 дня — до "_s},
        {259201, {}},
        {0, {}},
        {-10, {}},
    };
    qint64 id = 0;
    for (const Case& c : cases) {
        center.added.clear();
        // A new id for each case keeps its "id:end" key apart from those already recorded, so no
        // case is silenced by an earlier one.
        notice.update({{++id, u"Домашняя"_s, now() + c.left}});
        SCOPED_TRACE(c.left);
        if (c.body.isEmpty()) {
            EXPECT_TRUE(center.added.isEmpty());
            continue;
        }
        ASSERT_EQ(center.added.size(), 1);
        const LocalNotification& n = center.added.first();
        EXPECT_EQ(n.identifier, u"expiry-%1:%2"_s.arg(id).arg(now() + c.left));
        EXPECT_EQ(n.title, u"Подписка «Домашняя» скоро закончится");
        EXPECT_TRUE(n.body.startsWith(c.body)) << n.body.toStdString();
        EXPECT_TRUE(n.body.endsWith(u". Нажмите, чтобы продлить в боте.")) << n.body.toStdString();
    }
    // No end at all, or a negative one, is never looked at.
    notice.update({{50, u"x"_s, 0}, {51, u"y"_s, -5}});
    // Had the entry been handled, its key would begin with "50:", so the record shows more than a
    // missing notification would.
    EXPECT_FALSE(sentKeys().join(u',').contains(u"50:"));
}

TEST_F(ExpiryNoticeTest, ShowsTheEndDateInRussian) {
    // The body gives the end in local time, so the zone is fixed for 14:30 to come out the same on
    // every machine.
    qputenv("TZ", "UTC");
    clock.set(QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC));
    // The end is 28.5 hours away, about 1.19 days, which is shown as one day; rounding up would
    // give two.
    notice.update({{1, u"A"_s, QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::UTC).toSecsSinceEpoch()}});
    ASSERT_EQ(center.added.size(), 1);
    EXPECT_EQ(center.added[0].body, u"Осталось 1 день — до 5 марта, 14:30. Нажмите, чтобы продлить в боте.");
}

TEST_F(ExpiryNoticeTest, MillisecondEndsAreTimedInSecondsAndKeyedAsReceived) {
    // Read as seconds this number would lie tens of thousands of years ahead and give no warning,
    // so the one-day text proves the conversion. The identifier keeps the raw milliseconds, so the
    // key matches what the server sends next time.
    const qint64 endMs = (now() + 20 * 3600) * 1000;
    notice.update({{7, u"A"_s, endMs}});
    ASSERT_EQ(center.added.size(), 1);
    EXPECT_EQ(center.added[0].identifier, u"expiry-7:"_s + QString::number(endMs));
    EXPECT_TRUE(center.added[0].body.startsWith(u"Осталось 1 день"));
}

TEST_F(ExpiryNoticeTest, WarnsOncePerEndAlsoAcrossRestartsAndAgainAfterRenewal) {
    const qint64 end = now() + 3600;
    notice.update({{1, u"A"_s, end}});
    notice.update({{1, u"A"_s, end}});
    // A second object over the same store stands for a restart: what it knows of earlier warnings
    // can come from the defaults alone.
    ExpiryNotice restarted{{center, defaults, clock, timers, [] {}, urls}};
    restarted.update({{1, u"A"_s, end}});
    EXPECT_EQ(center.added.size(), 1);

    // A renewal changes the end and with it the key, so the warning is due again; 25 hours remain,
    // which is inside the window. The old key stays beside the new one.
    restarted.update({{1, u"A"_s, end + 86400}});
    EXPECT_EQ(center.added.size(), 2);
    EXPECT_EQ(sentKeys().size(), 2);
}

TEST_F(ExpiryNoticeTest, RefusedWarningIsRecordedAndNotRepeated) {
    center.granted = false;
    notice.update({{1, u"A"_s, now() + 3600}});
    EXPECT_TRUE(center.added.isEmpty());
    // The key is recorded even though permission was refused, so granting it later does not bring
    // the warning back for the same end.
    EXPECT_EQ(sentKeys(), QStringList{u"1:"_s + QString::number(now() + 3600)});
    center.granted = true;
    notice.update({{1, u"A"_s, now() + 3600}});
    EXPECT_TRUE(center.added.isEmpty());
}

TEST_F(ExpiryNoticeTest, HourlyCheckStartsOnceAndCatchesLaterWarnings) {
    // One second outside the window: nothing is due yet, but the repeating check has to be running
    // to catch it later.
    const qint64 end = now() + 259200 + 1;
    notice.update({{1, u"A"_s, end}});
    notice.update({{1, u"A"_s, end}});
    notice.update({{1, u"A"_s, end}});
    EXPECT_EQ(timers.repeatingCount(), 1);
    EXPECT_TRUE(center.added.isEmpty());
    // The clock moves first because the check that fires inside timers.advance reads it. By then
    // 255601 seconds are left, inside the window, and the warning comes without another update
    // call.
    clock.advance(3600);
    timers.advance(1h);
    EXPECT_EQ(center.added.size(), 1);
}

TEST_F(ExpiryNoticeTest, ChatMessagesAndCalls) {
    const QString scope = ExpiryNotice::chatScope(3);
    // A scope is the id of this run, an upper-case UUID, followed by the number given, here "-3".
    EXPECT_EQ(scope, ExpiryNotice::chatRun() + u"-3"_s);
    EXPECT_TRUE(QUuid::fromString(ExpiryNotice::chatRun()).isNull() == false);
    EXPECT_EQ(ExpiryNotice::chatRun(), ExpiryNotice::chatRun().toUpper());

    notice.postChat(u"message"_s, QString(100, u'т'), QString(1000, u'б'), 5, false, scope);
    // Identifiers of messages in one chat differ by their time alone, so the second message needs
    // a later moment to get its own.
    clock.advance(1);
    notice.postChat(u"anything"_s, u"Оля"_s, u"привет"_s, 5, false, scope);
    ASSERT_EQ(center.added.size(), 2);
    const LocalNotification& first = center.added[0];
    EXPECT_EQ(first.title.size(), 80);
    EXPECT_EQ(first.body.size(), 300);
    EXPECT_EQ(first.threadIdentifier, u"chat-"_s + scope + u"-5"_s);
    EXPECT_EQ(center.added[1].threadIdentifier, first.threadIdentifier);
    EXPECT_NE(center.added[1].identifier, first.identifier);
    EXPECT_TRUE(first.identifier.startsWith(u"chat-"_s + scope + u"-5-"_s));
    // The last part of the identifier is the posting time in seconds with a fraction. The clock
    // has moved on by one second since the first message, hence the step back.
    EXPECT_EQ(first.identifier.mid(first.identifier.lastIndexOf(u'-') + 1).toDouble(),
              double(clock.now().addSecs(-1).toMSecsSinceEpoch()) / 1000);
    EXPECT_EQ(first.userInfo, (QVariantMap{{u"chat"_s, qint64(5)}, {u"scope"_s, scope}}));
    EXPECT_FALSE(first.timeSensitive);

    // The flag after the chat number picks the video text, and the body passed in is not used for
    // calls.
    notice.postChat(u"call"_s, u"Оля"_s, u"ignored"_s, 5, true, scope);
    notice.postChat(u"call"_s, u"Оля"_s, {}, 6, false, scope);
    ASSERT_EQ(center.added.size(), 4);
    EXPECT_EQ(center.added[2].body, u"🎥 Входящий видеозвонок");
    EXPECT_EQ(center.added[3].body, u"📞 Входящий звонок");
    EXPECT_TRUE(center.added[3].timeSensitive);
    EXPECT_EQ(center.added[3].identifier, u"chat-"_s + scope + u"-call"_s);
    // Both calls share one identifier, so the second replaces the first on screen although `added`
    // lists both posts.
    EXPECT_EQ(center.deliveredIdentifiers().count(u"chat-"_s + scope + u"-call"_s), 1);

    notice.postChat(u"callend"_s, {}, {}, 6, false, scope);
    notice.postChat(u"callend"_s, {}, {}, 0, false);
    // Ending a call withdraws the notification by that shared identifier; without a scope it is
    // just "chat-call".
    EXPECT_EQ(center.removed, (QStringList{u"chat-"_s + scope + u"-call"_s, u"chat-call"_s}));
    EXPECT_EQ(center.added.size(), 4) << "an ended call posts nothing";
    // Two messages and two calls each asked for permission; the two ended calls did not.
    EXPECT_EQ(center.authorizationRequests, 4);
}

TEST_F(ExpiryNoticeTest, StaleCallerPostsNothingAfterAuthorization) {
    center.holdAnswers = true;
    bool current = true;
    notice.postChat(u"message"_s, u"a"_s, u"b"_s, 1, false, u"s"_s, [&] { return current; });
    // The caller goes stale while the permission answer is held back, so the predicate has to be
    // asked after the answer, not just when postChat is called.
    current = false;
    center.releaseAnswers();
    EXPECT_TRUE(center.added.isEmpty());
}

TEST_F(ExpiryNoticeTest, AnnouncesEachVersionOnce) {
    UpdateNoticeDelegate updates(defaults, notice);
    center.granted = false;
    updates.updateFound(u"1.3.0"_s);
    center.granted = true;
    updates.updateFound(u"1.3.0"_s);
    EXPECT_TRUE(center.added.isEmpty()) << "a refused version is not asked for again";
    updates.updateFound(u"1.4.0"_s);
    updates.updateFound(u"1.4.0"_s);
    ASSERT_EQ(center.added.size(), 1);
    EXPECT_EQ(center.added[0].identifier, u"update-1.4.0");
    EXPECT_EQ(center.added[0].title, u"Доступна новая версия VelmoraHub 1.4.0");
    EXPECT_EQ(center.added[0].body, u"Нажмите, чтобы открыть приложение и обновить его.");
    // The store holds a single version, the latest one handled, and not a list as for subscription
    // ends.
    EXPECT_EQ(defaults.stringValue(NoticeKeys::updateNotified), u"1.4.0"_s);
}

TEST_F(ExpiryNoticeTest, ClicksOpenTheBotTheApplicationOrTheChat) {
    QSignalSpy openChat(&notice, &ExpiryNotice::vvpnOpenChat);
    // The beginning of the identifier decides what a click does. The renewal link is opened at
    // once, before the event loop runs.
    emit center.clicked(u"expiry-1:5"_s, {});
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(u"https://t.me/VelmoraVPNBot?start=renew"_s)});

    emit center.clicked(u"update-1.4.0"_s, {});
    emit center.clicked(u"chat-S-7-1.5"_s, {{u"chat"_s, qint64(7)}, {u"scope"_s, u"S"_s}});
    // The chat number arrives as text here and there is no scope, so the signal carries 0 and an
    // empty string instead of 7.
    emit center.clicked(u"chat-call"_s, {{u"chat"_s, u"7"_s}});
    emit center.clicked(u"other-1"_s, {{u"chat"_s, 1}});
    EXPECT_EQ(activations, 0) << "the work runs after the click handler returns";
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // The update and the two chat clicks activate the application; the renewal click and the
    // unknown "other-" identifier do not, even though the latter carries a chat number.
    EXPECT_EQ(activations, 3);
    ASSERT_EQ(openChat.size(), 2);
    EXPECT_EQ(openChat[0][0].toMap(), (QVariantMap{{u"chat"_s, qint64(7)}, {u"scope"_s, u"S"_s}}));
    EXPECT_EQ(openChat[1][0].toMap(), (QVariantMap{{u"chat"_s, qint64(0)}, {u"scope"_s, QString()}}));
}
