// The cloud browser over the real store and the fake cloud: when it loads, the picker and the back row,
// the header while busy, what a reload keeps, the tiles' controls, the store call of each control, the
// deletion dialog and the storage page.
#include "CloudViewFixture.h"
#include "RowListView.h"
#include "SectionPicker.h"
#include "SyncChooser.h"

#include <QJsonArray>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

// Three digits with leading zeros, "big/f007.txt" for 7, so that the order of the names is also
// the order of the numbers.
QString file(int i) {
    return u"big/f"_s + QString::number(i).rightJustified(3, u'0') + u".txt"_s;
}

} // namespace

// Follows the log of listings through hiding and showing: a hidden browser asks for nothing,
// however often the section changes, and on appearing it makes one request for the section of that
// moment.
TEST_F(CloudViewTest, LoadsOnAppearanceAndOnSectionChangesWhileShown) {
    cloud.putFile(u"a.txt"_s, "a");
    make(u"files"_s);
    // Changed between making and showing. The log below starts with the trash, so the section
    // given to make is not listed.
    summary.section.set(u"trash"_s);
    redraw();
    EXPECT_EQ(listings(), QStringList()) << "nothing while hidden";

    showAndLoad();
    EXPECT_EQ(listings(), QStringList{u"GET trash"_s});
    // The sidebar's change, while shown.
    dispatcher.perform(ShellAction::withText(ShellAction::CloudSection, u"files"_s));
    settleLoad();
    // The space after "list" is followed by the folder, which is empty at the root.
    EXPECT_EQ(listings(), (QStringList{u"GET trash"_s, u"GET list "_s}));
    EXPECT_EQ(names(cloudStore->items()), QStringList{u"a.txt"_s});

    view->hide();
    dispatcher.perform(ShellAction::withText(ShellAction::CloudSection, u"shares"_s));
    redraw();
    // Still the two listings from before; the change to shares is only noticed when the browser is
    // shown.
    EXPECT_EQ(listings().size(), 2) << "none while hidden";
    // Shown again: the appearance loads the section of this moment.
    view->show();
    settleLoad();
    EXPECT_EQ(listings().last(), u"GET shares"_s);
}

TEST_F(CloudViewTest, PickerStartsSectionsAtTheirTop) {
    // One file deep in folders and one at the root, so the rows tell which of the two was listed.
    cloud.putFile(u"a/b/deep.txt"_s, "d");
    cloud.putFile(u"top.txt"_s, "t");
    // Set before the first load, which therefore starts inside a/b.
    cloudStore->folder.set(u"a/b"_s);
    cloudStore->album.set(u"7"_s);
    make(u"files"_s);
    showAndLoad();
    EXPECT_EQ(names(cloudStore->items()), QStringList{u"deep.txt"_s});

    // The segment shown, chosen again: the root of the files, loaded (the grid would else keep a/b's rows
    // while new folders and uploads went to the root).
    QTest::mouseClick(child(u"cloudPicker.files"_s), Qt::LeftButton);
    settleLoad();
    EXPECT_EQ(cloudStore->folder(), u""_s);
    EXPECT_EQ(cloudStore->album(), u""_s);
    EXPECT_EQ(listings().last(), u"GET list "_s);
    EXPECT_EQ(names(cloudStore->items()), (QStringList{u"a"_s, u"top.txt"_s}));

    // Another segment: folder and album cleared, the section set, one load.
    cloudStore->folder.set(u"a"_s);
    cloudStore->album.set(u"9"_s);
    // Marks the end of the log, so that mid() below holds only what the press caused: exactly one
    // listing, although three fields change.
    const qsizetype before = listings().size();
    QTest::mouseClick(child(u"cloudPicker.photos"_s), Qt::LeftButton);
    settleLoad();
    EXPECT_EQ(summary.section(), u"photos"_s);
    EXPECT_EQ(cloudStore->folder(), u""_s);
    EXPECT_EQ(cloudStore->album(), u""_s);
    // With the album cleared, the photos list the album "all".
    EXPECT_EQ(listings().mid(before), QStringList{u"GET album all"_s});

    // "more" chooses no segment and shows the storage page.
    dispatcher.perform(ShellAction::withText(ShellAction::CloudSection, u"more"_s));
    settleLoad();
    // The picker is left without a key, so no segment looks chosen for a section it does not
    // offer.
    EXPECT_EQ(child<SectionPicker>(u"cloudPicker"_s)->key(), u""_s);
    EXPECT_TRUE(child<QWidget>(u"cloudStorage"_s)->isVisible());
    EXPECT_EQ(child<SectionPicker>(u"cloudPicker"_s)->accessibleName(), u"Раздел"_s);
}

