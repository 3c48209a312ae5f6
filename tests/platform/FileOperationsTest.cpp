/*
 * Exercises file operations on real temporary folders: opening a folder without following links,
 * moving and linking without replacing, setting a new file's mode and moving to the Trash. Most
 * operations take a folder opened beforehand by openFolder and a name inside it, and report
 * failure as false with the reason in errno. The tests then compare what is on disk, including
 * that a failed operation left nothing behind. The Trash tests share one data folder for the
 * process, so each clears it before use.
 */
#include "FileOperations.h"

#include "FileMode.h"
#include "NoReplaceRename.h"
#include "ProcessTrash.h"
#include "RefusingFileSystem.h"
#include "WithoutFileOverride.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Makes the parent folders first: section() drops the last part, so "/t/Folder/inner" gives
// "/t/Folder". An existing file is truncated. A failed ASSERT here leaves only this helper, not
// the calling test.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives a marker text, so that it does not compare equal to an empty
// file.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Everything under the folder: relative path to content ("/" for a folder).
std::map<QString, QByteArray> contents(const QString& folder) {
    std::map<QString, QByteArray> found;
    // Hidden entries are listed too, so a leftover temporary or reserved name shows up in the
    // comparison. Links to folders are not descended into.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found[QDir(folder).relativeFilePath(path)] = it.fileInfo().isDir() ? QByteArray("/") : read(path);
    }
    return found;
}

} // namespace

TEST(FileOperations, FoldersBelowTheRootNeverPassThroughALink) {
    QTemporaryDir dir;
    const QString root = dir.filePath(u"root"_s);
    const QString elsewhere = dir.filePath(u"elsewhere"_s);
    QDir().mkpath(root);
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, root + u"/linked"_s));
    write(root + u"/file"_s, "f");

    EXPECT_TRUE(FileOperations::openFolder(root, u"a/b/c"_s, true)) << "missing folders are made";
    EXPECT_TRUE(QFileInfo(root + u"/a/b/c"_s).isDir());
    EXPECT_TRUE(FileOperations::openFolder(root, u"a/b"_s, false));
    EXPECT_FALSE(FileOperations::openFolder(root, u"missing"_s, false));
    EXPECT_FALSE(FileOperations::openFolder(root, u"file/x"_s, true)) << "a file in the way";
    EXPECT_FALSE(FileOperations::openFolder(root, u"linked"_s, false));
    EXPECT_FALSE(FileOperations::openFolder(root, u"linked/new"_s, true));
    // The folder "a" exists by now, so the path does resolve to the link; going through ".." must
    // not get round the refusal.
    EXPECT_FALSE(FileOperations::openFolder(root, u"a/../linked"_s, true));
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing was made through the link";

    // The root itself is the user's choice and may be a link.
    ASSERT_TRUE(QFile::link(root, dir.filePath(u"alias"_s)));
    EXPECT_TRUE(FileOperations::openFolder(dir.filePath(u"alias"_s), u"a/b"_s, false));
}

TEST(FileOperations, NothingIsReplacedUnlessAsked) {
    QTemporaryDir dir;
    write(dir.filePath(u"a"_s), "A");
    write(dir.filePath(u"b"_s), "B");
    // An empty relative path opens the root itself.
    const std::optional<FileOperations::Folder> folder = FileOperations::openFolder(dir.path(), {}, false);
    ASSERT_TRUE(folder);

    EXPECT_FALSE(FileOperations::moveNoReplace(*folder, u"a"_s, *folder, u"b"_s));
    // errno is checked straight after the call, because any later library call may overwrite it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(FileOperations::linkNoReplace(*folder, u"a"_s, u"b"_s));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read(dir.filePath(u"a"_s)), "A");
    EXPECT_EQ(read(dir.filePath(u"b"_s)), "B");

    // "c" becomes a second name of the file "a". Moving "a" to "d" afterwards leaves "c" in place,
    // so both read "A" and only the name "a" is gone.
    EXPECT_TRUE(FileOperations::linkNoReplace(*folder, u"a"_s, u"c"_s));
    EXPECT_TRUE(FileOperations::moveNoReplace(*folder, u"a"_s, *folder, u"d"_s));
    EXPECT_EQ(read(dir.filePath(u"c"_s)), "A");
    EXPECT_EQ(read(dir.filePath(u"d"_s)), "A");
    EXPECT_FALSE(QFile::exists(dir.filePath(u"a"_s)));

    // This is the operation that may overwrite: "b" loses its content "B" and takes that of "d",
    // whose name disappears.
    EXPECT_TRUE(FileOperations::replace(*folder, u"d"_s, u"b"_s));
    EXPECT_EQ(read(dir.filePath(u"b"_s)), "A");
    EXPECT_FALSE(QFile::exists(dir.filePath(u"d"_s)));

    QDir().mkpath(dir.filePath(u"sub"_s));
    EXPECT_FALSE(FileOperations::removeFile(*folder, u"sub"_s)) << "a folder is never removed";
    EXPECT_TRUE(FileOperations::removeFile(*folder, u"c"_s));
}

