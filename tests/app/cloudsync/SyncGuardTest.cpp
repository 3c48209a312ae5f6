/*
 * Runs whole passes between a local folder and a fake cloud to pin down when the engine must pause
 * itself instead of carrying deletions over. A file that the saved state knows but one side lacks
 * reads as deleted there, so each loss is staged after both sides have agreed. The tests then
 * compare files, state, requests and status with what they were. The last test covers the way out
 * of the pause, where a resume approves the deletions a single time.
 */
#include "SyncFixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// 51 of 100 trips and 60 of 200 does not, so the number gone does not decide alone: its share of
// the known files counts too.
struct Case {
    bool onMac; // the files vanish from the Mac (else from the cloud)
    int known;
    int gone;
    bool trips;
};

} // namespace

TEST(SyncGuard, ManyFilesGoneAtOncePauseWithoutTouchingAnything) {
    const Case cases[] = {
        {true, 100, 50, false},  {true, 100, 51, true},  {true, 100, 60, true},  {true, 200, 60, false},
        {false, 100, 50, false}, {false, 100, 51, true}, {false, 100, 60, true}, {false, 200, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.onMac ? "Mac " : "cloud ") + std::to_string(c.gone) + " of " +
                     std::to_string(c.known));
        SyncWorld w;
        for (int i = 0; i < c.known; ++i) {
            const QString path = u"f%1.txt"_s.arg(i, 3, 10, QChar(u'0'));
            w.write(path, "x");
            w.cloud.putFile(path, "x");
        }
        // A folder the state knows, gone too: folders do not count.
        QDir().mkpath(w.local(u"Folder"_s));
        w.cloud.makeFolder(u"Folder"_s);
        w.runPass(); // takes both sides as in step
        ASSERT_EQ(w.state().size(), c.known + 1);
        for (int i = 0; i < c.gone; ++i) {
            const QString path = u"f%1.txt"_s.arg(i, 3, 10, QChar(u'0'));
            c.onMac ? (void)QFile::remove(w.local(path)) : w.cloud.remove(path);
        }
        // In the 50 of 100 case this makes 51 entries gone out of 101. Counted like a file, the
        // folder would push a case that must pass over the limit.
        c.onMac ? (void)QDir(w.local(u"Folder"_s)).removeRecursively() : w.cloud.remove(u"Folder"_s);
        // Taken after the files vanished and before the pass, so equality later means that the
        // pass itself changed nothing.
        const QByteArray state = w.stateBytes();
        const auto mac = w.localContents();
        const auto cloud = w.cloudContents();

        const QStringList requests = w.requestsOfPass();
        EXPECT_EQ(w.sync->paused(), c.trips);
        if (c.trips) {
            // The listing has to be fetched before a loss in the cloud can be noticed at all. No
            // request may follow it.
            EXPECT_EQ(requests, QStringList{u"GET tree"_s});
            EXPECT_EQ(w.stateBytes(), state);
            EXPECT_EQ(w.localContents(), mac);
            EXPECT_EQ(w.cloudContents(), cloud);
            EXPECT_TRUE(w.trashContents().empty());
            const QString note = u"Пропало слишком много файлов сразу — синхронизация на паузе. Проверьте "
                                 u"папку и нажмите «Продолжить»."_s;
            EXPECT_EQ(w.sync->status(), note);
            // The periodic kicks leave the note in place until the user acts on it.
            w.sync->setEnabled(true);
            // Sync is switched on first because a kick to a switched-off engine shows the off
            // status, which would say nothing about the pause.
            for (int kick = 0; kick < 2; ++kick) {
                w.sync->kick();
                QCoreApplication::processEvents();
                EXPECT_EQ(w.sync->status(), note);
            }

        } else {
            EXPECT_EQ(w.state().size(), c.known - c.gone);
            EXPECT_EQ(c.onMac ? w.cloudContents().size() : w.localContents().size(),
                      size_t(c.known - c.gone));
            EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано"_s));
        }
    }
}

