// The cloud browser, its tiles and its storage page as values of the store's fields, the shared section and
// the folder sync's state: the section table, the back row, the picker, the tiles' controls per section, the
// deletion dialog, and the storage figures.
#include "CloudBrowserRoutes.h"

#include "CloudStorageRoutes.h"
#include "CloudTileRoutes.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using CloudBrowserRoutes::Input;
using CloudBrowserRoutes::Page;

namespace {

// The expected action for a change of section, which the picker, the back row and the tiles all
// share.
CloudAction section(const QString& key) {
    return CloudAction::ofShell(ShellAction::withText(ShellAction::CloudSection, key));
}

// The name is the last part of the path: "a/b.txt" gives "b.txt", and "old.txt" stays whole. Each
// item gets the id "0", so a test that tells rows apart by id has to set its own.
CloudItem item(const QString& path, bool directory = false, QJsonObject data = {}) {
    return {u"0"_s, path.section(u'/', -1), path, directory, std::move(data)};
}

// Only the section is filled in; folder, album, note, busy and confirmation keep their defaults,
// and a test sets just the ones it is about.
Input in(const QString& sectionKey) {
    Input input;
    input.section = sectionKey;
    return input;
}

} // namespace

// Maps a section key to its page, its tile width and the index of the picked segment. Photos get
// narrow tiles and the other grids wide ones; the storage page has no tiles and gives 0. An index
// of -1 means that no segment is marked.
TEST(CloudBrowserRoutes, SectionTable) {
    const struct {
        QString key;
        Page page;
        int tileWidth;
        qsizetype chosen;
    } cases[] = {
        {u"photos"_s, Page::Grid, 170, 0},
        {u"albums"_s, Page::Grid, 420, 1},
        {u"files"_s, Page::Grid, 420, 2},
        {u"shares"_s, Page::Grid, 420, 3},
        {u"trash"_s, Page::Grid, 420, 4},
        {u"storage"_s, Page::Storage, 0, 5},
        // Not offered, yet it may come from elsewhere: the storage page, no segment.
        {u"more"_s, Page::Storage, 0, -1},
        // Unknown keys: the wide grid with no segment; keys compare exactly.
        {u"music"_s, Page::Grid, 420, -1},
        {u"Photos"_s, Page::Grid, 420, -1},
        {u""_s, Page::Grid, 420, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Title and picker name are checked for the unknown keys too, so they may not depend on
        // the section.
        const CloudBrowserRoutes::Browser shown = CloudBrowserRoutes::browser(in(c.key));
        EXPECT_EQ(shown.page, c.page);
        EXPECT_EQ(shown.tileWidth, c.tileWidth);
        EXPECT_EQ(shown.chosen, c.chosen);
        EXPECT_EQ(shown.title, u"Velmora Cloud"_s);
        EXPECT_EQ(shown.pickerName, u"Раздел"_s);
    }
    // The order matters as much as the words: the chosen indices in the table above count into
    // this list, from 0 for "Фото" to 5 for "Место".
    QStringList titles;
    for (const auto& segment : CloudBrowserRoutes::browser(in(u"photos"_s)).segments)
        titles << segment.title;
    EXPECT_EQ(titles,
              (QStringList{u"Фото"_s, u"Альбомы"_s, u"Файлы"_s, u"Ссылки"_s, u"Корзина"_s, u"Место"_s}));
}

// Empty parts count for nothing, so leading, trailing and doubled slashes drop out: "a//b/" has
// the parts a and b, and its parent is "a". A single part, a lone slash and the empty text all
// give the root, written as the empty text.
TEST(CloudBrowserRoutes, ParentFolders) {
    const struct {
        QString folder;
        QString parent;
    } cases[] = {
        {u"a/b/c"_s, u"a/b"_s}, {u"a"_s, u""_s}, {u"/a/b/"_s, u"a"_s},
        {u"a//b/"_s, u"a"_s},   {u""_s, u""_s},  {u"/"_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudBrowserRoutes::parent(c.folder), c.parent) << c.folder.toStdString();
}

TEST(CloudBrowserRoutes, PickerAndBackRow) {
    // Without a text these two calls clear the field.
    const CloudAction noFolder = CloudAction::of(CloudCall::SetFolder);
    const CloudAction noAlbum = CloudAction::of(CloudCall::SetAlbum);
    const CloudAction load = CloudAction::of(CloudCall::Load);

    // The shown section is "files", segment 2, so that one is asked for its rechoose actions and
    // segment 1, "albums", for its choose actions.
    Input input = in(u"files"_s);
    input.folder = u"a/b"_s;
    CloudBrowserRoutes::Browser shown = CloudBrowserRoutes::browser(input);
    // Another section: folder and album go, and the section changes (which loads); the shown one starts
    // over at the root with a load of its own, since no section change follows.
    EXPECT_EQ(shown.segments.at(1).choose, (QList{noFolder, noAlbum, section(u"albums"_s)}));
    EXPECT_EQ(shown.segments.at(2).rechoose, (QList{noFolder, noAlbum, load}));
    EXPECT_TRUE(shown.backShown);
    EXPECT_EQ(shown.backFolder, u"a/b"_s);
    EXPECT_EQ(shown.backTitle, u"‹ Назад"_s);
    // One step up, from "a/b" to "a". The load comes last, because it has to list the new folder,
    // and it is needed because the section stays the same.
    EXPECT_EQ(shown.back, (QList{CloudAction::of(CloudCall::SetFolder, u"a"_s), load}));

    // Inside an album: back to the albums, the folder left as it is.
    input = in(u"photos"_s);
    input.folder = u"x/y"_s;
    // Folder and album are both set here, and the album wins: the row leads out of the album and
    // does not go up from "x/y".
    input.album = u"7"_s;
    shown = CloudBrowserRoutes::browser(input);
    EXPECT_TRUE(shown.backShown);
    // No load at the end: the section changes from photos to albums, and that change loads by
    // itself.
    EXPECT_EQ(shown.back, (QList{noAlbum, section(u"albums"_s)}));

    // An album open with no folder: the row with an empty folder text; neither: no row.
    input.folder.clear();
    EXPECT_TRUE(CloudBrowserRoutes::browser(input).backShown);
    EXPECT_EQ(CloudBrowserRoutes::browser(input).backFolder, u""_s);
    // A fresh input in the same section has neither folder nor album, and so no row.
    EXPECT_FALSE(CloudBrowserRoutes::browser(in(u"files"_s)).backShown);
}

// Busy turns off the two buttons that change the cloud, while refreshing and the note stay as they
// are.
TEST(CloudBrowserRoutes, HeaderWhileBusy) {
    for (const bool busy : {false, true}) {
        Input input = in(u"files"_s);
        input.busy = busy;
        input.note = u"<b>x</b>"_s;
        const CloudBrowserRoutes::Browser shown = CloudBrowserRoutes::browser(input);
        // The same action in both passes, so a reload can be asked for during a running operation.
        EXPECT_EQ(shown.refresh, QList{CloudAction::of(CloudCall::Load)}) << "never disabled";
        EXPECT_EQ(shown.uploadEnabled, !busy);
        EXPECT_EQ(shown.newFolderEnabled, !busy);
        // The section of the press goes along, whatever the section is when the store gets to it.
        EXPECT_EQ(shown.upload, QList{CloudAction::of(CloudCall::Upload, u"files"_s)});
        EXPECT_EQ(shown.newFolder, QList{CloudAction::of(CloudCall::MakeFolder, u"files"_s)});
        // The note is handed on unescaped; showing the tag as plain text is left to the label.
        EXPECT_EQ(shown.note, u"<b>x</b>"_s);
    }
}

// Section, kind of row and busy decide a tile's buttons. In files, photos and unknown sections
// busy disables them; in albums, trash and shares they stay enabled. A folder has no viewing,
// download or share button and carries a folder sign in its title.
TEST(CloudTileRoutes, ControlsBySectionKindAndBusy) {
    // line is the button line within the tile, counted from 0. The four file buttons take two
    // lines of two, while the two buttons of trash and shares fit on one.
    struct Expected {
        QString name;
        QString title;
        int line;
        bool enabled;
        bool destructive;
    };
    // An album's id and title travel in the row's data and not in the item's own fields.
    const QJsonObject albumRow{{u"id"_s, u"7"_s}, {u"title"_s, u"Море"_s}};
    const struct {
        const char* what;
        QString section;
        CloudItem row;
        bool busy;
        QString title;
        QList<Expected> controls;
    } cases[] = {
        {"a file in files",
         u"files"_s,
         item(u"a/b.txt"_s),
         false,
         u"b.txt"_s,
         {{u"view"_s, u"Просмотр"_s, 0, true, false},
          {u"download"_s, u"Скачать"_s, 0, true, false},
          {u"share"_s, u"Поделиться"_s, 1, true, false},
          {u"deleteItem"_s, u"Удалить"_s, 1, true, true}}},
        {"a folder in files, busy",
         u"files"_s,
         item(u"a/c"_s, true),
         true,
         u"📁 c"_s,
         {{u"open"_s, u"Открыть"_s, 0, false, false}, {u"deleteItem"_s, u"Удалить"_s, 1, false, true}}},
        {"a photo, busy",
         u"photos"_s,
         item(u"p/1.png"_s),
         true,
         u"1.png"_s,
         {{u"view"_s, u"Просмотр"_s, 0, false, false},
          {u"download"_s, u"Скачать"_s, 0, false, false},
          {u"share"_s, u"Поделиться"_s, 1, false, false},
          {u"deleteItem"_s, u"Удалить"_s, 1, false, true}}},
        {"an unknown section",
         u"music"_s,
         item(u"m.mp3"_s),
         false,
         u"m.mp3"_s,
         {{u"view"_s, u"Просмотр"_s, 0, true, false},
          {u"download"_s, u"Скачать"_s, 0, true, false},
          {u"share"_s, u"Поделиться"_s, 1, true, false},
          {u"deleteItem"_s, u"Удалить"_s, 1, true, true}}},
        {"an album, busy",
         u"albums"_s,
         item(u"Море"_s, false, albumRow),
         true,
         u"Море"_s,
         {{u"openAlbum"_s, u"Открыть альбом"_s, 0, true, false}}},
        {"trash, busy",
         u"trash"_s,
         item(u"old.txt"_s),
         true,
         u"old.txt"_s,
         {{u"restore"_s, u"Восстановить"_s, 0, true, false}, {u"deleteItem"_s, u"Удалить"_s, 0, true, true}}},
        {"a share, busy",
         u"shares"_s,
         item(u"s.txt"_s),
         true,
         u"s.txt"_s,
         {{u"copyLink"_s, u"Скопировать"_s, 0, true, false}, {u"revoke"_s, u"Отозвать"_s, 0, true, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One row and no thumbnails, so each case stands alone and index 0 below is the row under
        // test.
        const LazyRows<CloudTileRoutes::Tile> tiles = CloudTileRoutes::tiles({c.row}, c.section, c.busy, {});
        ASSERT_EQ(tiles.size(), 1);
        EXPECT_EQ(tiles[0].key, c.row.path) << "rows key on their path";
        EXPECT_EQ(tiles[0].title, c.title);
        // An ASSERT, because the loop indexes both lists by the expected length and would run past
        // a shorter one.
        ASSERT_EQ(tiles[0].controls.size(), c.controls.size());
        for (qsizetype i = 0; i < c.controls.size(); ++i) {
            // Compared by position, so a change in the order of the buttons fails as well.
            const CloudTileRoutes::Control& control = tiles[0].controls[i];
            EXPECT_EQ(control.name, c.controls[i].name);
            EXPECT_EQ(control.title, c.controls[i].title) << control.name.toStdString();
            EXPECT_EQ(control.line, c.controls[i].line) << control.name.toStdString();
            EXPECT_EQ(control.enabled, c.controls[i].enabled) << control.name.toStdString();
            EXPECT_EQ(control.destructive, c.controls[i].destructive) << control.name.toStdString();
        }
    }
}

// Checks what a press sends, button by button. The actions are plain values, compared in order,
// and nothing is carried out.
TEST(CloudTileRoutes, WhatTheControlsDo) {
    // Finds the button by name and returns a copy of its actions, which outlives the local rows.
    const auto actions = [](const QString& sectionKey, const CloudItem& row, const QString& name) {
        const LazyRows<CloudTileRoutes::Tile> tiles = CloudTileRoutes::tiles({row}, sectionKey, false, {});
        for (const auto& control : tiles.at(0).controls)
            if (control.name == name)
                return control.actions;
        // The failure has to be recorded here: the empty list returned next is also the expected
        // result for a link that cannot be copied, so a missing button would otherwise pass.
        ADD_FAILURE() << "no control " << name.toStdString();
        return QList<CloudAction>();
    };
    const CloudItem folder = item(u"a/c"_s, true);
    const CloudItem file = item(u"a/b.txt"_s);
    // A folder opened from any section: the folder, then "files", then a load of its own.
    EXPECT_EQ(actions(u"photos"_s, folder, u"open"_s),
              (QList{CloudAction::of(CloudCall::SetFolder, u"a/c"_s), section(u"files"_s),
                     CloudAction::of(CloudCall::Load)}));
    // These calls carry the whole item and not just its path, so the store works on the row as it
    // was when pressed.
    EXPECT_EQ(actions(u"files"_s, file, u"view"_s), QList{CloudAction::ofItem(CloudCall::Open, file)});
    EXPECT_EQ(actions(u"files"_s, file, u"download"_s), QList{CloudAction::ofItem(CloudCall::Save, file)});
    EXPECT_EQ(actions(u"files"_s, file, u"share"_s), QList{CloudAction::ofItem(CloudCall::Share, file)});
    // The delete button only asks for confirmation; the request itself comes from the dialog's
    // actions, checked in DeletionBySection.
    EXPECT_EQ(actions(u"files"_s, file, u"deleteItem"_s),
              QList{CloudAction::ofItem(CloudCall::Confirm, file)});

    // An album's id only as a text: a number opens every photo.
    const CloudItem textAlbum = item(u"A"_s, false, {{u"id"_s, u"7"_s}});
    // The same album id as a JSON number. It is not converted: the album is set to the empty text,
    // as the second expectation below shows.
    const CloudItem numberAlbum = item(u"B"_s, false, {{u"id"_s, 7}});
    EXPECT_EQ(actions(u"albums"_s, textAlbum, u"openAlbum"_s),
              (QList{CloudAction::of(CloudCall::SetAlbum, u"7"_s), section(u"photos"_s)}));
    EXPECT_EQ(actions(u"albums"_s, numberAlbum, u"openAlbum"_s),
              (QList{CloudAction::of(CloudCall::SetAlbum, u""_s), section(u"photos"_s)}));

    // Ids and tokens keep their JSON type; a row without one sends the empty text.
    const struct {
        // Three ids: the number 12, the text "12" and none. QJsonValue tells the first two apart,
        // so a conversion on the way would fail the comparison.
        QJsonObject row;
        QJsonValue sent;
    } ids[] = {{{{u"id"_s, 12}}, 12}, {{{u"id"_s, u"12"_s}}, u"12"_s}, {{}, u""_s}};
    // Each value is used twice, as a trash row's id and, copied to "token", as a share's token.
    for (const auto& c : ids) {
        // The last argument is the section the change was made in.
        EXPECT_EQ(actions(u"trash"_s, item(u"t"_s, false, c.row), u"restore"_s),
                  QList{CloudAction::mutate(u"trash/restore"_s, {{u"id"_s, c.sent}}, u"trash"_s)});
        QJsonObject share;
        // The third case leaves the token out altogether instead of storing an empty one.
        if (c.row.contains(u"id"_s))
            share[u"token"_s] = c.row[u"id"_s];
        EXPECT_EQ(actions(u"shares"_s, item(u"s"_s, false, share), u"revoke"_s),
                  QList{CloudAction::mutate(u"share/revoke"_s, {{u"token"_s, c.sent}}, u"shares"_s)});
    }
    // Copying: a text link only; any other does nothing.
    EXPECT_EQ(actions(u"shares"_s, item(u"s"_s, false, {{u"url"_s, u"https://x.test/s/1"_s}}), u"copyLink"_s),
              QList{CloudAction::of(CloudCall::Copy, u"https://x.test/s/1"_s)});
    // A link that is a number counts as no link, and so does the missing one in the next check;
    // both give an empty action list and not a copy of the empty text.
    EXPECT_EQ(actions(u"shares"_s, item(u"s"_s, false, {{u"url"_s, 5}}), u"copyLink"_s),
              QList<CloudAction>());
    EXPECT_EQ(actions(u"shares"_s, item(u"s"_s), u"copyLink"_s), QList<CloudAction>());
}

// Thumbnails are looked up by the row's id, and only in the photos.
TEST(CloudTileRoutes, ThumbnailsOnlyInPhotosUnderTheRowsId) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    CloudItem first = item(u"p/1.png"_s);
    CloudItem second = item(u"p/2.png"_s);
    // Both items start with the id "0"; the second needs its own to match the only entry in the
    // hash.
    second.id = u"1"_s;
    const QHash<QString, QImage> thumbnails{{u"1"_s, image}};
    const LazyRows<CloudTileRoutes::Tile> photos =
        CloudTileRoutes::tiles({first, second}, u"photos"_s, true, thumbnails);
    // No image under the id "0": the tile has neither a picture nor anything to do when it is
    // pressed.
    EXPECT_TRUE(photos[0].thumbnail.isNull());
    EXPECT_TRUE(photos[0].openThumbnail.isEmpty());
    EXPECT_EQ(photos[1].thumbnail, image);
    // Still a way in while the store is busy; the store then ignores it.
    EXPECT_EQ(photos[1].openThumbnail, QList{CloudAction::ofItem(CloudCall::Open, second)});
    // The id matches here too, but another section leaves the picture out.
    EXPECT_TRUE(CloudTileRoutes::tiles({second}, u"files"_s, false, thumbnails)[0].thumbnail.isNull());
}

// The section decides which request the dialog sends: in the trash the row is purged for good by
// its id, elsewhere it is moved to the trash by its path.
TEST(CloudBrowserRoutes, DeletionBySection) {
    // The id is a number and has to stay one in the request. The photos case uses this item as
    // well and still sends only the path, "old.txt".
    const CloudItem withId = item(u"old.txt"_s, false, {{u"id"_s, 42}});
    const CloudItem withoutId = item(u"d/old.txt"_s);
    const struct {
        QString section;
        CloudItem row;
        QString title;
        CloudAction change;
    } cases[] = {
        {u"trash"_s, withId, u"Удалить навсегда"_s,
         CloudAction::mutate(u"trash/purge"_s, {{u"id"_s, 42}}, u"trash"_s)},
        {u"trash"_s, withoutId, u"Удалить навсегда"_s,
         CloudAction::mutate(u"trash/purge"_s, {{u"id"_s, u""_s}}, u"trash"_s)},
        {u"files"_s, withoutId, u"В корзину"_s,
         CloudAction::mutate(u"delete"_s, {{u"path"_s, u"d/old.txt"_s}}, u"files"_s)},
        {u"photos"_s, withId, u"В корзину"_s,
         CloudAction::mutate(u"delete"_s, {{u"path"_s, u"old.txt"_s}}, u"photos"_s)},
    };
    // Ends both ways out of the dialog. After a deletion it comes second, behind the request.
    const CloudAction end = CloudAction::of(CloudCall::EndConfirming);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section.toStdString());
        Input input = in(c.section);
        input.confirmation = c.row;
        const auto shown = CloudBrowserRoutes::deletion(input);
        // The result is optional; the checks below dereference it.
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->message, u"Подтвердить удаление?"_s);
        EXPECT_EQ(shown->destroyTitle, c.title);
        EXPECT_EQ(shown->destroy, (QList{c.change, end}));
        EXPECT_EQ(shown->cancelTitle, u"Отмена"_s);
        EXPECT_EQ(shown->cancel, QList{end}) << "cancel sends nothing";
    }
    // With no item to confirm there is no dialog, even in the trash.
    EXPECT_FALSE(CloudBrowserRoutes::deletion(in(u"trash"_s)));
}

// Figures of the wrong type or missing ones become 0, and a bad list of plans becomes an empty
// one; neither spoils the other fields.
TEST(CloudStorageRoutes, ParsesTheFigures) {
    const QJsonObject plan{{u"id"_s, u"p1"_s}, {u"gb"_s, 100}, {u"price"_s, 199}};
    // What to note in the rows: a single entry that is no object empties the whole list of plans,
    // yet "used" keeps its 5. A price of 1.5 becomes 0 and not 1, and the plan stays listed with
    // its object unchanged. 1e300 stops at the largest 64-bit value.
    const struct {
        const char* what;
        QJsonObject info;
        CloudStorageRoutes::Info parsed;
    } cases[] = {
        {"empty", {}, {0, 0, {}}},
        {"a fraction is cut", {{u"used"_s, 1.9e9}, {u"quota"_s, 1e10}}, {1900000000, 10000000000, {}}},
        {"a text is no number", {{u"used"_s, u"12"_s}, {u"quota"_s, true}}, {0, 0, {}}},
        {"a plan", {{u"plans"_s, QJsonArray{plan}}}, {0, 0, {{100, 199, plan}}}},
        {"one plan not an object lists none",
         {{u"used"_s, 5}, {u"plans"_s, QJsonArray{plan, 3}}},
         {5, 0, {}}},
        {"a plan without gb or with a fraction",
         {{u"plans"_s, QJsonArray{QJsonObject{{u"price"_s, 1.5}}}}},
         {0, 0, {{0, 0, QJsonObject{{u"price"_s, 1.5}}}}}},
        {"plans not a list", {{u"plans"_s, plan}}, {0, 0, {}}},
        {"beyond 64 bits saturates", {{u"used"_s, 1e300}}, {std::numeric_limits<qint64>::max(), 0, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CloudStorageRoutes::Info parsed = CloudStorageRoutes::parse(c.info);
        EXPECT_EQ(parsed.used, c.parsed.used);
        EXPECT_EQ(parsed.quota, c.parsed.quota);
        // Includes each plan's original object, which the buy button later hands to the store.
        EXPECT_EQ(parsed.plans, c.parsed.plans);
    }
}

TEST(CloudStorageRoutes, PageLinesAndButtons) {
    const QJsonObject plan{{u"id"_s, u"p1"_s}, {u"gb"_s, 100}, {u"price"_s, 199}};
    for (const bool busy : {false, true}) {
        // The arguments are the figures, busy, the sync status, then whether syncing is on and
        // whether it is paused.
        const CloudStorageRoutes::Page page =
            CloudStorageRoutes::page({{{u"used"_s, 1.9e9}, {u"quota"_s, 5}, {u"plans"_s, QJsonArray{plan}}},
                                      busy,
                                      u"<b>s</b>"_s,
                                      true,
                                      false});
        // Written out in whole digits, though the figure comes in as a double. Usage above the
        // quota, here 1900000000 of 5 bytes, is shown as it is.
        EXPECT_EQ(page.usage, u"Занято: 1900000000 байт · всего: 5 байт"_s);
        EXPECT_EQ(page.syncStatus, u"<b>s</b>"_s);
        ASSERT_EQ(page.plans.size(), 1);
        EXPECT_EQ(page.plans[0].text, u"100 ГБ · 199 ₽"_s);
        EXPECT_EQ(page.plans[0].buy, CloudAction::buy(plan)) << "the whole plan goes to the store";
        // Busy affects buying only; text, status and action are the same in both passes.
        EXPECT_EQ(page.plans[0].buyEnabled, !busy);
    }
    // Reduces the sync buttons to title and action kind for a given pair of settings, with no
    // figures and the store busy.
    const auto buttons = [](bool enabled, bool paused) {
        QList<QPair<QString, ShellAction::Kind>> shown;
        const CloudStorageRoutes::Page page = CloudStorageRoutes::page({{}, true, {}, enabled, paused});
        for (const auto& button : page.syncButtons)
            shown.append({button.title, button.action.shell.kind});
        return shown;
    };
    using Row = QPair<QString, ShellAction::Kind>;
    // The order is part of the check: the two lines further down rely on the on/off button being
    // first and the pause button last.
    EXPECT_EQ(buttons(true, false), (QList<Row>{{u"Отключить синхронизацию"_s, ShellAction::ToggleSync},
                                                {u"Папка на компьютере"_s, ShellAction::OpenSyncFolder},
                                                {u"Выбрать папки"_s, ShellAction::ChooseSyncFolders},
                                                {u"Пауза"_s, ShellAction::ToggleSyncPause}}));
    // The two settings are independent: with syncing off and paused, the first button offers to
    // turn it on and the last one to continue.
    EXPECT_EQ(buttons(false, true).first().first, u"Включить синхронизацию"_s);
    EXPECT_EQ(buttons(false, true).last().first, u"Продолжить"_s);
}

// A view may change only the rows whose picture changed instead of rebuilding its tiles; this
// holds the short way to the same result as the full one.
TEST(CloudTileRoutes, ThumbnailsUpdatedInPlaceEqualTilesMadeAfresh) {
    // Two images of one size that differ only in colour, so a replaced picture can be noticed only
    // by its content.
    QImage red(4, 3, QImage::Format_RGB32), blue(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    QList<CloudItem> items;
    for (int i = 0; i < 4; ++i) {
        items.append(item(u"p/"_s + QString::number(i) + u".png"_s));
        // Thumbnails are found by id, so the four rows need different ones.
        items.last().id = QString::number(i);
    }
    // Rows 0 and 1 begin with a picture, rows 2 and 3 without.
    const QHash<QString, QImage> before{{u"0"_s, red}, {u"1"_s, red}};
    // Against the pictures above, the changed rows are 3, then 0, then 0 again, then 0 and 1. Row
    // 2 has no picture in any case.
    const QHash<QString, QImage> afters[] = {
        {{u"0"_s, red}, {u"1"_s, red}, {u"3"_s, blue}}, // one arrives
        {{u"0"_s, blue}, {u"1"_s, red}},                // one replaced
        {{u"1"_s, red}},                                // one gone
        {},                                             // all gone, as a new load starts
    };
    for (const auto& after : afters) {
        // Starts again from the old pictures in each pass, so one case does not build on another.
        QList<CloudTileRoutes::Tile> shown =
            CloudTileRoutes::tiles(items, u"photos"_s, false, before).toList();
        // For a picture that is gone, value() returns a null image, and the row has to lose its
        // thumbnail.
        for (const qsizetype row : CloudTileRoutes::thumbnailChanges(items, u"photos"_s, before, after))
            shown[row] = CloudTileRoutes::withThumbnail(shown[row], items[row], after.value(items[row].id));
        // Whole tiles are compared, not just pictures. A changed row left out of the list fails
        // here; a row listed needlessly does not, since it is rewritten with the same picture.
        EXPECT_EQ(shown, CloudTileRoutes::tiles(items, u"photos"_s, false, after).toList()) << after.size();
        // Other sections show no thumbnails, so there is nothing to update whatever the hashes
        // hold.
        EXPECT_TRUE(CloudTileRoutes::thumbnailChanges(items, u"files"_s, before, after).isEmpty());
    }
}