// Walks the back row through its three cases: up one folder, out of an album, and up to the root,
// where the row disappears.
TEST_F(CloudViewTest, BackRow) {
    cloud.putFile(u"a/b/c/x.txt"_s, "x");
    cloudStore->folder.set(u"a/b/c"_s);
    make(u"files"_s);
    showAndLoad();
    QPushButton* back = child(u"cloudBack"_s);
    ASSERT_TRUE(back->isVisible());
    EXPECT_EQ(child<QLabel>(u"cloudFolder"_s)->text(), u"a/b/c"_s);
    back->click();
    settleLoad();
    EXPECT_EQ(cloudStore->folder(), u"a/b"_s);
    EXPECT_EQ(listings().last(), u"GET list a/b"_s);

    // Inside an album: back to the albums, the folder kept.
    cloudStore->album.set(u"7"_s);
    // Photos with an album set is the state that opening an album leads to. The folder a/b from
    // the step before is still set, and going back must leave it alone.
    dispatcher.perform(ShellAction::withText(ShellAction::CloudSection, u"photos"_s));
    settleLoad();
    back->click();
    settleLoad();
    EXPECT_EQ(summary.section(), u"albums"_s);
    EXPECT_EQ(cloudStore->album(), u""_s);
    EXPECT_EQ(cloudStore->folder(), u"a/b"_s);
    // One listing of the albums, brought by the section change alone.
    EXPECT_EQ(listings().last(), u"GET albums"_s);

    // The section is "albums" after the last step, so going up a folder first needs a return to
    // the files.
    cloudStore->folder.set(u"a"_s);
    dispatcher.perform(ShellAction::withText(ShellAction::CloudSection, u"files"_s));
    settleLoad();
    back->click();
    settleLoad();
    EXPECT_EQ(cloudStore->folder(), u""_s);
    EXPECT_FALSE(back->isVisible()) << "at the root, with no album open";
}

// Busy is set by hand, without a running operation, so only the header's answer to the field is
// tested.
TEST_F(CloudViewTest, HeaderWhileBusy) {
    make(u"files"_s);
    showAndLoad();
    cloudStore->busy.set(true);
    redraw();
    EXPECT_FALSE(child(u"cloudUpload"_s)->isEnabled());
    EXPECT_FALSE(child(u"cloudNewFolder"_s)->isEnabled());
    ASSERT_TRUE(child(u"cloudRefresh"_s)->isEnabled());
    // Counts the listings around the press: a refresh while busy must reach the cloud and not just
    // look enabled.
    const qsizetype before = listings().size();
    child(u"cloudRefresh"_s)->click();
    settleLoad();
    EXPECT_EQ(listings().size(), before + 1);
    cloudStore->busy.set(false);
}

