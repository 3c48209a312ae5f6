/*
 * Checks that AtomicFile::write replaces a file completely with the given mode, or fails and
 * leaves the folder's files as they were.
 */
#include "AtomicFile.h"

#include "FileMode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The marker keeps a file that can't be opened apart from an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

TEST(AtomicFile, ReplacesWithTheRequestedModeWhateverTheUmask) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"config.json"_s);
    // This umask would cut 0644 down to 0600 if the mode were only passed at creation. It applies
    // to the whole process, so it is restored right after the write.
    const mode_t previous = ::umask(0077);
    ASSERT_TRUE(AtomicFile::write(path, "first", 0644));
    ::umask(previous);
    EXPECT_EQ(fileMode(path), 0644u);

    ASSERT_TRUE(AtomicFile::write(path, "second", 0600));
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(fileMode(path), 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"config.json"_s})
        << "no temporary file left";
}

TEST(AtomicFile, FailureLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"target"_s);
    ASSERT_TRUE(AtomicFile::write(path, "kept", 0600));
    // A directory in the way of the rename: the write fails and the folder's content stays as it was.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"blocked"_s));
    // With a file inside, the directory is not empty, so a rename can't take its place.
    ASSERT_TRUE(AtomicFile::write(dir.filePath(u"blocked/inner"_s), "x", 0600));
    QString error;
    EXPECT_FALSE(AtomicFile::write(dir.filePath(u"blocked"_s), "new", 0600, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(path), "kept");
    // The parent folder doesn't exist: the write fails, and the error argument may be left out.
    EXPECT_FALSE(AtomicFile::write(dir.filePath(u"missing/target"_s), "new", 0600));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"target"_s});
}