// NFS, sshfs and FUSE file systems such as exFAT's refuse the no-replace flag, and some of them links
// too: a move still lands on a free name, and never replaces a taken one.
TEST(FileOperations, AMoveNeverReplacesOnAnyFileSystem) {
    struct Case {
        const char* what;
        RefusingFileSystem::Refused refused;
    };
    // Each case takes away one more means than the last, so the same moves run by three different
    // ways and must end with the same files.
    const Case cases[] = {
        {"with the no-replace flag", {}},
        {"by a second link, where the flag is refused", {.noReplaceRename = true}},
        {"over a reserved name, where links are refused too", {.noReplaceRename = true, .links = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        write(dir.filePath(u"file"_s), "F");
        write(dir.filePath(u"taken"_s), "T");
        write(dir.filePath(u"Folder/inner"_s), "I");
        QDir().mkpath(dir.filePath(u"Taken folder"_s));
        const std::optional<FileOperations::Folder> folder =
            FileOperations::openFolder(dir.path(), {}, false);
        const std::optional<FileOperations::Folder> sub =
            FileOperations::openFolder(dir.path(), u"sub"_s, true);
        const std::optional<FileOperations::Folder> inside =
            FileOperations::openFolder(dir.path(), u"Folder"_s, false);
        ASSERT_TRUE(folder && sub && inside);
        // The refusals start only after the folders are open and end with this round of the loop,
        // before the temporary folder is removed.
        const RefusingFileSystem fileSystem(c.refused);

        // Covers the four pairs of file and folder. Plain rename() would replace a file by a file,
        // and an empty folder by a folder, so these two pairs depend most on the no-replace rule.
        for (const QString& from : {u"file"_s, u"Folder"_s}) {
            for (const QString& to : {u"taken"_s, u"Taken folder"_s}) {
                EXPECT_FALSE(FileOperations::moveNoReplace(*folder, from, *folder, to)) << from.toStdString();
                EXPECT_EQ(errno, EEXIST) << from.toStdString() << " to " << to.toStdString();
            }
        }
        // A move that fails once the name is reserved (a folder into itself) leaves nothing behind.
        EXPECT_FALSE(FileOperations::moveNoReplace(*folder, u"Folder"_s, *inside, u"into itself"_s));
        EXPECT_EQ(errno, EINVAL);
        // A missing source must report ENOENT and leave no "free" behind; the full listing below
        // would show it.
        EXPECT_FALSE(FileOperations::moveNoReplace(*folder, u"missing"_s, *folder, u"free"_s));
        EXPECT_EQ(errno, ENOENT);

        EXPECT_TRUE(FileOperations::moveNoReplace(*folder, u"file"_s, *sub, u"moved"_s));
        EXPECT_TRUE(FileOperations::moveNoReplace(*folder, u"Folder"_s, *folder, u"Folder 2"_s));
        // The variant that takes whole paths is held to the same refusals as the one that takes
        // open folders.
        EXPECT_TRUE(renameNoReplace(dir.filePath(u"sub/moved"_s), dir.filePath(u"by path"_s)));

        // The listing is exact: it proves the three moves, the untouched "T" and the absence of
        // any reserved name such as "free" or "into itself".
        EXPECT_EQ(contents(dir.path()), (std::map<QString, QByteArray>{{u"Folder 2"_s, "/"},
                                                                       {u"Folder 2/inner"_s, "I"},
                                                                       {u"Taken folder"_s, "/"},
                                                                       {u"by path"_s, "F"},
                                                                       {u"sub"_s, "/"},
                                                                       {u"taken"_s, "T"}}));
        // In the first case nothing is refused and the count stays 0. In the other two it must be
        // above 0, or the fallback was not tested.
        EXPECT_EQ(fileSystem.refusals() > 0, c.refused.noReplaceRename) << "the way of the case was taken";
    }
}

TEST(FileOperations, ANewFileGetsTheUsersMode) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"arrived"_s);
    write(file, "x");
    // Starts from 0600, the mode a private download has, so the later mode can only come from
    // giveNewFileMode.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const std::optional<FileOperations::Folder> folder = FileOperations::openFolder(dir.path(), {}, false);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(FileOperations::giveNewFileMode(*folder, u"arrived"_s));
    // The mask can be read only by setting another, so it is put back at once. With a mask of 022
    // the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(fileMode(file), 0666u & ~mask);
}

