// The chooser window offscreen: what it shows, what a click does to every row, and what Save hands over.
#include "SyncChooser.h"

#include "ScreenshotCheck.h"
#include "SyncFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Listings here hold files only; the chooser derives its folder rows from the slashes in the
// paths.
SyncItem file(qint64 size) {
    return SyncItem{false, size, 0, {}};
}

struct Saved {
    // Stays empty until Save calls back, which tells "nothing saved" from "saved with nothing
    // excluded".
    std::optional<QSet<QString>> excluded;
    bool trash = false;
};

// The callback keeps a reference to saved, so that object must outlive the chooser.
SyncChooser::Source source(SyncListing tree, QSet<QString> excluded, Saved& saved, bool enabled = true) {
    return {std::move(tree), std::move(excluded), u"/home/user/Velmora Cloud"_s, enabled,
            [&saved](const QSet<QString>& ex, bool trash) {
                saved.excluded = ex;
                saved.trash = trash;
            }};
}

// Matching by prefix lets callers leave out the size at the end of a title. The search stops at
// the first hit; a miss records a failure and yields an invalid index.
QModelIndex rowOf(const QTreeView& view, const QString& title) {
    const QModelIndexList found = view.model()->match(view.model()->index(0, 0), Qt::DisplayRole, title, 1,
                                                      Qt::MatchStartsWith | Qt::MatchRecursive);
    EXPECT_EQ(found.size(), 1) << title.toStdString();
    return found.value(0);
}

Qt::CheckState check(const QModelIndex& index) {
    return Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
}

} // namespace

