// Listings, the rows they become, thumbnails of the photos and the storage figures.
#include "CloudStoreFixture.h"
#include "NetErrorText.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Checks how listing replies become CloudItem rows, first through CloudRows::items alone and then
// through a store that talks to the fixture's fake cloud. The store tests prepare files or canned
// answers, run a load to its end with finish, then read the store's items, thumbnails, info and
// note next to the requests the fake server saw. Where two loads must overlap, a route is held,
// the older load started with startHeld and the newer one finished before the release. The helper
// pads its index to three digits, so 7 gives "p/007.png" and names sort in row order.
QString photo(int i) {
    return u"p/"_s + QString::number(i).rightJustified(3, u'0') + u".png"_s;
}

// A row's name falls back when "name" is no string or is empty: to "title", to the last component
// of "path", and to "Файл" when the row has none of them. The path keeps what the name drops:
// "2024/06/img.jpg" is shown as "img.jpg" but still addressed in full.
TEST(CloudRowsTest, RowsBecomeItems) {
    const struct {
        QJsonObject row;
        QString section;
        // The open folder. It is put in front of the name in the "files" cases, so "c" in "a/b"
        // becomes "a/b/c"; the albums and photos cases pass "a" as well and expect it to be left
        // out.
        QString folder;
        QString name;
        QString path;
        // True for a JSON true alone; the string "true" in the shares case leaves the row a file.
        bool directory;
    } cases[] = {
        {{{u"name"_s, u"a.txt"_s}}, u"files"_s, {}, u"a.txt"_s, u"a.txt"_s, false},
        {{{u"name"_s, u"c"_s}, {u"dir"_s, true}}, u"files"_s, u"a/b"_s, u"c"_s, u"a/b/c"_s, true},
        {{{u"name"_s, 5}, {u"title"_s, u"Отпуск"_s}}, u"albums"_s, u"a"_s, u"Отпуск"_s, u"Отпуск"_s, false},
        {{{u"path"_s, u"x/y.png"_s}, {u"dir"_s, u"true"_s}},
         u"shares"_s,
         {},
         u"y.png"_s,
         u"x/y.png"_s,
         false},
        {{{u"name"_s, u"2024/06/img.jpg"_s}}, u"photos"_s, u"a"_s, u"img.jpg"_s, u"2024/06/img.jpg"_s, false},
        {{}, u"trash"_s, {}, u"Файл"_s, u"Файл"_s, false},
        // An empty name is no name: the tile must not address the open folder itself.
        {{{u"name"_s, u""_s}, {u"title"_s, u"T"_s}}, u"files"_s, u"a"_s, u"T"_s, u"a/T"_s, false},
        {{{u"name"_s, u""_s}, {u"path"_s, u"p/q"_s}}, u"photos"_s, {}, u"q"_s, u"p/q"_s, false},
        {{{u"name"_s, u""_s}}, u"files"_s, u"a"_s, u"Файл"_s, u"a/Файл"_s, false},
    };
    for (const auto& c : cases) {
        // Albums are read under their own key, other sections under "items". The same row goes in
        // twice so that the second item can show where ids come from.
        const QJsonObject reply{
            {c.section == u"albums"_s ? u"albums"_s : u"items"_s, QJsonArray{c.row, c.row}}};
        const QList<CloudItem> items = CloudRows::items(reply, c.section, c.folder);
        ASSERT_EQ(items.size(), 2);
        // The id is the row's position in the list as text, which is why the second of two equal
        // rows is "1". It keeps duplicates apart, and the raw row travels along in the last field.
        const CloudItem expected{u"1"_s, c.name, c.path, c.directory, c.row};
        EXPECT_EQ(items[1], expected) << c.section.toStdString() << ' ' << c.path.toStdString();
    }
}