// Rows are recognised by their path across a reload, which lets the list keep its position and its
// focused button. The second half makes sure that another folder does not inherit either.
TEST_F(CloudViewTest, AReloadKeepsTheScrollPositionAndFocusAFolderChangeDoesNot) {
    // Eighty files, to overflow the window and give the list something to scroll.
    for (int i = 0; i < 80; ++i)
        cloud.putFile(file(i), "x");
    // The same names under another folder: "big/f007.txt" becomes "other/f007.txt". With equal
    // names and an equal count, neither a shorter list nor a name of its own explains the return
    // to the top; only the path differs.
    for (int i = 0; i < 80; ++i)
        cloud.putFile(u"other/"_s + file(i).section(u'/', 1), "x");
    cloudStore->folder.set(u"big"_s);
    make(u"files"_s);
    showAndLoad();
    auto* grid = child<RowListView>(u"cloudGrid"_s);
    QScrollBar* bar = grid->verticalScrollBar();
    // Without a range to scroll, the checks of the position would compare 0 with 0 and prove
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    // Lets the list build the rows for the new position before one is looked up.
    redraw();
    const int scrolled = bar->value();
    // Takes whatever widget lies at a point inside the viewport and goes from it to its row and
    // the row's tile, so the test does not depend on which row has scrolled there.
    QWidget* inView = grid->rowWidget(grid->rowOf(grid->viewport()->childAt(40, 40)));
    ASSERT_TRUE(inView);
    // Kept to recognise the tile later: the button might survive the reload and yet be serving
    // another row.
    const QString tileName = inView->objectName();
    QPushButton* focused = inView->findChild<QPushButton*>(u"view"_s);
    focused->setFocus();
    // Needed as a starting point; if focus is not granted here, the later check says nothing about
    // the reload.
    ASSERT_TRUE(focused->hasFocus());

    child(u"cloudRefresh"_s)->click(); // a click in code leaves the focus where it is
    settleLoad();
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_TRUE(focused->hasFocus());
    // The button sits two levels below its tile, hence the two parents.
    EXPECT_EQ(focused->parentWidget()->parentWidget()->objectName(), tileName);

    // Another folder: its listing starts at the top, with no tile focused.
    cloudStore->folder.set(u"other"_s);
    child(u"cloudRefresh"_s)->click();
    settleLoad();
    // Shows that the new listing has arrived before position and focus are judged.
    EXPECT_EQ(names(cloudStore->items()).size(), 80);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(grid->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(CloudViewTest, TileControlsReachTheStore) {
    cloud.putFile(u"docs/a.txt"_s, "a");
    // A real PNG, so that its thumbnail can be decoded, unlike the one set for "docs" below.
    cloud.putFile(u"p.png"_s, FakeCloudBrowser::image({8, 6}, "PNG"));
    cloud.makeFolder(u"docs/sub"_s);
    browser.setThumbnail(u"docs"_s, "not an image");
    make(u"photos"_s);
    // Listed in this order, the folder gets the id "0" and the picture "1", the keys under which
    // thumbnails are stored.
    browser.setAlbum(u"all"_s, {QJsonObject{{u"name"_s, u"docs"_s}, {u"path"_s, u"docs"_s}, {u"dir"_s, true}},
                                QJsonObject{{u"name"_s, u"p.png"_s}, {u"path"_s, u"p.png"_s}}});
    showAndLoad();
    // Waits for that one id and not for a count of two, which would not be reached, as the
    // folder's thumbnail cannot be decoded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloudStore->thumbnails().contains(u"1"_s); }, 5000));
    redraw();
    EXPECT_TRUE(control(1, u"view"_s)->isVisible());
    EXPECT_TRUE(tile(1)->findChild<QAbstractButton*>(u"thumbnail"_s)->isVisible());
    // A row whose thumbnail failed shows its title and buttons only.
    EXPECT_FALSE(tile(0)->findChild<QAbstractButton*>(u"thumbnail"_s)->isVisible());
    EXPECT_TRUE(control(0, u"open"_s)->isVisible());

    // A folder opened from the photos: "files", two loads; the later one's rows stand.
    const qsizetype before = listings().size();
    control(0, u"open"_s)->click();
    settleLoad();
    EXPECT_EQ(summary.section(), u"files"_s);
    // One listing comes from the section change and one from the button's own load. Both name the
    // new folder, because it is set before either starts.
    EXPECT_EQ(listings().mid(before), (QStringList{u"GET list docs"_s, u"GET list docs"_s}));
    // Puts the file in row 0 and the folder in row 1, which the presses below rely on.
    EXPECT_EQ(names(cloudStore->items()), (QStringList{u"a.txt"_s, u"sub"_s}));
    EXPECT_TRUE(control(1, u"open"_s)->isVisible());
    // Tiles may keep a hidden button for later use, so both a missing and a hidden one are
    // accepted.
    const QPushButton* download = control(1, u"download"_s);
    EXPECT_TRUE(!download || !download->isVisible()) << "no download of a folder";

    // Download asks where to save; share sends its request.
    files.saveAnswers = {std::nullopt};
    control(0, u"download"_s)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return files.proposedNames == QStringList{u"a.txt"_s}; }, 5000));
    control(0, u"share"_s)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.log().last().startsWith(u"POST share"_s); }, 5000));
    // Lets the share finish before the test takes down the store it runs in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cloudStore->busy(); }, 5000));
}

