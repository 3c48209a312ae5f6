/*
 * Runs walkLocalTree over a real temporary folder and checks how it sorts what it finds. Entries
 * to sync land in items, entries that are present but can't be synced in unlisted, and paths whose
 * contents can't be trusted to be complete in unreadable. Names skipped on purpose appear in none
 * of the three. The last test goes through the sync object instead, to check how the folder
 * setting is turned into a root.
 */
#include "LocalTree.h"

#include "SyncFixture.h"
#include "WithoutFileOverride.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class LocalTreeTest : public SyncFixture {
protected:
    // Each listed item as "D" or "F<size>", with its spelling where it differs from the key.
    static std::map<QString, QString> described(const LocalTree& tree) {
        std::map<QString, QString> items;
        for (auto it = tree.items.cbegin(); it != tree.items.cend(); ++it)
            items[it.key()] = (it->dir ? u"D"_s : u"F"_s + QString::number(it->size)) +
                              (it->spelling == it.key() ? QString() : u" as "_s + it->spelling);
        return items;
    }
    // A QSet has no stable iteration order, so sets are compared as sorted lists.
    static QStringList sorted(const QSet<QString>& set) {
        QStringList list(set.begin(), set.end());
        list.sort();
        return list;
    }
};

} // namespace

TEST_F(LocalTreeTest, ListsFoldersAndRegularFilesOnly) {
    write(u"a.txt"_s, "abc", 1'767'000'000.123456789);
    write(u"Docs/b.txt"_s, "bb");
    // These must be missing from all three results. The last one is dropped by the excluded set
    // passed to the walk, the others by their names.
    for (const QString& name : {u".DS_Store"_s, u"~$Report.docx"_s, u"movie.crdownload"_s, u"part.download"_s,
                                u"x.tmp"_s, u"Icon\r"_s, u".hidden/inner.txt"_s, u"Photos/2024/a.jpg"_s})
        write(name, "ignored");
    // Near misses that must stay listed: Icon lacks the carriage return, and X.TMP differs from
    // x.tmp only by case.
    write(u"Icon"_s, "i");
    write(u"X.TMP"_s, "t");
    // Exclusion matches whole path components from the root, so excluding Photos hides neither
    // Photos2 nor Old/Photos.
    write(u"Photos2/b.jpg"_s, "b");
    write(u"Old/Photos/c.jpg"_s, "c");
    write(u"App.app/Contents/Info.plist"_s, "p"); // a package is walked like any folder
    // The key is the composed form, while spelling keeps the decomposed name found on disk.
    write(u"e\u0301.txt"_s, "e");
    ASSERT_TRUE(QFile::link(local(u"a.txt"_s), local(u"to-file"_s)));
    ASSERT_TRUE(QFile::link(local(u"Docs"_s), local(u"to-folder"_s)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(local(u"pipe"_s)).constData(), 0600), 0);
    // The byte 0xFF never occurs in UTF-8, so the path is built as bytes; a QString could not
    // carry it.
    const QByteArray undecodable = QFile::encodeName(root()) + "/bad-\xff-name";
    ASSERT_EQ(::close(::open(undecodable.constData(), O_CREAT | O_WRONLY, 0600)), 0);

    const LocalTree tree = walkLocalTree(root(), {u"Photos"_s});
    ::unlink(undecodable.constData()); // the temporary folder's removal cannot name it
    EXPECT_EQ(described(tree), (std::map<QString, QString>{
                                   {u"App.app"_s, u"D"_s},
                                   {u"App.app/Contents"_s, u"D"_s},
                                   {u"App.app/Contents/Info.plist"_s, u"F1"_s},
                                   {u"Docs"_s, u"D"_s},
                                   {u"Docs/b.txt"_s, u"F2"_s},
                                   {u"Icon"_s, u"F1"_s},
                                   {u"Old"_s, u"D"_s},
                                   {u"Old/Photos"_s, u"D"_s},
                                   {u"Old/Photos/c.jpg"_s, u"F1"_s},
                                   {u"Photos2"_s, u"D"_s},
                                   {u"Photos2/b.jpg"_s, u"F1"_s},
                                   {u"X.TMP"_s, u"F1"_s},
                                   {u"a.txt"_s, u"F3"_s},
                                   {u"\u00e9.txt"_s, u"F1 as e\u0301.txt"_s},
                               }));
    EXPECT_EQ(sorted(tree.unlisted),
              (QStringList{u"bad-\ufffd-name"_s, u"pipe"_s, u"to-file"_s, u"to-folder"_s}));
    EXPECT_TRUE(tree.unreadable.isEmpty());
    // Doubles of this size are about 0.24 microseconds apart, so a time cut to seconds or
    // milliseconds would fail here.
    EXPECT_DOUBLE_EQ(tree.items[u"a.txt"_s].mtime, 1'767'000'000.123456789);
}

TEST_F(LocalTreeTest, WhatCannotBeSeenIsReported) {
    write(u"Private/secret.txt"_s, "s");
    write(u"Open/a.txt"_s, "a");
    write(u"n\u00e9.txt"_s, "composed");
    write(u"ne\u0301.txt"_s, "decomposed"); // the same name to the sync, two files to the disk
    // Mode 0 stops even the owner from listing the folder, though not a process with root's
    // override. The mode is restored after the walk so that the folder can be cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(local(u"Private"_s)).constData(), 0), 0);
    LocalTree tree;
    {
        WithoutFileOverride asUser;
        tree = walkLocalTree(root(), {});
    }
    ::chmod(QFile::encodeName(local(u"Private"_s)).constData(), 0755);
    // The two spellings share one key, so the clash is reported once, under the composed name.
    EXPECT_EQ(sorted(tree.unreadable), (QStringList{u"Private"_s, u"n\u00e9.txt"_s}));
    EXPECT_TRUE(tree.items.contains(u"Private"_s));
    EXPECT_FALSE(tree.items.contains(u"Private/secret.txt"_s));
    EXPECT_TRUE(tree.items.contains(u"Open/a.txt"_s));

    // A root that is missing, or no folder, hides everything in it.
    EXPECT_EQ(sorted(walkLocalTree(local(u"missing"_s), {}).unreadable), QStringList{QString()});
    EXPECT_EQ(sorted(walkLocalTree(local(u"Open/a.txt"_s), {}).unreadable), QStringList{QString()});
}

TEST_F(LocalTreeTest, TheFolderSettingIsTakenStandardized) {
    write(u"Docs/b.txt"_s, "b");
    // Walks again on each call, so a changed setting takes effect.
    const auto keys = [&] {
        QStringList list = sync->localTree().items.keys();
        list.sort();
        return list;
    };
    const QStringList plain = keys();
    EXPECT_EQ(plain, (QStringList{u"Docs"_s, u"Docs/b.txt"_s}));
    defaults.setString(SyncKeys::folder, root() + u"/"_s);
    EXPECT_EQ(keys(), plain);
    defaults.setString(SyncKeys::folder, root() + u"/Docs/../"_s);
    EXPECT_EQ(keys(), plain);
}
