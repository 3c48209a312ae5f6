/*
 * Tries a rename onto a taken name, which has to fail with a reason and leave both files as they
 * were, then onto a free one, which has to move the file.
 */
#include "NoReplaceRename.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that cannot be opened reads as empty, so the test compares against non-empty text.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(NoReplaceRenameTest, MovesButNeverReplaces) {
    QTemporaryDir dir;
    const QString from = dir.filePath(u".download"_s);
    const QString to = dir.filePath(u"package"_s);
    write(from, "new");
    write(to, "kept");
    QString error;
    EXPECT_FALSE(renameNoReplace(from, to, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read(to), "kept");
    EXPECT_EQ(read(from), "new");

    const QString free = dir.filePath(u"package-2"_s);
    EXPECT_TRUE(renameNoReplace(from, free));
    EXPECT_EQ(read(free), "new");
    EXPECT_FALSE(QFile::exists(from));
}
