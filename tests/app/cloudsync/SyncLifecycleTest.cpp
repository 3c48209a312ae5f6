// The engine's modes and switches: what each control does in each mode, the timer and the deferred
// start, and what a switch does when the folder has gone missing.
#include "Scheduler.h"
#include "SyncFixture.h"

#include <iostream>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Lets the deferred work run, then waits until everything queued on the engine has run.
void settle(SyncWorld& w) {
    // The order matters: deferred work due now puts its passes on the engine's queue first, then
    // the marker goes in behind them, so done turns true after they have run. A failed ASSERT here
    // leaves settle but not the calling test.
    w.scheduler.advance(0ms);
    std::atomic<bool> done = false;
    w.sync->enqueue([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60'000));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A pass fetches the listing once, so these requests count the passes. One that stops at a missing
// folder sends nothing and is not counted.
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
    // Paused is an enabled engine with the pause set, not a third switch. The setters do not set
    // up the periodic timer, which is why some rows of the table below run a pass without one.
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

// A world on real time and real kernel watches, its periodic pass an hour away: only the watch, or a
// kick, brings a pass.
struct WatchedWorld {
    WatchedWorld() {
        CloudSyncServices services{w.defaults, w.cookies, w.transport, clock, scheduler, w.opener};
        services.passInterval = 1h;
        w.sync = w.makeEngine(services);
    }
    ~WatchedWorld() { w.sync.reset(); } // before its scheduler goes

    // Members are destroyed in reverse order, so the scheduler goes before w. Left to that, the
    // engine inside w would outlive the scheduler it uses, hence the reset in the destructor.
    SyncWorld w;
    SystemClock clock;
    SystemScheduler scheduler;
};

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
    // Some rows are easy to break. Pausing while off flips the pause flag without a pass; turning
    // off while paused keeps the flag but shows the off text; syncNow lifts a pause, while a kick
    // respects it.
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
    // Ten times the 30 s step used below, and still no pass: being enabled does not arm the timer
    // before start().
    w.scheduler.advance(300s);
    settle(w);
    EXPECT_EQ(passes(w.cloud), 0) << "nothing runs before the first start()";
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
    // Compared with itself later rather than with a fixed number, so it does not matter how many
    // passes the second start() brought.
    const qsizetype before = passes(w.cloud);
    w.scheduler.advance(300s);
    settle(w);
    EXPECT_EQ(passes(w.cloud), before);
    EXPECT_EQ(w.sync->status(), u"Синхронизация выключена"_s);
}

TEST(SyncLifecycle, TurningOnShowsTheFolderASecondLater) {
    SyncWorld w;
    w.sync->toggle();
    // Stopping one millisecond short and then adding it pins the delay to exactly 1 s.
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
        // Set while sync is off, so toggle() has to clear the pause as well as turn sync on.
        w.sync->setPaused(true);
        w.sync->toggle();
        settle(w);
        // Turning on is a fresh start: with the same saved state that pauses the engine in the two
        // cases above, the missing folder is made again and filled, not reported.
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
        // The block ends the life of the older store before the import reads the same file. The
        // variable is set first so that the path is worked out below the temporary directory.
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
        // A setting the first import found absent, so it would show up if a second import copied
        // anything.
        older.setBool(SyncKeys::enabled, true);
    }
    w.sync->importStandalone();
    EXPECT_FALSE(w.sync->enabled()) << "imported once only";
    qunsetenv("XDG_CONFIG_HOME");
}

// Real time and real kernel watches, the periodic pass an hour away: only the watch can bring these.
TEST(SyncLifecycle, ChangesOnTheComputerAreUploadedWithinSeconds) {
    WatchedWorld watched;
    SyncWorld& w = watched.w;
    // Written before start(), so the first pass uploads it and its arrival shows that the engine
    // is running.
    w.write(u"log.txt"_s, "one");
    w.sync->setEnabled(true);
    w.sync->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.cloud.node(u"log.txt"_s).has_value(); }, 20'000));

    // Two folder levels and a file appear in quick succession, so the watch has to pick up folders
    // it did not know and what is already inside them.
    QDir().mkpath(w.local(u"n1/n2"_s));
    w.write(u"n1/n2/new.txt"_s, "new");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto node = w.cloud.node(u"n1/n2/new.txt"_s);
            return node && node->bytes == "new";
        },
        20'000));

    QFile log(w.local(u"log.txt"_s));
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write(" two");
    log.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto node = w.cloud.node(u"log.txt"_s);
            return node && node->bytes == "one two";
        },
        20'000));
}