// One element that is no object empties the whole list, not just its own place: a good row
// followed by "x" gives nothing. A list under another section's key counts as missing, in both
// directions between "items" and "albums".
TEST(CloudRowsTest, MalformedListsAreEmpty) {
    const QJsonObject row{{u"name"_s, u"a"_s}};
    const struct {
        QJsonObject reply;
        QString section;
    } cases[] = {
        {{{u"items"_s, QJsonArray{row, u"x"_s}}}, u"files"_s}, {{{u"items"_s, u"x"_s}}, u"trash"_s},
        {{{u"other"_s, QJsonArray{row}}}, u"photos"_s},        {{{u"items"_s, QJsonArray{row}}}, u"albums"_s},
        {{{u"albums"_s, QJsonArray{row}}}, u"photos"_s},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(CloudRows::items(c.reply, c.section, {}).isEmpty()) << c.section.toStdString();
}

TEST_F(CloudStoreTest, ListingsPerSection) {
    cloud.putFile(u"docs/a.txt"_s, "a");
    cloud.makeFolder(u"docs/sub"_s);
    browser.setAlbums({QJsonObject{{u"id"_s, u"7"_s}, {u"title"_s, u"Море"_s}}});
    browser.setAlbum(u"7"_s, {QJsonObject{{u"name"_s, u"sea.jpg"_s}}});
    browser.addTrash(u"old.txt"_s, "old");

    // Loads a section to its end and returns the names now shown, so each expectation below also
    // replaces the rows of the one before.
    const auto shows = [&](const QString& section) {
        finish(cloudStore->load(section));
        return names(cloudStore->items());
    };
    // The folder must be set before the load, which takes the path to list from it; the rows then
    // carry "docs/" in their paths.
    cloudStore->folder.set(u"docs"_s);
    EXPECT_EQ(shows(u"files"_s), QStringList({u"a.txt"_s, u"sub"_s}));
    EXPECT_EQ(paths(cloudStore->items()), QStringList({u"docs/a.txt"_s, u"docs/sub"_s}));
    EXPECT_TRUE(cloudStore->items().at(1).directory);
    EXPECT_EQ(shows(u"albums"_s), QStringList({u"Море"_s}));
    // Choosing an album turns the photos load into a request for that album, seen as "GET album 7"
    // in the log.
    cloudStore->album.set(u"7"_s);
    EXPECT_EQ(shows(u"photos"_s), QStringList({u"sea.jpg"_s}));
    EXPECT_EQ(shows(u"trash"_s), QStringList({u"old.txt"_s}));
    EXPECT_EQ(shows(u"shares"_s), QStringList());
    EXPECT_EQ(cloudStore->note(), empty);
    // The log pins the order as well as the set: one request per section, and the single photo's
    // thumbnail straight after its album and before the next section's request.
    EXPECT_EQ(browser.log(), QStringList({u"GET list docs"_s, u"GET albums"_s, u"GET album 7"_s,
                                          u"GET thumb sea.jpg"_s, u"GET trash"_s, u"GET shares"_s}));

    // A well-formed reply with its rows under the wrong key is no error: the section reads as
    // empty, with the note for an empty section.
    browser.answer(u"albums"_s,
                   FakeResponse::json({{u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"a"_s}}}}}));
    EXPECT_EQ(shows(u"albums"_s), QStringList()) << "albums are read under \"albums\"";
    EXPECT_EQ(cloudStore->note(), empty);
    // The number 5 beside a good row discards both, and again the user sees an empty section and
    // not an error.
    browser.answer(u"trash"_s,
                   FakeResponse::json({{u"items"_s, QJsonArray{QJsonObject{{u"name"_s, u"a"_s}}, 5}}}));
    EXPECT_EQ(shows(u"trash"_s), QStringList());
    EXPECT_EQ(cloudStore->note(), empty);
}

TEST_F(CloudStoreTest, StorageInfoIsKeptUntilAnInfoLoadSucceeds) {
    browser.setPlans({QJsonObject{{u"id"_s, u"p100"_s}, {u"gb"_s, 100}, {u"price"_s, 99}}});
    cloud.putFile(u"a.txt"_s, "abc");
    // Both sections show the same figures. Clearing info before each round makes the second one
    // prove that its own load fetched them.
    for (const QString& section : {u"storage"_s, u"more"_s}) {
        cloudStore->info.set({});
        finish(cloudStore->load(section));
        // Three bytes are stored in the cloud, the length of "abc".
        EXPECT_EQ(cloudStore->info().value(u"used"_s).toInt(), 3) << section.toStdString();
        EXPECT_EQ(cloudStore->info().value(u"plans"_s).toArray().size(), 1);
        EXPECT_EQ(cloudStore->note(), QString());
    }
    const QJsonObject kept = cloudStore->info();
    // After a failed info load the note tells of the failure while the earlier figures stay, so
    // the screen does not fall back to blanks.
    cloud.fail(FakeCloud::Route::Info, FakeCloud::Fault{500});
    finish(cloudStore->load(u"storage"_s));
    EXPECT_EQ(cloudStore->note(), refused);
    EXPECT_EQ(cloudStore->info(), kept);
    finish(cloudStore->load(u"trash"_s));
    EXPECT_EQ(cloudStore->info(), kept) << "a listing leaves the figures alone";
}

