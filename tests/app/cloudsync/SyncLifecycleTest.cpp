// The engine's modes and switches: what each control does in each mode, the timer and the deferred
// start, and what a switch does when the folder has gone missing.
#include "SyncFixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Lets the deferred work run, then waits until everything queued on the engine has run.
void settle(SyncWorld& w) {
    w.scheduler.advance(0ms);
    std::atomic<bool> done = false;
    w.sync->enqueue([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60'000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

qsizetype passes(const FakeCloud& cloud) {
    return cloud.log().count(u"GET tree"_s);
}

bool anyDelete(const FakeCloud& cloud) {
    const QStringList log = cloud.log();
    return std::any_of(log.begin(), log.end(),
                       [](const QString& line) { return line.startsWith(u"POST delete"_s); });
}

enum class Mode { Off, On, Paused };
enum class Control { Toggle, TogglePause, SyncNow, Kick };

void set(SyncWorld& w, Mode mode) {
    w.sync->setEnabled(mode != Mode::Off);
    w.sync->setPaused(mode == Mode::Paused);
}

void use(SyncWorld& w, Control control) {
    switch (control) {
    case Control::Toggle:
        return w.sync->toggle();
    case Control::TogglePause:
        return w.sync->togglePause();
    case Control::SyncNow:
        return w.sync->syncNow();
    case Control::Kick:
        return w.sync->kick();
    }
}

// A folder the last pass knew, with one file on both sides, that has since gone from the computer.
void loseFolder(SyncWorld& w) {
    w.known(u"a.txt"_s, "a");
    ASSERT_TRUE(QDir(w.root()).removeRecursively());
    w.cloud.clearLog();
}

} // namespace

TEST(SyncLifecycle, EachControlInEachMode) {
    const QString off = u"Синхронизация выключена"_s;
    const QString pausedText = u"Синхронизация на паузе"_s;
    struct Case {
        Mode mode;
        Control control;
        bool enabled;
        bool paused;
        bool pass;      // a pass ran
        bool timer;     // the periodic pass is set up
        QString status; // when no pass ran
    };
    const Case cases[] = {
        {Mode::Off, Control::Toggle, true, false, true, true, {}},
        {Mode::Off, Control::TogglePause, false, true, false, false, pausedText},
        {Mode::Off, Control::SyncNow, false, false, false, false, off},
        {Mode::Off, Control::Kick, false, false, false, false, off},
        {Mode::On, Control::Toggle, false, false, false, false, off},
        {Mode::On, Control::TogglePause, true, true, false, false, pausedText},
        {Mode::On, Control::SyncNow, true, false, true, false, {}},
        {Mode::On, Control::Kick, true, false, true, false, {}},
        {Mode::Paused, Control::Toggle, false, true, false, false, off},
        {Mode::Paused, Control::TogglePause, true, false, true, true, {}},
        {Mode::Paused, Control::SyncNow, true, false, true, false, {}},
        {Mode::Paused, Control::Kick, true, true, false, false, pausedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " control " << int(c.control));
        SyncWorld w;
        set(w, c.mode);
        use(w, c.control);
        settle(w);
        EXPECT_EQ(w.sync->enabled(), c.enabled);
        EXPECT_EQ(w.sync->paused(), c.paused);
        EXPECT_EQ(passes(w.cloud), c.pass ? 1 : 0);
        EXPECT_EQ(w.scheduler.repeatingCount(), c.timer ? 1 : 0);
        if (!c.pass) {
            EXPECT_EQ(w.sync->status(), c.status);
        }
    }
}

TEST(SyncLifecycle, TheTimerBringsPassesUntilSyncIsTurnedOff) {
    SyncWorld w;
    w.sync->setEnabled(true);
    w.sync->start();
    EXPECT_EQ(passes(w.cloud), 0) << "start() works on a later turn";
    settle(w);
    EXPECT_EQ(passes(w.cloud), 1);
    w.scheduler.advance(30s);
    settle(w);
    EXPECT_EQ(passes(w.cloud), 2);

    // Starting again replaces the timer rather than adding one.
    w.sync->start();
    settle(w);
    EXPECT_EQ(w.scheduler.repeatingCount(), 1);

    w.sync->toggle();
    settle(w);
    const qsizetype before = passes(w.cloud);
    w.scheduler.advance(300s);
    settle(w);
    EXPECT_EQ(passes(w.cloud), before);
    EXPECT_EQ(w.sync->status(), u"Синхронизация выключена"_s);
}

TEST(SyncLifecycle, TurningOnShowsTheFolderASecondLater) {
    SyncWorld w;
    w.sync->toggle();
    w.scheduler.advance(999ms);
    EXPECT_TRUE(w.opener.opened.isEmpty());
    w.scheduler.advance(1ms);
    EXPECT_EQ(w.opener.opened, QList<QUrl>{QUrl::fromLocalFile(w.root())});
    settle(w);
}

// A known state and no folder: every switch that starts the engine must not take the missing items for
// deleted on the computer, which would delete them in the cloud.
TEST(SyncLifecycle, AMissingFolderNeverCostsTheCloudAFile) {
    {
        SCOPED_TRACE("relaunch");
        SyncWorld w;
        loseFolder(w);
        w.sync->setEnabled(true);
        w.sync->start();
        settle(w);
        EXPECT_FALSE(anyDelete(w.cloud));
        EXPECT_TRUE(w.cloud.node(u"a.txt"_s));
        EXPECT_TRUE(w.sync->paused());
        EXPECT_EQ(w.sync->status(), u"Папка «Velmora Cloud» не найдена — синхронизация на паузе"_s);
    }
    {
        SCOPED_TRACE("resume");
        SyncWorld w;
        loseFolder(w);
        w.sync->setEnabled(true);
        w.sync->setPaused(true);
        w.sync->togglePause();
        settle(w);
        EXPECT_TRUE(w.cloud.log().isEmpty());
        EXPECT_TRUE(w.sync->paused());
        EXPECT_EQ(w.sync->status(), u"Папка «Velmora Cloud» не найдена — синхронизация на паузе"_s);
    }
    {
        SCOPED_TRACE("turn on");
        SyncWorld w;
        loseFolder(w);
        w.sync->setPaused(true);
        w.sync->toggle();
        settle(w);
        EXPECT_FALSE(anyDelete(w.cloud));
        EXPECT_FALSE(w.sync->paused());
        EXPECT_EQ(w.read(u"a.txt"_s), "a") << "the folder is filled again from the cloud";
    }
}

TEST(SyncLifecycle, ImportCopiesTheOlderAppsSettingsOnce) {
    SyncWorld w;
    const QString config = w.dir.filePath(u"config"_s);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    {
        FileUserDefaults older(CloudSync::standaloneDefaultsPath());
        older.setString(SyncKeys::folder, u"/media/cloud"_s);
        older.setRawValue(u"syncOffered"_s, QJsonObject{{u"at"_s, 3}});
        older.setBool(u"somethingElse"_s, true);
    }
    w.defaults.setStringList(SyncKeys::excluded, {u"Keep"_s});
    w.sync->importStandalone();
    EXPECT_EQ(w.sync->folder(), u"/media/cloud"_s);
    EXPECT_EQ(w.defaults.rawValue(u"syncOffered"_s), QJsonValue(QJsonObject{{u"at"_s, 3}}));
    EXPECT_EQ(w.sync->excluded(), QSet<QString>{u"Keep"_s}) << "absent in the older app: kept";
    EXPECT_TRUE(w.defaults.rawValue(u"somethingElse"_s).isUndefined());
    EXPECT_EQ(w.defaults.boolValue(u"syncImported"_s), true);

    {
        FileUserDefaults older(CloudSync::standaloneDefaultsPath());
        older.setBool(SyncKeys::enabled, true);
    }
    w.sync->importStandalone();
    EXPECT_FALSE(w.sync->enabled()) << "imported once only";
    qunsetenv("XDG_CONFIG_HOME");
}