// As on a machine where nobody ever used the Trash: no data folder yet, and no desktop session.
TEST(FileOperations, TheTrashIsMadeWhereTheDesktopKeepsItAndKeepsWhatItTakes) {
    const QString data = ProcessTrash::dataFolder();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QDir(data).removeRecursively();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"arrived"_s);
    write(file, "x");
    write(dir.filePath(u"Folder/inner"_s), "in");
    // This file has the same last name as the first one but sits in another folder, which makes
    // the two collide in the Trash.
    write(dir.filePath(u"again/arrived"_s), "y");

    EXPECT_TRUE(FileOperations::moveToTrash(file));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(read(data + u"/Trash/files/arrived"_s), "x");
    // The leading newline makes sure Path= starts a line. The path is percent-encoded with its
    // slashes kept.
    EXPECT_TRUE(read(data + u"/Trash/info/arrived.trashinfo"_s)
                    .contains("\nPath=" + QUrl::toPercentEncoding(file, "/")))
        << "the Trash can put it back";
    EXPECT_FALSE(FileOperations::moveToTrash(file)) << "gone already";
    EXPECT_EQ(errno, ENOENT);

    EXPECT_TRUE(FileOperations::moveToTrash(dir.filePath(u"Folder"_s)));
    EXPECT_EQ(read(data + u"/Trash/files/Folder/inner"_s), "in");
    EXPECT_TRUE(FileOperations::moveToTrash(dir.filePath(u"again/arrived"_s)));
    // The three are the first "arrived", "Folder" and the second "arrived" under some other name;
    // had it replaced the first there would be two.
    EXPECT_EQ(QDir(data + u"/Trash/files"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3)
        << "a second item of one name keeps the first";
}

// Where no Trash can be had, the item stays where it is and nothing is made anywhere else, the working
// folder included.
TEST(FileOperations, WithoutATrashNothingMoves) {
    const QString data = ProcessTrash::dataFolder();
    struct Case {
        const char* what;
        std::function<void()> spoil; // leaves the data folder unusable
        // Permission bits do not hold root back, so without this the read-only case would find a
        // usable folder when the tests run as root.
        bool asUser;                 // held to file permissions, also as root
        // Unset means the case's own file is used. A set but null QString is a value too, and
        // value_or() then passes that null path on.
        std::optional<QString> item; // instead of the file the case makes
    };
    const Case cases[] = {
        {"a read-only data folder",
         [&] {
             ASSERT_TRUE(QDir().mkpath(data));
             ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0555), 0);
         },
         true, std::nullopt},
        {"a file where the data folder should be", [&] { write(data, "not a folder"); }, false, std::nullopt},
        {"no path at all", [] {}, false, QString()},
    };
    // The earlier case may have left either a folder or a plain file at this path, and each needs
    // its own way of removal.
    const auto clearData = [&] {
        QFileInfo(data).isDir() ? QDir(data).removeRecursively() : QFile::remove(data);
    };
    const QString working = QDir::currentPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearData();
        QTemporaryDir dir;
        // An empty working folder makes anything created by a relative path visible, as could
        // happen with the null path.
        QTemporaryDir cwd;
        const QString file = dir.filePath(u"kept"_s);
        write(file, "k");
        c.spoil();
        ASSERT_TRUE(QDir::setCurrent(cwd.path()));
        {
            // Lives only for the one call and ends at the closing brace, before the permissions
            // are restored and the results are read.
            std::optional<WithoutFileOverride> asUser;
            if (c.asUser)
                asUser.emplace();
            EXPECT_FALSE(FileOperations::moveToTrash(c.item.value_or(file)));
        }
        // The working folder is restored before the temporary one is deleted at the end of the
        // round, and the mode is opened up again so that clearData can remove the folder.
        QDir::setCurrent(working);
        ::chmod(QFile::encodeName(data).constData(), 0755);
        EXPECT_EQ(read(file), "k");
        EXPECT_TRUE(
            QDir(cwd.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        EXPECT_TRUE(QFileInfo(cwd.path()).isDir());
        EXPECT_FALSE(QFileInfo::exists(data + u"/Trash"_s));
    }
    clearData();
}
