// The main window's recurring work: its first appearance, its timers, the settings tick and a click
// on a chat notification.
#include "FrameHooks.h"

#include "ExpiryNotice.h"
#include "FakeScheduler.h"
#include "FrameOverlays.h"
#include "ModelHarness.h"
#include "Settle.h"

#include <QMimeData>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The migration step is handed a continuation and here only stores it, so the test decides when
// the migration ends. Until migrated() runs the log must hold four entries; "refresh" as the fifth
// shows that the account refresh hangs on that continuation and runs once.
TEST(FrameHooks, TheAccountRefreshWaitsForTheSessionMigration) {
    QStringList log;
    std::function<void()> migrated;
    FrameHooks::appear(FrameHooks::Appearance{
        [&] { log << u"prepare"_s; },
        [&] { log << u"cloud"_s; },
        [&] { log << u"settings"_s; },
        [&](std::function<void()> done) {
            log << u"migrate"_s;
            migrated = std::move(done);
        },
        [&] { log << u"refresh"_s; },
    });
    EXPECT_EQ(log, (QStringList{u"prepare"_s, u"cloud"_s, u"settings"_s, u"migrate"_s}));
    // Calling an empty std::function throws, so the test stops here if no continuation was handed
    // over.
    ASSERT_TRUE(migrated);
    migrated();
    EXPECT_EQ(log.last(), u"refresh"_s);
    EXPECT_EQ(log.size(), 5);
}

TEST(FrameHooks, TimersFireOneFullIntervalApartAndStopWithTheirOwner) {
    FakeClock clock(QDateTime::currentDateTimeUtc());
    FakeScheduler scheduler(clock);
    auto owner = std::make_unique<QObject>();
    int diagnostics = 0, settings = 0;
    FrameHooks::startTimers(
        scheduler, owner.get(), [&] { ++diagnostics; }, [&] { ++settings; });
    scheduler.advance(0ms);
    EXPECT_EQ(diagnostics + settings, 0) << "nothing at appearance";
    // One second short of the interval. The first diagnostics run falls at 600 s, so the count is
    // 0 here and 1 after the next second.
    scheduler.advance(599s);
    EXPECT_EQ(diagnostics, 0);
    scheduler.advance(1s);
    EXPECT_EQ(diagnostics, 1);
    // This makes 1800 s in total. Diagnostics at 600, 1200 and 1800 s give 3, so a single long
    // advance must deliver both runs that fall inside it.
    scheduler.advance(1200s);
    EXPECT_EQ(diagnostics, 3);
    EXPECT_EQ(settings, 1);
    // Destroying the owner is the only stop signal the timers get. Had they gone on, the next hour
    // would add six diagnostics runs.
    owner.reset();
    scheduler.advance(3600s);
    EXPECT_EQ(diagnostics, 3);
    EXPECT_EQ(settings, 1);
}

TEST(FrameHooks, TheSettingsTickRefreshesTheAccountOnlyWhileSignedIn) {
    ModelHarness h;
    FrameHooks::settingsTick(h.model);
    EXPECT_FALSE(h.model.isLoading());
    h.model.isAuthenticated.set(true);
    // The portal's answer has to be in place before the signed-in tick, because that tick starts a
    // request.
    h.portal.answerOverview();
    FrameHooks::settingsTick(h.model);
    EXPECT_TRUE(h.model.isLoading());
    EXPECT_TRUE(settle(h.model));
}

TEST(FrameHooks, AChatNotificationOpensOnlyTheCurrentAccountsChat) {
    const qint64 generation = 3;
    const QString current = ExpiryNotice::chatScope(generation);
    // It ends in the same number, 3, as the current generation. The whole scope has to match, not
    // just its last part.
    const QString earlierRun = u"00000000-0000-0000-0000-000000000000-3"_s;
    using Open = FrameHooks::OpenChat;
    // A matching scope opens the chat tab with or without a usable chat number: 42 counts as int
    // or qint64, while the text "42" gives no number. A scope that differs, is empty or is missing
    // gives the default Open{}, even though the chat number beside it is good.
    struct Case {
        const char* what;
        QVariantMap info;
        Open expected;
    };
    const Case cases[] = {
        {"current scope, chat 42", {{u"scope"_s, current}, {u"chat"_s, qint64(42)}}, Open{true, 42}},
        {"current scope, chat as int", {{u"scope"_s, current}, {u"chat"_s, 42}}, Open{true, 42}},
        {"current scope, no chat", {{u"scope"_s, current}}, Open{true, std::nullopt}},
        {"current scope, chat not a number",
         {{u"scope"_s, current}, {u"chat"_s, u"42"_s}},
         Open{true, std::nullopt}},
        {"earlier generation",
         {{u"scope"_s, ExpiryNotice::chatScope(generation - 1)}, {u"chat"_s, qint64(42)}},
         Open{}},
        {"earlier run", {{u"scope"_s, earlierRun}, {u"chat"_s, qint64(42)}}, Open{}},
        {"no scope", {{u"chat"_s, qint64(42)}}, Open{}},
        {"empty scope", {{u"scope"_s, QString()}, {u"chat"_s, qint64(42)}}, Open{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrameHooks::openChat(c.info, current), c.expected);
    }
}

TEST(FrameHooks, ADropUploadsOnlyItsLocalFilesInOrder) {
    QMimeData three;
    // The web address stands between the local files to show that it is dropped without disturbing
    // the rest. "b.txt" stays ahead of "a folder", so the order is that of the drop and not
    // alphabetical.
    three.setUrls({QUrl::fromLocalFile(u"/home/u/b.txt"_s), QUrl(u"https://example.invalid/x"_s),
                   QUrl::fromLocalFile(u"/home/u/a folder"_s)});
    EXPECT_EQ(droppedFiles(three), (QList<QUrl>{QUrl::fromLocalFile(u"/home/u/b.txt"_s),
                                                QUrl::fromLocalFile(u"/home/u/a folder"_s)}));
    QMimeData none;
    none.setUrls({QUrl(u"https://example.invalid/x"_s)});
    none.setText(u"text"_s);
    EXPECT_TRUE(droppedFiles(none).isEmpty());
}