TEST_F(CloudStoreTest, PhotosGetThumbnailsForTheFirstRowsOneAtATime) {
    QJsonArray rows;
    for (int i = 0; i < 200; ++i) {
        rows.append(QJsonObject{{u"name"_s, photo(i)}});
        // Photo 2 is listed but has no file behind it, so its thumbnail request is answered with
        // 404.
        if (i != 2)
            cloud.putFile(photo(i), "photo");
    }
    browser.setAlbum(u"all"_s, rows);
    browser.setThumbnail(photo(3), "not an image");

    hold(u"thumb"_s);
    // With the first thumbnail reply held, a loader that asked for several at once would show more
    // requests here. The wait gives such extra requests time to arrive before they are counted.
    QCoro::Task<> task = startHeld(u"thumb"_s, cloudStore->load(u"photos"_s));
    QTest::qWait(100);
    EXPECT_EQ(sent(u"thumb"_s).size(), 1) << "one thumbnail at a time";
    release(u"thumb"_s);
    finish(std::move(task));

    const QList<FakeRequest> thumbs = sent(u"thumb"_s);
    // The album has 200 rows but only the first 150 are asked for, indexes 0 to 149, and in row
    // order. The query is decoded before comparing because the "/" and "." of the path travel
    // percent-encoded.
    ASSERT_EQ(thumbs.size(), 150);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(QUrl::fromPercentEncoding(thumbs[i].url.query(QUrl::FullyEncoded).toUtf8()),
                  u"path="_s + photo(i));
    const QHash<QString, QImage> images = cloudStore->thumbnails();
    // 150 requests less the two that yield no picture, 2 and 3. Neither failure stops the ones
    // after it, as the presence of 4 and 149 shows.
    EXPECT_EQ(images.size(), 148);
    EXPECT_FALSE(images.contains(u"2"_s)) << "a 404 is skipped";
    EXPECT_FALSE(images.contains(u"3"_s)) << "bytes that are no image are skipped";
    // Thumbnails are keyed by the item's id, its row position as text, and not by its path.
    EXPECT_EQ(images.value(u"4"_s).size(), QSize(600, 300)) << "scaled to the long side's limit";
    EXPECT_TRUE(images.contains(u"149"_s));
    EXPECT_EQ(cloudStore->items().size(), 200);
}

TEST_F(CloudStoreTest, ANameNoFileSystemHoldsGetsNoThumbnailRequest) {
    const QString letters300 = QString(300, u'я'); // 600 bytes
    // The longest name still asked for: 125 letters of two bytes and the five of "x.png" make
    // exactly 255 bytes. The "p/" in front is not counted, since the limit holds for each
    // component of the path and not for the whole.
    const QString bytes255 = u"p/"_s + QString(125, u'я') + u"x.png"_s;
    const QStringList rows = {
        photo(0),
        letters300 + u".png"_s,
        QString(2'500'000, u'я') + u".png"_s, // 5 MB
        u"p/"_s + letters300 + u"/a.png"_s,   // in a folder of such a name
        bytes255,
    };
    QJsonArray album;
    for (const QString& name : rows)
        album.append(QJsonObject{{u"name"_s, name}});
    browser.setAlbum(u"all"_s, album);

    finish(cloudStore->load(u"photos"_s));
    // The over-long names are passed over before any request is made, including the one whose last
    // component is short but whose folder is not. Passing them over is no error, so the note stays
    // empty.
    EXPECT_EQ(browser.log().filter(u"GET thumb "_s),
              QStringList({u"GET thumb "_s + photo(0), u"GET thumb "_s + bytes255}));
    EXPECT_EQ(paths(cloudStore->items()), rows) << "every row is still shown";
    EXPECT_EQ(cloudStore->note(), QString());
}