// Each control, pressed in the browser, makes its own store call on its own row: what reaches the cloud
// names the row pressed and the section the press was made in.
TEST_F(CloudViewTest, EachControlCallsTheStoreForItsOwnRow) {
    // Three files at the root give three rows in the files and in the photos, enough to tell the
    // pressed row from its neighbours.
    for (int i = 0; i < 3; ++i) {
        const QString name = u"p%1.png"_s.arg(i);
        cloud.putFile(name, FakeCloudBrowser::image({8, 6}, "PNG"));
    }
    browser.setAlbums({QJsonObject{{u"id"_s, u"7"_s}, {u"title"_s, u"Море"_s}},
                       QJsonObject{{u"id"_s, u"8"_s}, {u"title"_s, u"Горы"_s}}});
    // Holds a single photo, while the store's "all" lists them all.
    browser.setAlbum(u"8"_s, {QJsonObject{{u"name"_s, u"p1.png"_s}, {u"path"_s, u"p1.png"_s}}});
    QTemporaryDir local;
    const QString upload = local.filePath(u"up.txt"_s);
    {
        // The block closes the file, which writes its content out, before any case uploads it.
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("up");
    }
    // The button `name` of the tile at `row`, or of the header without a row, which must read `title`.
    const auto press = [this](int row, const QString& name, const QString& title) {
        // Returns the press for later, when the case runs. Its values are captured by copy,
        // because the arguments are gone by then.
        return [this, row, name, title] {
            QPushButton* button = row < 0 ? child(name) : control(row, name);
            // Leaves only this function on failure; the case then fails again, as the expected
            // request does not arrive.
            ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
            EXPECT_EQ(button->text(), title);
            button->click();
        };
    };
    // The cases run in order on the same fake cloud, and the row counts depend on it. Deleting
    // p2.png leaves two photos for the upload; the upload creates the folder "Загрузки", so the
    // files are back to three rows for the last case.
    const struct {
        const char* what;
        QString section;
        qsizetype rows;               // the tiles before the press
        std::function<void()> before; // answers for the store's questions
        std::function<void()> press;
        QStringList sent; // what reached the cloud, listings and thumbnails aside
        // Empty means that the album is not checked; an empty sectionAfter means that the section
        // must stay as it was.
        QString album = {};
        QString sectionAfter = {};
    } cases[] = {
        {"Просмотр", u"photos"_s, 3, [] {}, press(1, u"view"_s, u"Просмотр"_s), {u"GET download p1.png"_s}},
        {"a thumbnail",
         u"photos"_s,
         3,
         [] {},
         [this] {
             // The picture itself is the button here. It sends the same request as the viewing
             // button, for row 2.
             auto* thumbnail = tile(2)->findChild<QAbstractButton*>(u"thumbnail"_s);
             ASSERT_TRUE(thumbnail->isVisible());
             thumbnail->click();
         },
         {u"GET download p2.png"_s}},
        {"Скачать",
         u"files"_s,
         3,
         [&] { files.saveAnswers = {local.filePath(u"saved.png"_s)}; },
         press(1, u"download"_s, u"Скачать"_s),
         {u"GET download p1.png"_s}},
        {"Поделиться",
         u"files"_s,
         3,
         [] {},
         press(1, u"share"_s, u"Поделиться"_s),
         {u"POST share 7 p1.png"_s}},
        {"Открыть альбом",
         u"albums"_s,
         2,
         [] {},
         press(1, u"openAlbum"_s, u"Открыть альбом"_s),
         {u"GET album 8"_s},
         u"8"_s,
         u"photos"_s},
        {"the last of three deleted",
         u"files"_s,
         3,
         [&] {
             // Answer 0 is the first button, the one that deletes.
             seams.dialogs.answers = {DialogAnswer{0, {}, {}}};
         },
         press(2, u"deleteItem"_s, u"Удалить"_s),
         {u"POST delete p2.png"_s}},
        {"Загрузить",
         u"photos"_s,
         2,
         [&] { files.fileAnswers = {QStringList{upload}}; },
         press(-1, u"cloudUpload"_s, u"Загрузить"_s),
         {u"PUT upload Загрузки/up.txt"_s}},
        {"Новая папка",
         u"files"_s,
         3,
         [&] {
             // The last field is the text typed into the dialog, here the new folder's name.
             seams.dialogs.answers = {DialogAnswer{0, {}, {u"новая"_s}}};
         },
         press(-1, u"cloudNewFolder"_s, u"Новая папка"_s),
         {u"POST mkdir новая"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The album case leaves "8" behind, and the photo cases after it would list only that
        // album.
        cloudStore->album.set(u"all"_s);
        make(c.section);
        showAndLoad();
        ASSERT_EQ(cloudStore->items().size(), c.rows);
        // The thumbnail case needs its button on screen, so the pictures must have arrived before
        // the press.
        if (c.section == u"photos"_s)
            ASSERT_TRUE(QTest::qWaitFor([&] { return cloudStore->thumbnails().size() == c.rows; }, 5000));
        redraw();
        // Two marks for two logs: deletions and new folders are answered by the fake cloud that
        // the folder sync uses too, and the others by the browser's fake.
        const qsizetype browsed = browser.log().size();
        const qsizetype synced = cloud.log().size();
        // The answers must be in place before the press, since the question may come up at once.
        c.before();
        c.press();
        // Some calls start on a later turn (the dialog, the section's load) and some never set busy.
        const auto sent = [&] {
            QStringList lines;
            // The browser's lines come before the cloud's whatever their time, which does no harm
            // while each case expects a single request.
            for (const QString& line : browser.log().mid(browsed) + cloud.log().mid(synced))
                if (!line.startsWith(u"GET list"_s) && !line.startsWith(u"GET thumb"_s) &&
                    !line.startsWith(u"GET albums"_s) && line != u"GET album all"_s)
                    lines << line;
            return lines;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return sent() == c.sent; }, 5000))
            << sent().join(u" | "_s).toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cloudStore->busy() && !cloudStore->loading(); }, 5000));
        // Checked again once the store is idle: the first wait ends at the first match, and a
        // second request sent later would slip past it.
        EXPECT_EQ(sent(), c.sent);
        if (!c.album.isEmpty())
            EXPECT_EQ(cloudStore->album(), c.album);
        EXPECT_EQ(summary.section(), c.sectionAfter.isEmpty() ? c.section : c.sectionAfter);
        view.reset();
        cloudStore->cleanupPreview();
    }
    // One question for a place over all the cases: downloading asks, viewing does not.
    EXPECT_EQ(files.proposedNames, QStringList{u"p1.png"_s});
}