TEST(SyncChooser, MixedTreeClicksAndSave) {
    SyncListing tree{{u"Photos/2024/a.jpg"_s, file(2'000'000)},
                     {u"Photos/2024/b.jpg"_s, file(3'000'000)},
                     {u"Photos/2023/c.jpg"_s, file(1'000'000)},
                     {u"Docs/report.pdf"_s, file(250'000)},
                     {u"notes.txt"_s, file(1200)}};
    // Forty one-byte files make a folder too long to open by itself, yet too small to change the
    // sizes shown.
    for (int i = 0; i < 40; ++i)
        tree.insert(u"Many/f%1"_s.arg(i), file(1));
    Saved saved;
    SyncChooser chooser(source(tree, {u"Photos/2023"_s, u"Docs"_s}, saved));
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    EXPECT_EQ(chooser.size(), QSize(560, 600));
    EXPECT_EQ(chooser.windowTitle(), u"Что синхронизировать с этим компьютером"_s);
    EXPECT_TRUE(
        chooser.findChild<QLabel*>(u"syncChooserNote"_s)->text().contains(u"в папке «Velmora Cloud»"_s));
    EXPECT_TRUE(chooser.findChild<QCheckBox*>(u"syncChooserTrash"_s)->isChecked());
    const QString shot = QCoreApplication::applicationDirPath() + u"/SyncChooser.png"_s;
    ASSERT_TRUE(chooser.grab().save(shot)) << shot.toStdString();

    auto* view = chooser.findChild<QTreeView*>(u"syncChooserOutline"_s);
    ASSERT_TRUE(view);
    // 6 MB is 2 + 3 + 1: a folder's size counts its excluded children too.
    const QModelIndex photos = rowOf(*view, u"📁 Photos   6 МБ"_s);
    EXPECT_TRUE(view->isExpanded(photos));
    EXPECT_FALSE(view->isExpanded(rowOf(*view, u"📁 Many   "_s))) << "40 children stay closed";
    // Mixed, because 2024 is on and 2023 is off.
    EXPECT_EQ(check(photos), Qt::PartiallyChecked);
    EXPECT_EQ(check(rowOf(*view, u"📁 Docs"_s)), Qt::Unchecked);
    EXPECT_EQ(check(rowOf(*view, u"📄 notes.txt"_s)), Qt::Checked);
    EXPECT_FALSE(view->model()->flags(photos) & Qt::ItemIsAutoTristate);
    const auto* summary = chooser.findChild<QLabel*>(u"syncChooserSummary"_s);
    // All files add up to about 6.25 MB, shown as 6.3. Without Photos/2023 (1 MB) and Docs (0.25
    // MB), about 5 MB remain.
    EXPECT_TRUE(summary->text().startsWith(u"На компьютере будет: 5 МБ из 6.3 МБ"_s))
        << summary->text().toStdString();

    // The view writes the box it drew; the row takes the selection's state instead: mixed turns on.
    ASSERT_TRUE(view->model()->setData(photos, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(check(photos), Qt::Checked);
    EXPECT_EQ(check(rowOf(*view, u"📁 2023"_s)), Qt::Checked) << "the rows below read their state again";
    // The row is already on, so writing Checked turns it off: the value passed in does not decide
    // the outcome.
    ASSERT_TRUE(view->model()->setData(rowOf(*view, u"📄 a.jpg"_s), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(check(photos), Qt::PartiallyChecked);

    chooser.findChild<QPushButton*>(u"syncChooserSave"_s)->click();
    ASSERT_TRUE(saved.excluded);
    // Photos/2023 left the set when Photos was turned on, and Docs was never touched. Only a.jpg
    // is named, not its folder, since b.jpg beside it is still wanted.
    EXPECT_EQ(*saved.excluded, (QSet<QString>{u"Docs"_s, u"Photos/2024/a.jpg"_s}));
    EXPECT_TRUE(saved.trash);
}

TEST(SyncChooser, Pictures) {
    // With the exclusions below, the picture shows all three box states: Photos mixed, Docs off
    // and notes.txt on.
    const SyncListing tree{{u"Photos/2024/a.jpg"_s, file(2'000'000)},
                           {u"Photos/2023/c.jpg"_s, file(1'000'000)},
                           {u"Docs/report.pdf"_s, file(250'000)},
                           {u"notes.txt"_s, file(1200)}};
    Saved saved;
    SyncChooser chooser(source(tree, {u"Photos/2023"_s, u"Docs"_s}, saved));
    ASSERT_FALSE(ScreenshotCheck::save(chooser, u"sync-chooser"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(chooser), QStringList());
}

TEST(SyncChooser, CancelStoresNothing) {
    Saved saved;
    SyncChooser::show(source({{u"a.txt"_s, file(1)}}, {}, saved));
    // A QPointer turns null when its object is destroyed, so the wait below can tell that Cancel
    // really deleted the window.
    QPointer<SyncChooser> open = SyncChooser::current();
    ASSERT_TRUE(open);
    SyncChooser::show(source({}, {}, saved));
    EXPECT_EQ(SyncChooser::current(), open) << "a second show only raises the open window";
    // Changes the selection first, so that Cancel has something to discard.
    open->findChild<QPushButton*>(u"syncChooserNone"_s)->click();
    open->findChild<QPushButton*>(u"syncChooserCancel"_s)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }));
    EXPECT_FALSE(SyncChooser::current());
    EXPECT_FALSE(saved.excluded);
}

TEST(SyncChooser, EmptyTreeTexts) {
    Saved saved;
    for (const bool enabled : {true, false}) {
        // With no rows to show, the enabled flag alone chooses between the loading text and the
        // request to turn sync on.
        SyncChooser chooser(source({}, {u"gone"_s}, saved, enabled));
        EXPECT_EQ(chooser.findChild<QLabel*>(u"syncChooserSummary"_s)->text(),
                  enabled ? u"Загружаю список из облака… Откройте окно ещё раз через несколько секунд."_s
                          : u"Включите синхронизацию, чтобы выбрать папки."_s);
        // Save still calls back here, and hands over the set the chooser was given.
        chooser.findChild<QPushButton*>(u"syncChooserSave"_s)->click();
        EXPECT_EQ(saved.excluded, QSet<QString>{u"gone"_s}) << "an empty tree keeps the stored set";
    }
}

TEST(SyncChooser, SaveAppliesToTheEngine) {
    SyncWorld w;
    w.cloud.putFile(u"Photos/a.jpg"_s, "a");
    w.cloud.putFile(u"notes.txt"_s, "n");
    // The pass downloads both files, so there are local copies for Save to act on, and gives the
    // chooser its tree.
    w.runPass();
    SyncChooser::show(*w.sync);
    QPointer<SyncChooser> open = SyncChooser::current();
    ASSERT_TRUE(open);
    auto* view = open->findChild<QTreeView*>(u"syncChooserOutline"_s);
    // Photos starts checked because nothing is excluded yet, so this click turns it off.
    ASSERT_TRUE(view->model()->setData(rowOf(*view, u"📁 Photos"_s), Qt::Unchecked, Qt::CheckStateRole));
    open->findChild<QPushButton*>(u"syncChooserSave"_s)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }));
    EXPECT_EQ(w.sync->excluded(), QSet<QString>{u"Photos"_s});
    std::atomic<bool> done = false;
    // Queued after Save's own work, so once this job has run the Trash step is over and the disk
    // can be checked. The flag is atomic because the job may run on another thread.
    w.sync->enqueue([&] { done = true; }); // the Trash step runs on the queue
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }));
    EXPECT_FALSE(QFileInfo::exists(w.local(u"Photos"_s))) << "moved to the Trash";
    EXPECT_TRUE(QFileInfo::exists(w.local(u"notes.txt"_s)));
}
