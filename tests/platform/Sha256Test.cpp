/*
 * Checks the digest of bytes held in memory against fixed hex strings, then uses that same
 * function as the reference for hashing a file chunk by chunk.
 */
#include "Sha256.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Sha256Test, PublishedVectors) {
    EXPECT_EQ(Sha256::of(""), u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
    EXPECT_EQ(Sha256::of("abc"), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
}

TEST(Sha256Test, FileInChunksMatchesTheWholeAndAMissingFileSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"data"_s);
    QByteArray data;
    // The numbers 0 to 999 give 10 + 180 + 2700 = 2890 bytes, so chunks of 7 leave 6 over and
    // chunks of 64 leave 10.
    for (int i = 0; i < 1000; ++i)
        data += QByteArray::number(i);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    // Chunks that divide the file, that leave a remainder, and one larger than the file.
    for (qint64 chunk : {1, 7, 64, 1 << 20})
        EXPECT_EQ(Sha256::ofFile(path, chunk), Sha256::of(data)) << chunk;

    QString error;
    EXPECT_FALSE(Sha256::ofFile(dir.filePath(u"missing"_s), 64, &error));
    EXPECT_FALSE(error.isEmpty());
}