// Presses the buttons of rows whose data lacks a field or holds one of another type, with the rows
// set by hand after the load.
TEST_F(CloudViewTest, ShareAndTrashRows) {
    browser.addTrash(u"old.txt"_s, "old");
    make(u"shares"_s);
    showAndLoad();
    // The fake's shares come from "share"; a row without a text link is set by hand.
    cloudStore->items.set({CloudItem{u"0"_s, u"s"_s, u"s"_s, false, {{u"token"_s, 5}, {u"url"_s, 3}}},
                           CloudItem{u"1"_s, u"t"_s, u"t"_s, false, {{u"url"_s, u"https://x.test/s/t"_s}}}});
    redraw();
    // Compares the count of changes and not the text, so even writing the same text again would be
    // noticed.
    const qint64 changes = seams.pasteboard.changeCount();
    control(0, u"copyLink"_s)->click();
    EXPECT_EQ(seams.pasteboard.changeCount(), changes) << "no text link: the clipboard untouched";
    control(1, u"copyLink"_s)->click();
    EXPECT_EQ(seams.pasteboard.text(), u"https://x.test/s/t"_s);
    cloudStore->busy.set(true);
    redraw();
    EXPECT_TRUE(control(0, u"revoke"_s)->isEnabled()) << "never disabled";
    // The press is made while idle, so that the request below depends on the row alone.
    cloudStore->busy.set(false);
    redraw();
    control(0, u"revoke"_s)->click();
    // The token 5 is a number in the row, and it reaches the fake as it stands.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.log().contains(u"POST share/revoke 5"_s); }, 5000));
    // The store has to come to rest first; a late reload of the shares could still replace the
    // rows set below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cloudStore->busy() && !cloudStore->loading(); }, 5000));

    // A trash row without "id" is restored with the empty text.
    dispatcher.perform(ShellAction::withText(ShellAction::CloudSection, u"trash"_s));
    // The load must be over before the row is set by hand, or its result would overwrite it.
    settleLoad();
    cloudStore->items.set({CloudItem{u"0"_s, u"old.txt"_s, u"old.txt"_s, false, {}}});
    redraw();
    control(0, u"restore"_s)->click();
    // Nothing follows the space, because the id sent is empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.log().contains(u"POST trash/restore "_s); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cloudStore->busy() && !cloudStore->loading(); }, 5000));
}

