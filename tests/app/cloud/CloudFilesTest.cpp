// Previews in private folders, saving where the user chooses, and what is left behind.
#include "CloudStoreFixture.h"
#include "FileMode.h"
#include "Translation.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Checks what opening and saving cloud files leave on the real disk. Opening downloads into a new
// private folder under previewRoot() and publishes it as the store's preview; saving downloads the
// same way and then puts the file at the chosen path. The folders are listed in temporary() and go
// away on cleanupPreview, after a failed download or with the store, while a new store sweeps old
// ones. Tests therefore run an operation to its end, then look at names, modes, contents and
// whatever remains in the root.
class CloudFilesTest : public CloudStoreTest {
protected:
    // Every test starts with this file in the cloud, and item points at it, so "body" on disk
    // marks a finished download.
    CloudFilesTest() { cloud.putFile(u"docs/a.txt"_s, "body"); }

    // The marker keeps a file that cannot be opened apart from an empty one, and shows up readably
    // in a failed comparison.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Hidden and System widen the listing to dot files, broken links and special files, so that
    // such leftovers count too.
    QStringList rootEntries() const {
        return QDir(previewRoot())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static void age(const QString& path, int days) {
        const timeval old{::time(nullptr) - days * 86400, 0};
        const timeval times[2] = {old, old};
        // lutimes changes a link itself and not its target, which the sweep test needs for its
        // link. The array holds the access time, then the modification time; 2 days puts both
        // 172800 seconds back.
        ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
    }

    const Item item{u"0"_s, u"a.txt"_s, u"docs/a.txt"_s, false, {}};
    // Save targets and link targets live here, apart from the preview root, so they do not disturb
    // the counts of rootEntries.
    QTemporaryDir elsewhere;
};

TEST_F(CloudFilesTest, EachOpeningGetsAPrivateFolderUntilCleanUp) {
    finish(cloudStore->open(item));
    ASSERT_TRUE(cloudStore->preview()) << cloudStore->note().toStdString();
    // Copied, because the next opening replaces the store's current preview.
    const NativeCloudStore::Preview first = *cloudStore->preview();
    EXPECT_EQ(cloudStore->note(), QString());
    EXPECT_FALSE(cloudStore->busy());
    finish(cloudStore->open(item));
    ASSERT_TRUE(cloudStore->preview());
    const NativeCloudStore::Preview second = *cloudStore->preview();
    EXPECT_NE(first.id, second.id);

    // The prefix is followed by a UUID in capital letters without braces, in groups of 8, 4, 4, 4
    // and 12 digits.
    const QRegularExpression folderName(
        u"^VelmoraHub-preview-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    for (const NativeCloudStore::Preview& preview : {first, second}) {
        const QFileInfo file(preview.file);
        EXPECT_EQ(file.fileName(), u"a.txt"_s);
        EXPECT_EQ(file.absoluteDir().dirName().contains(folderName), true) << preview.file.toStdString();
        // The folder must lie directly under the root, not deeper.
        EXPECT_EQ(file.absolutePath(), QDir(previewRoot()).filePath(file.absoluteDir().dirName()));
        // Only the owner may enter the folder or read the file.
        EXPECT_EQ(fileMode(file.absolutePath()), 0700u);
        EXPECT_EQ(fileMode(preview.file), 0600u);
        EXPECT_EQ(contents(preview.file), "body");
    }
    EXPECT_EQ(fileMode(previewRoot()), 0700u);
    EXPECT_EQ(cloudStore->temporary().size(), 2);
    EXPECT_EQ(rootEntries().size(), 2)
        << "the download became the preview: " << rootEntries().join(u' ').toStdString();

    // One call removes the folders of both openings, not just that of the current preview.
    cloudStore->cleanupPreview();
    EXPECT_FALSE(cloudStore->preview());
    EXPECT_TRUE(cloudStore->temporary().isEmpty());
    EXPECT_EQ(rootEntries(), QStringList());
}

TEST_F(CloudFilesTest, ARefusedDownloadLeavesNothing) {
    cloud.fail(FakeCloud::Route::Download, FakeCloud::Fault{401});
    finish(cloudStore->open(item));
    EXPECT_EQ(cloudStore->note(), signInAgain);
    EXPECT_FALSE(cloudStore->preview());
    EXPECT_FALSE(cloudStore->busy());
    // A failed download must take its folder along, both from the disk and from the store's own
    // list.
    EXPECT_EQ(rootEntries(), QStringList());
    EXPECT_TRUE(cloudStore->temporary().isEmpty());
}

TEST_F(CloudFilesTest, AServerPathNeverLeavesItsFolder) {
    // The fake holds no file at this path, so the fault supplies a body for the download, which is
    // read back below.
    cloud.fail(FakeCloud::Route::Download, FakeCloud::Fault{0, QByteArray("dots")});
    finish(cloudStore->open(Item{u"0"_s, u".."_s, u"docs/.."_s, false, {}}));
    ASSERT_TRUE(cloudStore->preview()) << cloudStore->note().toStdString();
    const QString file = cloudStore->preview()->file;
    // The last component is "..", which names no file, so the translated fallback is used. Joined
    // as it stands, it would point from the private folder up to the root.
    EXPECT_EQ(QFileInfo(file).fileName(), L(u"Файл"_s));
    EXPECT_EQ(QFileInfo(file).absolutePath(), cloudStore->temporary().first());
    EXPECT_EQ(contents(file), "dots");
}

TEST_F(CloudFilesTest, ANameNoFileSystemHoldsOpensUnderItsStart) {
    // 600 bytes, and 5 MB: an address read on a worker.
    for (const qsizetype letters : {300, 2'500'000}) {
        SCOPED_TRACE(letters);
        const QString name = QString(letters, u'я') + u".txt"_s;
        cloud.putFile(name, "named at length");
        // The log is compared as a whole, so it must not carry over the request of the previous
        // turn.
        cloud.clearLog();
        finish(cloudStore->open(Item{u"0"_s, name, name, false, {}}));
        ASSERT_TRUE(cloudStore->preview()) << cloudStore->note().toStdString();
        // The server is asked for the full name; only the name on disk is shortened.
        EXPECT_EQ(cloud.log(), QStringList{u"GET download "_s + name});
        const QString shown = QFileInfo(cloudStore->preview()->file).fileName();
        // Each of these letters takes 2 bytes in UTF-8: 125 of them and the 4-byte extension make
        // 254, while one more would make 256. The cut falls before the extension, which is kept.
        EXPECT_EQ(shown, QString(125, u'я') + u".txt"_s) << "as many letters as 255 bytes take";
        EXPECT_EQ(contents(cloudStore->preview()->file), "named at length");
        cloudStore->cleanupPreview();
    }
}

TEST_F(CloudFilesTest, SavingReplacesAFileButNeverAFolder) {
    QList<bool> busy;
    QObject::connect(cloudStore.get(), &ObservableModel::willChange,
                     [&] { busy.append(cloudStore->busy()); });
    // With no answer queued the save counts as cancelled, yet the name has already been proposed.
    finish(cloudStore->save(item));
    EXPECT_EQ(files.proposedNames, QStringList({u"a.txt"_s}));
    EXPECT_FALSE(busy.contains(true)) << "a cancelled save never sets busy";
    EXPECT_TRUE(portal.server.requests().isEmpty());

    const QString target = elsewhere.filePath(u"a.txt"_s);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old text is longer than "body", so writing over it without truncating would leave a tail
    // that the comparison finds.
    old.write("old contents");
    old.close();
    files.saveAnswers = {target};
    finish(cloudStore->save(item));
    EXPECT_EQ(cloudStore->note(), u"Файл сохранён."_s);
    EXPECT_EQ(contents(target), "body");
    // The saved file is for the owner only, also when it takes the place of an existing one.
    EXPECT_EQ(fileMode(target), 0600u);
    EXPECT_FALSE(cloudStore->busy());

    const QString folder = elsewhere.filePath(u"folder"_s);
    // The folder is not empty, so its surviving child shows that nothing was cleared away to make
    // room.
    ASSERT_TRUE(QDir().mkpath(folder + u"/inside"_s));
    files.saveAnswers = {folder};
    finish(cloudStore->save(item));
    // The note is the system's own text for a target that is a directory.
    EXPECT_EQ(cloudStore->note(), QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_TRUE(QFileInfo(folder + u"/inside"_s).isDir());
    EXPECT_FALSE(cloudStore->busy());
}

TEST_F(CloudFilesTest, TheProposedSaveNameIsAlwaysAFileName) {
    // Names as a listing gives them: the last component of what the row says, as proposedSaveName makes it.
    const QString fallback = L(u"Файл"_s);
    // The last row holds a right-to-left override, which would make the name appear to end in pdf.
    // It is dropped, so the proposed name shows its real ending.
    const std::pair<const char*, QString> rows[] = {
        {"docs/a.txt", u"a.txt"_s},
        {"a b.txt", u"a b.txt"_s},
        {"docs/..", fallback},
        {"..", fallback},
        {"docs/.", fallback},
        {"docs/", fallback},
        {"x\u202Efdp.exe", u"xfdp.exe"_s},
    };
    for (const auto& [row, proposed] : rows) {
        SCOPED_TRACE(row);
        // The row goes through the same parser as a listing, with nothing but a name, so the save
        // sees an item built the usual way.
        const QList<Item> items = CloudRows::items(
            QJsonObject{{u"items"_s, QJsonArray{QJsonObject{{u"name"_s, QString::fromUtf8(row)}}}}},
            u"files"_s, {});
        ASSERT_EQ(items.size(), 1);
        files.proposedNames.clear();
        finish(cloudStore->save(items.first()));
        EXPECT_EQ(files.proposedNames, QStringList{proposed});
    }
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "each save was cancelled";
}

TEST_F(CloudFilesTest, SavingOntoAnotherFileSystem) {
    // The previews on a memory file system, the destination on the disk of the build tree.
    QTemporaryDir memory(u"/dev/shm/velmora-previews-XXXXXX"_s);
    QTemporaryDir disk(QDir::currentPath() + u"/velmora-save-XXXXXX"_s);
    struct stat a {};
    struct stat b {};
    // A plain rename works within one file system only. If both directories share a device, the
    // test would not reach the case it is for, so it is skipped.
    if (!memory.isValid() || !disk.isValid() ||
        ::stat(QFile::encodeName(memory.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(disk.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system here";
    // Replaces the fixture's store with one whose preview root lies on the memory file system.
    cloudStore = std::make_unique<NativeCloudStore>(
        model, CloudStoreServices{noTunnel.tunnel, cookies, clock, seams.urls, seams.pasteboard,
                                  seams.dialogs, files, memory.filePath(u"previews"_s)});
    const QString target = disk.filePath(u"a.txt"_s);
    files.saveAnswers = {target};
    finish(cloudStore->save(item));
    EXPECT_EQ(cloudStore->note(), u"Файл сохранён."_s);
    EXPECT_EQ(contents(target), "body");
    EXPECT_EQ(fileMode(target), 0600u);
    // Hidden files are listed too, so a partial copy left beside the target would be found.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"a.txt"_s}));
    const QString folder = cloudStore->temporary().value(0);
    EXPECT_TRUE(QDir(folder).isEmpty()) << "the download is removed";
}

TEST_F(CloudFilesTest, TheStoreGoingAwayCancelsAndRemovesEverything) {
    finish(cloudStore->open(item));
    ASSERT_TRUE(cloudStore->preview());
    hold(u"download"_s);
    // One preview is complete and a second download is under way when the store is destroyed, so
    // both kinds of folder have to go.
    QCoro::Task<> open = startHeld(u"download"_s, cloudStore->open(item));
    cloudStore.reset();
    release(u"download"_s);
    // The task outlives its store and must still come to an end.
    finish(std::move(open));
    // Leaves time for late events, which could otherwise create a folder again after the check.
    QTest::qWait(50);
    EXPECT_EQ(rootEntries(), QStringList());
}

TEST_F(CloudFilesTest, ANewStoreSweepsOldLeftovers) {
    const QDir root(previewRoot());
    const QString old = root.filePath(u"VelmoraHub-preview-OLD"_s);
    const QString fresh = root.filePath(u"VelmoraHub-preview-FRESH"_s);
    const QString link = root.filePath(u"VelmoraHub-preview-LINK"_s);
    const QString outside = elsewhere.filePath(u"keep"_s);
    ASSERT_TRUE(QDir().mkpath(old) && QDir().mkpath(fresh) && QDir().mkpath(outside));
    // A file inside makes the old folder non-empty, so removing it has to be recursive.
    QFile(old + u"/x"_s).open(QIODevice::WriteOnly);
    QFile(outside + u"/y"_s).open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);
    // Ageing comes last, because creating a file in a folder renews the folder's modification
    // time.
    age(old, 2);
    age(link, 2);

    // The sweep is over by the time the store is built, since the results are checked at once. The
    // fresh folder has the same prefix, so age is what spares it.
    cloudStore = makeStore();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(outside + u"/y"_s)) << "a link is never followed";
}

} // namespace
