// Passes on demand: which kicks run a pass, how kicks during a pass fold into one more, and what the
// chooser's save does to the folder.
#include "SyncFixture.h"

#include <QSignalSpy>
#include <semaphore>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Waits until everything queued on the engine so far has run, then lets its status lines arrive.
void drain(CloudSync& sync) {
    std::atomic<bool> done = false;
    sync.enqueue([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60'000));
    QCoreApplication::processEvents();
}

qsizetype trees(const FakeCloud& cloud) {
    return cloud.log().count(u"GET tree"_s);
}

// The next pass's cloud tree request, held until `release()`.
class HeldTree {
public:
    explicit HeldTree(SyncWorld& w) {
        w.cloud.fail(FakeCloud::Route::Tree, FakeCloud::Fault{.gate = [this] {
                         entered_ = true;
                         release_.acquire();
                     }});
    }
    // The pass asks this thread for the cookie, so this waits with the event loop running.
    bool entered() {
        return QTest::qWaitFor([this] { return entered_.load(); }, 30'000);
    }
    void release() { release_.release(); }

private:
    std::atomic<bool> entered_ = false;
    std::binary_semaphore release_{0};
};

} // namespace

TEST(SyncControls, KickRunsAPassOnlyWhenOnAndNotPaused) {
    struct Case {
        bool enabled;
        bool paused;
        bool passes;
        QString status;
    };
    const Case cases[] = {
        {true, false, true, {}},
        {true, true, false, u"Синхронизация на паузе"_s},
        {false, true, false, u"Синхронизация на паузе"_s},
        {false, false, false, u"Синхронизация выключена"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + " " + std::to_string(c.paused));
        SyncWorld w;
        w.sync->setEnabled(c.enabled);
        w.sync->setPaused(c.paused);
        w.sync->kick();
        drain(*w.sync);
        EXPECT_EQ(trees(w.cloud), c.passes ? 1 : 0);
        if (!c.status.isEmpty()) {
            EXPECT_EQ(w.sync->status(), c.status);
        }
    }
}

TEST(SyncControls, SyncNowClearsThePause) {
    SyncWorld w;
    w.sync->setEnabled(true);
    w.sync->setPaused(true);
    w.sync->syncNow();
    drain(*w.sync);
    EXPECT_FALSE(w.sync->paused());
    EXPECT_EQ(trees(w.cloud), 1);

    w.sync->setEnabled(false);
    w.sync->setPaused(true);
    w.sync->syncNow();
    drain(*w.sync);
    EXPECT_FALSE(w.sync->paused());
    EXPECT_EQ(trees(w.cloud), 1) << "with sync off nothing runs";
}

TEST(SyncControls, KicksDuringAPassGiveExactlyOneMore) {
    SyncWorld w;
    w.sync->setEnabled(true);
    HeldTree held(w);
    w.sync->kick();
    ASSERT_TRUE(held.entered());
    auto kicks = [&] {
        for (int i = 0; i < 5; ++i)
            w.sync->kick();
    };
    std::thread other(kicks);
    kicks();
    other.join();
    held.release();
    drain(*w.sync);
    EXPECT_EQ(trees(w.cloud), 2);
}

// Each pass's listing kicks once more from the server's thread, at a moment that sweeps across the end
// of that pass: every such kick must run one more pass, or the chain stops.
TEST(SyncControls, AKickAsTheLoopEndsIsNeverLost) {
    SyncWorld w;
    w.sync->setEnabled(true);
    constexpr int chained = 200;
    std::atomic<int> started = 0;
    w.cloud.setHooks({}, [&](const QString& request) {
        if (request != u"GET tree"_s || ++started > chained)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(started % 100 * 100);
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        w.sync->kick();
    });
    w.sync->kick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.load() > chained; }, 60'000)) << started.load();
    drain(*w.sync);
    EXPECT_EQ(started.load(), chained + 1);
}

TEST(SyncControls, ApplyTrashesOnlyWhatItNewlyExcludes) {
    SyncWorld w;
    w.sync->setEnabled(true);
    for (const QString& path :
         {u"Photos/a.jpg"_s, u"Photos/b.jpg"_s, u"Docs/c.txt"_s, u"Old/d.txt"_s, u"e.txt"_s})
        w.write(path, path.toUtf8());
    w.sync->setExcluded({u"Old"_s});
    QSignalSpy notified(w.sync.get(), &ObservableModel::changed);
    w.sync->apply({u"Old"_s, u"Photos"_s, u"Docs/c.txt"_s, u"Gone/x"_s}, true);
    drain(*w.sync); // the Trash step runs on the queue
    EXPECT_EQ(w.sync->excluded(), (QSet<QString>{u"Old"_s, u"Photos"_s, u"Docs/c.txt"_s, u"Gone/x"_s}));
    EXPECT_FALSE(QFileInfo::exists(w.local(u"Photos"_s)));
    EXPECT_FALSE(QFileInfo::exists(w.local(u"Docs/c.txt"_s)));
    EXPECT_TRUE(QFileInfo::exists(w.local(u"Old/d.txt"_s))) << "already excluded: left alone";
    EXPECT_TRUE(QFileInfo::exists(w.local(u"e.txt"_s)));
    const auto trash = w.trashContents();
    EXPECT_TRUE(std::any_of(trash.begin(), trash.end(),
                            [](const auto& item) { return item.second == "Photos/a.jpg"; }));
    drain(*w.sync);
    EXPECT_GE(notified.count(), 1) << "the status line is announced again";
    EXPECT_GE(trees(w.cloud), 1) << "a pass follows";
    EXPECT_TRUE(w.cloud.nodes().empty() || !w.cloud.node(u"Photos"_s)) << "excluded items are not uploaded";

    // A path that leads out of the folder moves nothing.
    QFile outside(w.dir.filePath(u"outside.txt"_s));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    w.sync->apply({u"../outside.txt"_s, u"Velmora Cloud/../../outside.txt"_s}, true);
    drain(*w.sync);
    EXPECT_TRUE(outside.exists());

    // Without the trash flag the folder keeps everything.
    w.sync->apply({}, false);
    w.sync->apply({u"e.txt"_s}, false);
    EXPECT_TRUE(QFileInfo::exists(w.local(u"e.txt"_s)));
    drain(*w.sync);
}

// The chooser saves while a pass lists the folder: what it newly excludes stays in the folder until the
// pass has ended, so the pass never takes it for deleted on the Mac and never deletes it in the cloud.
TEST(SyncControls, TheChoosersTrashWaitsForTheRunningPass) {
    SyncWorld w;
    w.sync->setEnabled(true);
    w.known(u"Photos/a.jpg"_s, "a");
    HeldTree held(w);
    w.sync->kick();
    ASSERT_TRUE(held.entered());
    w.sync->apply({u"Photos"_s}, true);
    EXPECT_EQ(w.read(u"Photos/a.jpg"_s), "a") << "still in the folder while the pass runs";
    held.release();
    drain(*w.sync);
    EXPECT_FALSE(QFileInfo::exists(w.local(u"Photos"_s)));
    EXPECT_EQ(w.trashContents()[u"Photos/a.jpg"_s], "a");
    EXPECT_EQ(w.cloud.node(u"Photos/a.jpg"_s)->bytes, "a");
    EXPECT_FALSE(w.cloud.log().join(u'\n').contains(u"delete"_s));
}

// The excluded set changes (the chooser's save without the Trash) right after a pass read it: the pass
// still lists both sides without the new exclusion, so neither side looks deleted.
TEST(SyncControls, APassListsBothSidesAgainstTheExcludedSetItStartedWith) {
    SyncWorld w;
    w.known(u"Docs/a.txt"_s, "a");
    std::atomic<bool> armed = true;
    w.defaults.afterRead = [&](const QString& key) {
        if (key == SyncKeys::excluded && armed.exchange(false))
            w.sync->setExcluded({u"Docs"_s});
    };
    for (int pass = 0; pass < 2; ++pass) { // the pass it changed under, and the next one
        w.runPass();
        EXPECT_EQ(w.read(u"Docs/a.txt"_s), "a");
        EXPECT_EQ(w.cloud.node(u"Docs/a.txt"_s)->bytes, "a");
        EXPECT_TRUE(w.trashContents().empty());
        EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано"_s)) << w.sync->status().toStdString();
    }
    EXPECT_FALSE(armed.load());
}

TEST(SyncControls, ResetMakesTheNextPassDeleteNothing) {
    SyncWorld w;
    w.write(u"a.txt"_s, "a");
    w.cloud.putFile(u"a.txt"_s, "a");
    w.runPass();
    ASSERT_FALSE(w.sync->loadState().isEmpty());
    ASSERT_TRUE(QFile::remove(w.local(u"a.txt"_s)));
    w.sync->reset();
    w.runPass();
    EXPECT_TRUE(w.cloud.node(u"a.txt"_s)) << "not deleted in the cloud";
    EXPECT_EQ(w.read(u"a.txt"_s), "a") << "brought back from the cloud";
}