// Each way of leaving the dialog, from the button on the tile to the request: one request for the
// deleting button, none for cancel or close, and the confirmation cleared in every case.
TEST_F(CloudViewTest, DeletionDialog) {
    browser.addTrash(u"old.txt"_s, "old");
    // The id of the purged row is not known here, so its expected line ends in a space and gets
    // the id in the loop.
    const struct {
        const char* what;
        QString section;
        QString folder;
        int answer; // the button, -1 for closed
        QString title;
        QString sent; // none: nothing sent
    } cases[] = {
        {"into the trash", u"files"_s, u"d"_s, 0, u"В корзину"_s, u"POST delete d/a.txt"_s},
        {"cancelled", u"files"_s, u"d"_s, 1, u"В корзину"_s, {}},
        {"closed", u"files"_s, u"d"_s, -1, u"В корзину"_s, {}},
        {"purged", u"trash"_s, {}, 0, u"Удалить навсегда"_s, u"POST trash/purge "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back in each pass, since the first case deletes it.
        cloud.putFile(u"d/a.txt"_s, "a");
        cloudStore->folder.set(c.folder);
        make(c.section);
        showAndLoad();
        ASSERT_FALSE(cloudStore->items().isEmpty());
        // Goes through QVariant so that an id given as a number or as a text ends up as text. A
        // row without an id gives the empty text.
        const QString id = cloudStore->items().at(0).data.value(u"id"_s).toVariant().toString();
        // "delete" is the folder sync's route too: the fake cloud answers it.
        const qsizetype before = browser.log().size();
        // This log is emptied while the browser's is marked, so the lambda below reads the one
        // from its start and the other from the mark.
        cloud.clearLog();
        const auto posts = [&] {
            QStringList sent;
            for (const QString& line : browser.log().mid(before) + cloud.log())
                if (line.startsWith(u"POST"_s))
                    sent << line;
            return sent;
        };
        // Emptied so that the count below speaks for this press only: one question, asked once.
        seams.dialogs.requests.clear();
        seams.dialogs.answers = {DialogAnswer{c.answer, {}, {}}};
        control(0, u"deleteItem"_s)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !cloudStore->confirmation(); }, 5000))
            << "any close clears it";
        ASSERT_EQ(seams.dialogs.requests.size(), 1);
        const DialogRequest& asked = seams.dialogs.requests[0];
        EXPECT_EQ(asked.message, u"Подтвердить удаление?"_s);
        EXPECT_EQ(asked.buttons, (QStringList{c.title, u"Отмена"_s}));
        // The same order as the titles: answer 0 in the table is the deleting button and 1 the
        // cancelling one.
        EXPECT_EQ(asked.roles, (QList{DialogRequest::Role::Destructive, DialogRequest::Role::Cancel}));
        // Waits for the store to finish before the requests are counted, so that cancelling is not
        // passed merely because a request was still on its way.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cloudStore->busy() && !cloudStore->loading(); }, 5000));
        EXPECT_EQ(posts(), c.sent.isEmpty()
                               ? QStringList()
                               : QStringList{c.sent + (c.section == u"trash"_s ? id : QString())});
        view.reset();
    }
}