// With the real watch, the sync's own download on its way is no change: a download that fails (and
// throws its file away) would otherwise bring the next pass, and that one the same download, every few
// seconds without end.
TEST(SyncLifecycle, ADownloadThatFailsBringsNoFurtherPassByItself) {
    struct Case {
        const char* what;
        std::function<void(FakeCloud&)> spoil;
    };
    const Case cases[] = {
        {"an error reply",
         [](FakeCloud& cloud) {
             // Far more failures than the test can ask for, so the fault cannot run out and let a
             // download succeed.
             cloud.fail(FakeCloud::Route::Download, FakeCloud::Fault{.status = 500, .count = 1000});
         }},
        {"a body other than the listing's size",
         [](FakeCloud& cloud) {
             // The listing claims one byte too many: the 5 bytes of cloud are listed as 6, so the
             // finished download does not match. Folders are left alone.
             cloud.editTree([](QJsonObject& item) {
                 if (!item[u"dir"_s].toBool())
                     item[u"size"_s] = item[u"size"_s].toInteger() + 1;
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedWorld watched;
        SyncWorld& w = watched.w;
        w.sync->setEnabled(true);
        w.sync->start();
        // The first pass finds nothing to do; by its end the watch is in place.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.sync->status().startsWith(u"Всё синхронизировано"_s); }, 20'000));

        w.cloud.putFile(u"c.txt"_s, "cloud");
        c.spoil(w.cloud);
        // The log is emptied after the spoiling and before the kick, so the single pass expected
        // below is the one the kick brings.
        w.cloud.clearLog();
        w.sync->kick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.cloud.log().contains(u"GET download c.txt"_s); }, 20'000));
        // Checking right after the request would be too early: the file is thrown away later, and
        // that removal is what the watch might take for a change.
        QTest::qWait(7'000); // more than twice the watch's delay
        EXPECT_EQ(passes(w.cloud), 1) << w.cloud.log().join(u", "_s).toStdString();

        // A change of the user's still brings a pass.
        w.write(u"mine.txt"_s, "mine");
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.cloud.node(u"mine.txt"_s).has_value(); }, 20'000));
    }
}

namespace {

// The requests of the passes that a switch brings, from the time it is used until all have run.
QStringList requestsAfter(SyncWorld& w, const std::function<void()>& action) {
    w.cloud.clearLog();
    action();
    // Twice, because a pass may defer further work that the first round came too early for.
    settle(w);
    settle(w);
    return w.cloud.log();
}

// Compares device numbers. A directory that could not be created, or a failing stat, gives false,
// so the case is left out rather than failed.
bool onAnotherFileSystem(const QTemporaryDir& dir, const QString& than) {
    struct stat a {
    }, b{};
    return dir.isValid() && ::stat(QFile::encodeName(dir.path()).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(than).constData(), &b) == 0 && a.st_dev != b.st_dev;
}

bool transfersNothing(const QStringList& requests) {
    return std::all_of(requests.begin(), requests.end(),
                       [](const QString& line) { return line == u"GET tree"_s; });
}

} // namespace

TEST(SyncLifecycle, MovingTheFolder) {
    // Lives for the whole test, since the case across file systems moves the folder below it. A
    // rename cannot cross file systems, so that move has to copy and delete.
    QTemporaryDir otherFileSystem(u"/dev/shm/velmora-move-XXXXXX"_s);
    struct Case {
        const char* name;
        bool acrossFileSystems = false;
        bool targetExists = false;
        bool folderMissing = false;
    };
    const Case cases[] = {
        {"same file system"},
        {"across file systems", true},
        {"something already there", false, true},
        {"folder missing", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncWorld w;
        if (c.acrossFileSystems && !onAnotherFileSystem(otherFileSystem, w.dir.path())) {
            std::cout << "no second file system at /dev/shm: the move across file systems is not tried\n";
            continue;
        }
        w.known(u"Docs/a.txt"_s, "a");
        // The quarter second is exact in binary, so the comparison after the move can be exact and
        // shows that fractions of a second are kept.
        w.known(u"b.txt"_s, "b", 1'700'000'000.25);
        w.sync->setEnabled(true);
        w.sync->start();
        settle(w);
        ASSERT_TRUE(transfersNothing(w.cloud.log())) << w.cloud.log().join(u", "_s).toStdString();

        const QString parent = c.acrossFileSystems ? otherFileSystem.filePath(QString::fromUtf8(c.name))
                                                   : w.dir.filePath(u"elsewhere"_s);
        const QString target = parent + u"/Velmora Cloud"_s;
        QDir().mkpath(parent);
        if (c.targetExists)
            QDir().mkpath(target + u"/theirs"_s);
        // Removed after the first passes, so the state still knows the files. The move must take
        // them as lost, not as deleted.
        if (c.folderMissing) {
            ASSERT_TRUE(QDir(w.root()).removeRecursively());
        }

        const QStringList requests = requestsAfter(w, [&] { w.sync->moveFolderTo(parent); });
        EXPECT_FALSE(w.sync->paused()) << "the move's own events do not pause";
        EXPECT_FALSE(anyDelete(w.cloud));
        if (c.targetExists) {
            EXPECT_EQ(w.sync->folder(), w.root());
            EXPECT_EQ(w.read(u"b.txt"_s), "b");
            EXPECT_EQ(SyncWorld::contents(target).size(), 1u) << "what was there is untouched";
            EXPECT_EQ(
                w.sync->status(),
                u"В выбранном месте уже есть папка «Velmora Cloud» — папка осталась на прежнем месте"_s);
            continue;
        }
        EXPECT_EQ(QDir::cleanPath(w.sync->folder()), target);
        EXPECT_FALSE(QFileInfo::exists(w.root()));
        QFile moved(target + u"/Docs/a.txt"_s);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), "a");
        if (c.folderMissing) {
            // With nothing to move, the new place starts empty, and a download is the sign that it
            // is filled instead of deletions being sent.
            EXPECT_TRUE(requests.contains(u"GET download Docs/a.txt"_s)) << "filled again from the cloud";
        } else {
            // The saved state still has to fit the files after the move. Otherwise unchanged files
            // would be sent or fetched again.
            EXPECT_TRUE(transfersNothing(requests)) << requests.join(u", "_s).toStdString();
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(target + u"/b.txt"_s).constData(), &info), 0);
            EXPECT_EQ(FileOperations::modificationTime(info), 1'700'000'000.25);
        }
    }
}

TEST(SyncLifecycle, MovingToTheCurrentPlaceDoesNothing) {
    SyncWorld w;
    w.sync->setEnabled(true);
    // The trailing slash makes the text differ from the current parent while the place is the
    // same, so the paths have to be compared in normal form. Sync is on, so a needless move would
    // show up as requests.
    const QStringList requests = requestsAfter(w, [&] { w.sync->moveFolderTo(w.dir.path() + u"/"_s); });
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(w.sync->folder(), w.root());
}
