// The engine's menu and windows: the items per mode, what they are wired to, the chooser's opening and
// the login switch.
#include "LoginItem.h"
#include "SyncChooser.h"
#include "SyncFixture.h"
#include "SyncFolderIcon.h"

#include <QMenu>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Checks the menu the sync engine fills, the chooser it opens and the folder icon, with a new
// SyncWorld for each case. The menu tests find actions by position, so the order in which fill
// adds them is part of what is checked. Tests that leave the engine with work finish through
// drain, which advances the scheduler by zero, enqueues a marker, waits up to 60 s for it to run
// and then processes posted events. A world must exist before its ConfigHome, because the
// configuration folder lies inside the world's directory.
void drain(SyncWorld& w) {
    w.scheduler.advance(0ms);
    std::atomic<bool> done = false;
    w.sync->enqueue([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60'000));
    QCoreApplication::processEvents();
}

// Each test's own configuration folder, where the autostart entry goes.
struct ConfigHome {
    // The variable belongs to the whole process, so the object must live as long as anything in
    // the test reads or writes the autostart entry.
    explicit ConfigHome(const QTemporaryDir& dir) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"config"_s)));
    }
    ~ConfigHome() { qunsetenv("XDG_CONFIG_HOME"); }
};

} // namespace

TEST(SyncWindows, MenuItemsPerMode) {
    const QString toggle = u"Синхронизировать папку на компьютере"_s;
    const QString login = u"Запускать при входе в систему"_s;
    const QStringList on = {toggle,
                            u"Открыть папку «Velmora Cloud» в файловом менеджере"_s,
                            u"Приостановить"_s,
                            u"Синхронизировать сейчас"_s,
                            u"Выбрать папки для синхронизации…"_s,
                            u"Сменить расположение папки…"_s,
                            login};
    // The paused menu differs from the running one in the third title alone.
    QStringList paused = on;
    paused[2] = u"Продолжить синхронизацию"_s;
    struct Case {
        bool enabled;
        bool paused;
        bool login;
        QStringList titles;
    };
    // With sync off, the paused flag must not show: the second row is paused, yet expects the same
    // two titles as the first.
    const Case cases[] = {
        {false, false, false, {toggle, login}},
        {false, true, true, {toggle, login}},
        {true, false, true, on},
        {true, true, false, paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.paused << c.login);
        SyncWorld w;
        const ConfigHome config(w.dir);
        LoginItem::standard().setEnabled(c.login);
        w.sync->setEnabled(c.enabled);
        w.sync->setPaused(c.paused);
        QMenu menu;
        w.sync->fill(menu);
        QStringList titles;
        for (const QAction* action : menu.actions())
            titles << action->text();
        EXPECT_EQ(titles, c.titles);
        // The toggle comes first and the login switch last in both the two-item and the seven-item
        // menu, so these checks fit each row.
        EXPECT_TRUE(menu.actions().first()->isCheckable());
        EXPECT_EQ(menu.actions().first()->isChecked(), c.enabled);
        EXPECT_TRUE(menu.actions().last()->isCheckable());
        EXPECT_EQ(menu.actions().last()->isChecked(), c.login);
    }
}

TEST(SyncWindows, MenuItemsReachTheirOperations) {
    SyncWorld w;
    const ConfigHome config(w.dir);
    w.sync->setEnabled(true);
    QMenu menu;
    w.sync->fill(menu);
    const QList<QAction*> items = menu.actions();
    // Stops the test here on another count, since the fixed indexes below would reach wrong or
    // absent actions.
    ASSERT_EQ(items.size(), 7);

    items[1]->trigger();
    EXPECT_EQ(w.opener.opened, QList<QUrl>{QUrl::fromLocalFile(w.root())});
    items[2]->trigger();
    EXPECT_TRUE(w.sync->paused());
    items[3]->trigger();
    EXPECT_FALSE(w.sync->paused()) << "sync now clears the pause";
    // The spy starts after the pause items have run. Its wait counts only signals that arrive
    // while it waits, so the notice has to come through the event loop, not from inside trigger().
    QSignalSpy notified(w.sync.get(), &ObservableModel::changed);
    items[6]->trigger();
    EXPECT_TRUE(LoginItem::standard().enabled());
    EXPECT_TRUE(notified.wait(1000)) << "views re-read the login switch";
    items[6]->trigger();
    EXPECT_FALSE(LoginItem::standard().enabled());
    items[0]->trigger();
    EXPECT_FALSE(w.sync->enabled());
    drain(w);
}

TEST(SyncWindows, ChoosingFoldersBeforeAnyListing) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        SyncWorld w;
        w.sync->setEnabled(enabled);
        w.sync->chooseFolders();
        // QPointer turns null when the chooser is destroyed, which is how the end of the loop sees
        // that closing also deletes it.
        QPointer<SyncChooser> open = SyncChooser::current();
        ASSERT_TRUE(open);
        EXPECT_EQ(open->selection().node(SyncSelection::root).kids.size(), 0u);
        drain(w);
        EXPECT_EQ(w.cloud.log().count(u"GET tree"_s), enabled ? 1 : 0);
        open->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }));
    }
}

TEST(SyncWindows, TheFolderIconIsDrawnBesideTheState) {
    SyncWorld w;
    SyncFolderIcon::apply(w.root()); // the file manager's metadata may be absent here: ignored
    const QImage icon(CloudSync::dataFolder() + u"/folder-icon.png"_s);
    // A missing or unreadable file gives a null image of size 0×0, and reading pixels from that
    // would be out of range.
    ASSERT_EQ(icon.size(), QSize(512, 512));
    // Looks at every second pixel in both directions and stops at the first one that is not fully
    // transparent.
    const auto drawnIn = [&](const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                if (qAlpha(icon.pixel(x, y)) > 0)
                    return true;
        return false;
    };
    EXPECT_TRUE(drawnIn(QRect(0, 0, 140, 512))) << "the folder fills the square";
    // The square spans x 150 to 339 and y 202 to 391.
    EXPECT_TRUE(drawnIn(QRect(150, 392 - 190, 190, 190))) << "the cloud";
}