// One known file is too few for a mass disappearance, so the pause comes from the missing root
// alone. Without it the pass would delete the file in the cloud.
TEST(SyncGuard, AMissingFolderWithAKnownStatePauses) {
    SyncWorld w;
    w.known(u"a.txt"_s, "a");
    ASSERT_TRUE(QDir(w.root()).removeRecursively());
    const QByteArray state = w.stateBytes();
    // Unlike a mass disappearance, a missing folder is noticed before the cloud is asked for its
    // listing.
    EXPECT_TRUE(w.requestsOfPass().isEmpty());
    EXPECT_TRUE(w.sync->paused());
    EXPECT_EQ(w.sync->status(), u"Папка «Velmora Cloud» не найдена — синхронизация на паузе"_s);
    w.sync->setEnabled(true);
    w.sync->kick();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.sync->status(), u"Папка «Velmora Cloud» не найдена — синхронизация на паузе"_s);
    EXPECT_EQ(w.stateBytes(), state);
    EXPECT_EQ(w.cloud.node(u"a.txt"_s)->bytes, "a");

    // With nothing known, the folder is made and filled from the cloud.
    SyncWorld fresh;
    fresh.cloud.putFile(u"b.txt"_s, "b");
    ASSERT_TRUE(QDir(fresh.root()).removeRecursively());
    fresh.runPass();
    EXPECT_FALSE(fresh.sync->paused());
    EXPECT_EQ(fresh.read(u"b.txt"_s), "b");
}

TEST(SyncGuard, OnlyAResumeAfterItTrippedCarriesThoseDeletionsOutOnce) {
    struct Resume {
        const char* what;
        bool onMac;
        bool pausedByHand; // the files vanish during a pause by hand, not one the guard made
    };
    const Resume cases[] = {
        {"gone from the Mac", true, false},
        {"gone from the cloud", false, false},
        {"gone from the Mac during a pause by hand", true, true},
        {"gone from the cloud during a pause by hand", false, true},
    };
    const QString guardText = u"Пропало слишком много файлов сразу — синхронизация на паузе. Проверьте "
                              u"папку и нажмите «Продолжить»."_s;
    for (const Resume& c : cases) {
        SCOPED_TRACE(c.what);
        const bool onMac = c.onMac;
        SyncWorld w;
        w.sync->setEnabled(true);
        const auto path = [](int i) { return u"f%1.txt"_s.arg(i, 3, 10, QChar(u'0')); };
        for (int i = 0; i < 200; ++i) {
            w.write(path(i), "x");
            w.cloud.putFile(path(i), "x");
        }
        w.runPass();
        const auto vanish = [&](int from, int to) {
            for (int i = from; i < to; ++i)
                onMac ? (void)QFile::remove(w.local(path(i))) : w.cloud.remove(path(i));
        };
        if (c.pausedByHand) {
            w.sync->togglePause();
            ASSERT_TRUE(w.sync->paused());
        }
        // 110 of 200 is past half, enough to trip the guard. In the cases paused by hand, no pass
        // has seen the loss yet.
        vanish(0, 110);
        if (!c.pausedByHand) {
            w.runPass();
            ASSERT_TRUE(w.sync->paused());
        }

        // «Продолжить»
        w.sync->togglePause();
        // The resume defers its pass to the scheduler. Advancing by zero runs what is due, so the
        // pass is queued ahead of the marker below and has ended once done is true.
        w.scheduler.advance(0ms);
        std::atomic<bool> done = false;
        w.sync->enqueue([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60'000));
        QCoreApplication::processEvents();
        if (c.pausedByHand) {
            // The user paused before anything vanished, so approved nothing: the guard stops the pass.
            EXPECT_TRUE(w.sync->paused());
            EXPECT_EQ(w.sync->status(), guardText);
            EXPECT_EQ(w.cloudContents().size(), onMac ? 200u : 90u);
            EXPECT_EQ(w.localContents().size(), onMac ? 90u : 200u);
            EXPECT_TRUE(w.trashContents().empty());
            continue;
        }
        // After the guard tripped, the user has looked at the folder, and those files are meant to go.
        EXPECT_FALSE(w.sync->paused());
        EXPECT_TRUE(w.sync->status().startsWith(u"Всё синхронизировано"_s)) << w.sync->status().toStdString();
        EXPECT_EQ(w.cloudContents().size(), 90u);
        EXPECT_EQ(w.localContents().size(), 90u);
        // Deletions made in the cloud move the 110 local copies to the trash. Deletions made on
        // the Mac leave nothing local to move.
        EXPECT_EQ(w.trashContents().size(), onMac ? 0u : 110u);

        // Once: the next mass disappearance trips the guard again.
        vanish(110, 170);
        // 60 of the remaining 90 files are now gone from one side. Had the approval stayed in
        // force, these deletions would go through as well.
        const auto cloud = w.cloudContents();
        const auto mac = w.localContents();
        w.runPass();
        EXPECT_TRUE(w.sync->paused());
        EXPECT_EQ(w.cloudContents(), cloud);
        EXPECT_EQ(w.localContents(), mac);
    }
}