// Goes through the page's buttons with the real store and shell behind them: buying, choosing
// folders, and the two sync switches.
TEST_F(CloudViewTest, StoragePage) {
    browser.setPlans(QJsonArray{QJsonObject{{u"id"_s, u"p100"_s}, {u"gb"_s, 100}, {u"price"_s, 199}}});
    make(u"storage"_s);
    showAndLoad();
    auto* buy = child(u"buyPlan"_s);
    ASSERT_TRUE(buy);
    EXPECT_TRUE(buy->isVisible());
    cloudStore->busy.set(true);
    redraw();
    EXPECT_FALSE(buy->isEnabled());
    // A click on a disabled button does nothing in Qt, so the page has to take up the idle state
    // before the press.
    cloudStore->busy.set(false);
    redraw();
    buy->click();
    // The purchase ends in a web address being opened; the seam records it, so no browser is
    // started.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seams.urls.opened.isEmpty(); }, 5000));

    // Choosing folders is the shell's: its chooser opens (and a pass starts where there is no listing).
    child(u"chooseSyncFolders"_s)->click();
    ASSERT_TRUE(SyncChooser::current());
    // Closed before the test goes on to the sync buttons.
    SyncChooser::current()->close();
    redraw();

    // The sync buttons follow the engine's settings as the shell's actions flip them.
    EXPECT_EQ(child(u"toggleSync"_s)->text(), u"Включить синхронизацию"_s);
    child(u"toggleSync"_s)->click();
    redraw();
    EXPECT_EQ(child(u"toggleSync"_s)->text(), u"Отключить синхронизацию"_s);
    // Syncing has just been turned on and is not paused, so the button offers the pause.
    EXPECT_EQ(child(u"toggleSyncPause"_s)->text(), u"Пауза"_s);
    child(u"toggleSyncPause"_s)->click();
    redraw();
    EXPECT_EQ(child(u"toggleSyncPause"_s)->text(), u"Продолжить"_s);
    // Pressed while paused: the first button still follows only whether syncing is on.
    child(u"toggleSync"_s)->click();
    redraw();
    EXPECT_EQ(child(u"toggleSync"_s)->text(), u"Включить синхронизацию"_s);
}

TEST_F(CloudViewTest, ABrowserOfItsOwnStore) {
    cloud.putFile(u"own.txt"_s, "o");
    summary.section.set(u"files"_s);
    // Constructed without a store, so the view makes one, reached through store().
    view = std::make_unique<NativeCloudView>(services());
    ASSERT_NE(&view->store(), cloudStore.get());
    view->show();
    // The waits ask the view's own store; the fixture's has no part in this load and would tell
    // nothing about it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->store().items().size() == 1; }, 5000));
    EXPECT_EQ(view->store().items().at(0).name, u"own.txt"_s);
    // The rows may be there before the load is marked as over; waiting for that keeps the view
    // from being destroyed in the middle of it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->store().loading(); }, 5000));
}
