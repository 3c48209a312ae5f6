/*
 * Tests the typed key-value settings store, mostly in its file-backed form. The usual pattern is
 * to write through one store and read through a second one opened on the same path, so that a
 * value can only have come from the file. Other tests damage the file, block its folder or write
 * from several threads. The last one uses the in-memory store to plant values of the wrong type
 * and check that the typed getters refuse them.
 */
#include "UserDefaults.h"

#include "MemoryUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The mask drops the file-type bits, leaving the owner, group and other permissions. When stat
// fails the test is marked failed and the zeroed struct gives 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

// The folder must already exist. A failed assertion here leaves only this helper, and the calling
// test goes on.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FileUserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Neither folder below the temporary root exists at first, so a store's first write has to
    // create them.
    QString path() const { return root.filePath(QStringLiteral("config/VelmoraHub/user-defaults.json")); }
};

TEST_F(FileUserDefaultsTest, EveryTypeSurvivesANewStoreOnTheSameFile) {
    {
        FileUserDefaults defaults(path());
        EXPECT_TRUE(defaults.setBool("b", true));
        // Doubles hold every integer only up to 9,007,199,254,740,992; this value is one beyond,
        // so a trip through a double would change its last digit.
        EXPECT_TRUE(defaults.setInt("i", -9'007'199'254'740'993)); // past double precision
        EXPECT_TRUE(defaults.setDouble("d", 2.5));
        EXPECT_TRUE(defaults.setString("s", QStringLiteral("Привет / мир")));
        EXPECT_TRUE(defaults.setStringList("sl", {"a", "", "b"}));
        EXPECT_TRUE(defaults.setIntList("il", {3, 0, 11}));
        EXPECT_TRUE(defaults.setObject("o", QJsonObject{{"k", QJsonArray{1, "x"}}}));
    }
    FileUserDefaults reread(path());
    EXPECT_EQ(reread.boolValue("b"), true);
    EXPECT_EQ(reread.intValue("i"), -9'007'199'254'740'993);
    EXPECT_EQ(reread.doubleValue("d"), 2.5);
    EXPECT_EQ(reread.stringValue("s"), QStringLiteral("Привет / мир"));
    EXPECT_EQ(reread.stringListValue("sl"), QStringList({"a", "", "b"}));
    EXPECT_EQ(reread.intListValue("il"), QList<qint64>({3, 0, 11}));
    EXPECT_EQ(reread.objectValue("o"), QJsonObject({{"k", QJsonArray{1, "x"}}}));
    EXPECT_EQ(reread.stringValue("missing"), std::nullopt);
}

TEST_F(FileUserDefaultsTest, FileIsOwnerOnlyAndReplacedWithoutLeftovers) {
    FileUserDefaults defaults(path());
    ASSERT_TRUE(defaults.setString("k", "v1"));
    ASSERT_TRUE(defaults.setString("k", "v2"));
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(path()).absolutePath()), 0700u);
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files),
              QStringList{"user-defaults.json"});
}

TEST_F(FileUserDefaultsTest, RemoveForgetsTheKeyDurably) {
    FileUserDefaults defaults(path());
    defaults.setBool("gone", true);
    defaults.setBool("kept", false);
    EXPECT_TRUE(defaults.remove("gone"));
    // The first store is still alive here, so the removal must have reached the file during the
    // call, not at destruction.
    FileUserDefaults reread(path());
    EXPECT_EQ(reread.boolValue("gone"), std::nullopt);
    EXPECT_EQ(reread.boolValue("kept"), false);
}

TEST_F(FileUserDefaultsTest, CorruptFileReadsAsEmptyAndIsReplacedOnTheNextChange) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // A truncated object, valid JSON that is not an object, and bytes that are not JSON. The last
    // needs its explicit length because it starts with a zero byte.
    for (const QByteArray& corrupt :
         {QByteArray("{\"k\": tru"), QByteArray("[1, 2]"), QByteArray("\x00\xff", 2)}) {
        writeRaw(path(), corrupt);
        FileUserDefaults defaults(path());
        EXPECT_EQ(defaults.boolValue("k"), std::nullopt) << corrupt.toStdString();
        ASSERT_TRUE(defaults.setBool("k", true));
        EXPECT_EQ(FileUserDefaults(path()).boolValue("k"), true);
    }
}

TEST_F(FileUserDefaultsTest, UnwritableFolderReportsFailureButKeepsTheValueInMemory) {
    // A plain file stands where the folder should be, so creating the folder fails whatever
    // permissions the user has.
    const QString blocked = root.filePath("file-not-folder");
    writeRaw(blocked, "x");
    FileUserDefaults defaults(blocked + "/user-defaults.json");
    EXPECT_FALSE(defaults.setInt("n", 4));
    EXPECT_EQ(defaults.intValue("n"), 4);
}

TEST_F(FileUserDefaultsTest, ConcurrentWritersLoseNothing) {
    FileUserDefaults defaults(path());
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while threads run; the shared store
        // is captured by reference and outlives them through the waits below.
        threads.append(QThread::create([&defaults, t] {
            for (int i = 0; i < 25; ++i)
                defaults.setInt(QStringLiteral("t%1-%2").arg(t).arg(i), i);
        }));
        threads.last()->start();
    }
    // A QThread must have finished before it is deleted.
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    // All 100 keys are distinct, so a write that overwrote the file from a stale state would show
    // up as a missing key.
    FileUserDefaults reread(path());
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reread.intValue(QStringLiteral("t%1-%2").arg(t).arg(i)), i);
}

// A value stored with another type, as an older version or a damaged file holds, reads as absent.
TEST(UserDefaultsTypes, WrongTypedValuesReadAsAbsent) {
    MemoryUserDefaults defaults;
    defaults.rawSet("bool-as-int", 1);
    defaults.rawSet("int-with-fraction", 1.5);
    // Far beyond the 64-bit range, which ends near 9.2e18; it must read as absent, not be clamped.
    defaults.rawSet("int-too-large", 1e30);
    defaults.rawSet("string-as-int", 7);
    defaults.rawSet("list-with-number", QJsonArray{"a", 1});
    defaults.rawSet("ints-with-text", QJsonArray{0, "1"});
    // One unsuitable element makes the whole list absent; the valid 0 is not returned alone.
    defaults.rawSet("ints-with-fraction", QJsonArray{0, 1.5});
    defaults.rawSet("object-as-array", QJsonArray{});
    defaults.rawSet("double-as-text", "2.5");

    EXPECT_EQ(defaults.boolValue("bool-as-int"), std::nullopt);
    EXPECT_EQ(defaults.intValue("int-with-fraction"), std::nullopt);
    EXPECT_EQ(defaults.intValue("int-too-large"), std::nullopt);
    EXPECT_EQ(defaults.stringValue("string-as-int"), std::nullopt);
    EXPECT_EQ(defaults.stringListValue("list-with-number"), std::nullopt);
    EXPECT_EQ(defaults.intListValue("ints-with-text"), std::nullopt);
    EXPECT_EQ(defaults.intListValue("ints-with-fraction"), std::nullopt);
    EXPECT_EQ(defaults.objectValue("object-as-array"), std::nullopt);
    EXPECT_EQ(defaults.doubleValue("double-as-text"), std::nullopt);
    // An integer is also a number.
    EXPECT_EQ(defaults.doubleValue("string-as-int"), 7.0);
}

} // namespace
