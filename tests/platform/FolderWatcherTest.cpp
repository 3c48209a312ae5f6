// Changes below a folder reach the owner through the real kernel watches, paced in virtual time.
#include "FolderWatcher.h"

#include "FakeClock.h"
#include "FakeScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <semaphore>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Watched {
    Watched() {
        QDir().mkpath(root());
        QDir().mkpath(outside());
    }

    QString root() const { return dir.filePath(u"root"_s); }
    QString outside() const { return dir.filePath(u"outside"_s); }
    QString at(const QString& relative) const { return root() + u'/' + relative; }

    void start() {
        ASSERT_TRUE(watcher.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.watching(); }, 10'000));
    }

    // Waits until `count` reports have arrived; false when they do not come.
    bool reportsReach(int count) {
        return QTest::qWaitFor([&] { return reports >= count; }, 10'000);
    }
    // Gives stray events time to arrive, then tells how many reports there are.
    int settledReports() {
        QTest::qWait(300);
        return reports;
    }

    static void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(mode));
        file.write(bytes);
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    int reports = 0;
    FolderWatcher watcher{root(), scheduler, clock, [this] { ++reports; }};
};

} // namespace

TEST(FolderWatcher, ReportsChangesAtAnyDepthButNotThroughLinks) {
    struct Case {
        const char* name;
        std::function<void(Watched&)> before; // before the watch starts
        std::function<void(Watched&)> first;  // a change, reported
        std::function<void(Watched&)> then;   // a change in what the first one brought, reported too
    };
    const Case cases[] = {
        {"new nested folders",
         {},
         [](Watched& w) { QDir().mkpath(w.at(u"n1/n2"_s)); },
         [](Watched& w) { Watched::write(w.at(u"n1/n2/f.txt"_s), "f", QIODevice::WriteOnly); }},
        {"folder moved in", [](Watched& w) { QDir().mkpath(w.dir.filePath(u"outside/m/deep"_s)); },
         [](Watched& w) { ASSERT_TRUE(QDir().rename(w.dir.filePath(u"outside/m"_s), w.at(u"m"_s))); },
         [](Watched& w) { Watched::write(w.at(u"m/deep/f.txt"_s), "f", QIODevice::WriteOnly); }},
        {"append in place",
         [](Watched& w) {
             QDir().mkpath(w.at(u"a/b"_s));
             Watched::write(w.at(u"a/b/log.txt"_s), "1", QIODevice::WriteOnly);
         },
         [](Watched& w) { Watched::write(w.at(u"a/b/log.txt"_s), "2", QIODevice::Append); },
         [](Watched& w) { ASSERT_TRUE(QFile::setPermissions(w.at(u"a/b/log.txt"_s), QFile::ReadOwner)); }},
        {"renamed and removed",
         [](Watched& w) { Watched::write(w.at(u"x.txt"_s), "x", QIODevice::WriteOnly); },
         [](Watched& w) { ASSERT_TRUE(QFile::rename(w.at(u"x.txt"_s), w.at(u"y.txt"_s))); },
         [](Watched& w) { ASSERT_TRUE(QFile::remove(w.at(u"y.txt"_s))); }},
        {"root removed", {}, [](Watched& w) { ASSERT_TRUE(QDir(w.root()).removeRecursively()); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w;
        if (c.before)
            c.before(w);
        w.start();
        c.first(w);
        EXPECT_TRUE(w.reportsReach(1));
        if (!c.then)
            continue;
        w.scheduler.advance(3s);
        const int after = w.settledReports();
        c.then(w);
        w.scheduler.advance(3s);
        EXPECT_TRUE(w.reportsReach(after + 1));
    }

    // A link to a folder elsewhere is not followed: what changes there is not this folder's.
    Watched w;
    ASSERT_EQ(
        ::symlink(QFile::encodeName(w.outside()).constData(), QFile::encodeName(w.at(u"link"_s)).constData()),
        0);
    w.start();
    Watched::write(w.outside() + u"/elsewhere.txt"_s, "e", QIODevice::WriteOnly);
    EXPECT_EQ(w.settledReports(), 0);
}

// The owner's own temporary files come and go unreported, wherever they are; its user's files do not.
TEST(FolderWatcher, FilesItPassesOverMakeNoReport) {
    Watched w;
    w.watcher.passOver = [](const QString& name) { return name.startsWith(u".own-"_s); };
    QDir().mkpath(w.at(u"sub"_s));
    w.start();
    for (const QString& own : {w.at(u".own-1"_s), w.at(u"sub/.own-2"_s)}) {
        Watched::write(own, "part", QIODevice::WriteOnly);
        Watched::write(own, " more", QIODevice::Append);
        ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        ASSERT_TRUE(QFile::remove(own));
    }
    EXPECT_EQ(w.settledReports(), 0);
    Watched::write(w.at(u"sub/mine.txt"_s), "mine", QIODevice::WriteOnly);
    EXPECT_TRUE(w.reportsReach(1));
}

// A burst of writes is one report at once and one more a latency later, however many events it makes.
TEST(FolderWatcher, ABurstIsAtMostTwoReportsPerLatency) {
    Watched w;
    w.start();
    for (int i = 0; i < 100; ++i)
        Watched::write(w.at(u"burst.txt"_s), QByteArray::number(i), QIODevice::Append);
    EXPECT_TRUE(w.reportsReach(1));
    // The burst goes on after the first report (a busy machine may read a whole first half at once).
    for (int i = 100; i < 200; ++i)
        Watched::write(w.at(u"burst.txt"_s), QByteArray::number(i), QIODevice::Append);
    EXPECT_EQ(w.settledReports(), 1) << "the rest wait for the latency";
    w.scheduler.advance(2999ms);
    EXPECT_EQ(w.reports, 1);
    w.scheduler.advance(1ms);
    EXPECT_EQ(w.reports, 2);
    w.scheduler.advance(60s);
    EXPECT_EQ(w.settledReports(), 2) << "nothing more without new events";
}

// Events the kernel drops while the reader is held still make a report, and the watches are made again
// from a fresh walk, so a folder made meanwhile is watched.
TEST(FolderWatcher, AnOverflowReportsAndRebuildsTheWatches) {
    Watched w;
    std::atomic<bool> hold = false;
    std::atomic<bool> held = false;
    std::binary_semaphore release{0};
    w.watcher.beforeRead = [&] {
        if (hold.exchange(false)) {
            held = true;
            release.acquire();
        }
    };
    QDir().mkpath(w.at(u"flood"_s));
    w.start();
    hold = true;
    Watched::write(w.at(u"wake.txt"_s), "w", QIODevice::WriteOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 10'000));

    // Two events a file, past the kernel's queue of 16,384 by default.
    for (int i = 0; i < 9000; ++i) {
        const int fd = ::open(QFile::encodeName(w.at(u"flood/"_s + QString::number(i))).constData(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    QDir().mkpath(w.at(u"late"_s)); // its own event is lost in the overflow
    const int before = w.reports;
    release.release();
    w.scheduler.advance(3s);
    // The report goes out once the watches are made again.
    EXPECT_TRUE(w.reportsReach(before + 1));
    w.scheduler.advance(3s);
    const int afterRebuild = w.settledReports();
    Watched::write(w.at(u"late/f.txt"_s), "f", QIODevice::WriteOnly);
    w.scheduler.advance(3s);
    EXPECT_TRUE(w.reportsReach(afterRebuild + 1)) << "the folder made during the overflow is watched";
}

TEST(FolderWatcher, NothingAfterStop) {
    Watched w;
    w.start();
    Watched::write(w.at(u"a.txt"_s), "a", QIODevice::WriteOnly);
    ASSERT_TRUE(w.reportsReach(1));
    Watched::write(w.at(u"b.txt"_s), "b", QIODevice::WriteOnly);
    QTest::qWait(300); // the second report now waits for the latency
    w.watcher.stop();
    Watched::write(w.at(u"c.txt"_s), "c", QIODevice::WriteOnly);
    w.scheduler.advance(10s);
    EXPECT_EQ(w.settledReports(), 1);
}