// A reply longer than its cap is never read whole: a listing fails as a broken transfer does, a
// thumbnail is skipped.
TEST_F(CloudStoreTest, RepliesOverTheirCapsFailAsTheNetworkDoes) {
    // The largest body accepted, in bytes: 67,108,864 for a listing and 16,777,216 for a
    // thumbnail. A body of exactly the cap passes; one byte more does not.
    constexpr qsizetype listingCap = 64 * 1024 * 1024;
    constexpr qsizetype thumbnailCap = 16 * 1024 * 1024;
    // A valid listing of one row, padded with white space to `size` bytes.
    const auto listing = [](qsizetype size) {
        // White space after the closing brace is still valid JSON, so only the length can make the
        // load fail. The size asked for must not be below the body's own, or the padding count
        // would be negative.
        QByteArray body = R"({"items":[{"name":"a.txt"}]})";
        return body + QByteArray(size - body.size(), ' ');
    };
    browser.answer(u"trash"_s, FakeResponse::text(listing(listingCap + 1)));
    finish(cloudStore->load(u"trash"_s));
    EXPECT_EQ(cloudStore->note(), netErrorText(NetError::BadServerResponse));
    EXPECT_TRUE(cloudStore->items().isEmpty());

    // A picture followed by bytes its decoder skips, to `size` bytes in all.
    const auto padded = [](qsizetype size) {
        const QByteArray picture = FakeCloudBrowser::image({40, 20}, "PNG");
        return picture + QByteArray(size - picture.size(), '\0');
    };
    browser.setAlbum(u"all"_s,
                     QJsonArray{QJsonObject{{u"name"_s, photo(0)}}, QJsonObject{{u"name"_s, photo(1)}}});
    // The two pictures differ by a single byte of padding, which puts the limit exactly between
    // them.
    browser.setThumbnail(photo(0), padded(thumbnailCap));
    browser.setThumbnail(photo(1), padded(thumbnailCap + 1));
    finish(cloudStore->load(u"photos"_s));
    EXPECT_EQ(cloudStore->thumbnails().keys(), QStringList({u"0"_s})) << "only the one within the cap";
    // Unlike a listing over its cap, a thumbnail over its cap leaves no text for the user.
    EXPECT_EQ(cloudStore->note(), QString());
}

TEST_F(CloudStoreTest, ANewerLoadDropsTheOlderOnesResults) {
    cloud.putFile(u"a.png"_s, "a");
    cloud.putFile(u"b.png"_s, "b");
    browser.addTrash(u"old.txt"_s, "old");

    // The older listing arrives last.
    hold(u"album"_s);
    // The album reply is held while the trash load starts and ends, so the photos' answer comes
    // back to a store that has already moved on.
    QCoro::Task<> older = startHeld(u"album"_s, cloudStore->load(u"photos"_s));
    finish(cloudStore->load(u"trash"_s));
    release(u"album"_s);
    finish(std::move(older));
    EXPECT_EQ(names(cloudStore->items()), QStringList({u"old.txt"_s}));
    EXPECT_EQ(cloudStore->note(), QString());
    // The dropped listing must not go on to its thumbnails either; they would be fetched for rows
    // nobody sees.
    EXPECT_TRUE(sent(u"thumb"_s).isEmpty());

    // An older error is dropped too.
    browser.answer(u"album"_s, FakeResponse::text("", 500));
    hold(u"album"_s);
    older = startHeld(u"album"_s, cloudStore->load(u"photos"_s));
    finish(cloudStore->load(u"trash"_s));
    release(u"album"_s);
    finish(std::move(older));
    EXPECT_EQ(cloudStore->note(), QString());

    // A newer load stops the older one's thumbnails.
    hold(u"thumb"_s);
    // This time the older listing has arrived and its first thumbnail is on the way when the newer
    // load begins.
    older = startHeld(u"thumb"_s, cloudStore->load(u"photos"_s));
    finish(cloudStore->load(u"trash"_s));
    release(u"thumb"_s);
    finish(std::move(older));
    // Two pictures are stored, so a load left alone would ask for both. The count of one shows
    // that it stopped after the held reply, and the empty thumbnails show that this reply's
    // picture was dropped too.
    EXPECT_EQ(sent(u"thumb"_s).size(), 1);
    EXPECT_TRUE(cloudStore->thumbnails().isEmpty());
    EXPECT_EQ(names(cloudStore->items()), QStringList({u"old.txt"_s}));
}

} // namespace
