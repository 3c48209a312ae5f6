/*
 * Pins down the rules folder sync rests on: which paths are left out, how paths sort, how conflict
 * copies are named, how the saved state is decoded and how status lines read in English. The path
 * and decoding tests call functions on literal input, while the fixture test goes through a real
 * state file with saveState and loadState. Decoding has two levels of strictness: a bad required
 * field rejects the whole content, but a bad optional one only leaves that value unknown.
 */
#include "SyncPaths.h"

#include "SyncFixture.h"
#include "SyncState.h"
#include "Translation.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

// isExcluded matches an entry itself and what lies below it, under only what lies below. Whole
// components are compared from the top, so "Photos" covers "Photos/2024/a.jpg" but neither
// "Photos2/b.jpg" nor "Old/Photos/c.jpg".
TEST(SyncPaths, ExclusionInsideAndParent) {
    const QSet<QString> photos{u"Photos"_s};
    struct Case {
        QString path;
        bool excluded;
        bool under;
    };
    const Case cases[] = {
        {u"Photos"_s, true, false},         {u"Photos/2024/a.jpg"_s, true, true},
        {u"Photos2/b.jpg"_s, false, false}, {u"Old/Photos/c.jpg"_s, false, false},
        {u"/Photos//x"_s, true, false}, // empty components are dropped for the prefixes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(SyncPaths::isExcluded(c.path, photos), c.excluded);
        EXPECT_EQ(SyncPaths::under(c.path, photos), c.under);
    }
    EXPECT_FALSE(SyncPaths::isExcluded(u"Photos"_s, {}));
    EXPECT_TRUE(SyncPaths::under(u"a/b"_s, {u"a"_s}));
    EXPECT_FALSE(SyncPaths::under(u"a"_s, {u"a"_s}));
    EXPECT_FALSE(SyncPaths::under(u"ab/c"_s, {u"a"_s}));
    EXPECT_EQ(SyncPaths::parent(u"a.txt"_s), QString());
    EXPECT_EQ(SyncPaths::parent(u"a/b/c.txt"_s), u"a/b"_s);
}

TEST(SyncPaths, IgnoredNames) {
    for (const QString& name : {u".DS_Store"_s, u"~$Report.docx"_s, u"movie.crdownload"_s, u"x.tmp"_s,
                                u"y.download"_s, u"Icon\r"_s, u".vcsync-0F3A"_s})
        EXPECT_TRUE(SyncPaths::ignored(name)) << name.toStdString();
    // Near misses that must still sync: "Icon" lacks the trailing carriage return, ".TMP" differs
    // in case, and "~$" counts only at the start of a name.
    for (const QString& name : {u"Icon"_s, u"x.TMP"_s, u"a~$b"_s, u"report.pdf"_s})
        EXPECT_FALSE(SyncPaths::ignored(name)) << name.toStdString();
}

TEST(SyncPaths, OrderKeepsEachFolderWithWhatItHoldsAndFollowsScalarValues) {
    QStringList paths{u"a/b"_s,    u"a-b"_s,   u"a b"_s,   u"a"_s,         u"\U0001F600"_s,
                      u"\uFF21"_s, u"a/b/c"_s, u"a.zip"_s, u"a/b.c"_s,     u"a (2)"_s,
                      u"a_z"_s,    u"a!"_s,    u"a/b c"_s, u"a b/inside"_s};
    // std::sort needs precedes to be a strict weak ordering. Plain string comparison would fail
    // here: space (0x20), "!", "-" and "." all sort below "/" (0x2F), which would put "a b"
    // between "a" and "a/b". U+1F600 is stored as D83D DE00, and D83D is below FF21.
    std::sort(paths.begin(), paths.end(), SyncPaths::precedes);
    // A folder's insides follow it directly, before siblings whose names go on with a character below
    // "/"; U+FF21 comes before U+1F600 by scalar value, although UTF-16 orders them the other way.
    EXPECT_EQ(paths, (QStringList{u"a"_s, u"a/b"_s, u"a/b/c"_s, u"a/b c"_s, u"a/b.c"_s, u"a (2)"_s, u"a b"_s,
                                  u"a b/inside"_s, u"a!"_s, u"a-b"_s, u"a.zip"_s, u"a_z"_s, u"\uFF21"_s,
                                  u"\U0001F600"_s}));
}

// The suffix goes before the last dot only, so "archive.tar.gz" keeps just ".gz" as its extension.
// Number 1 is not shown; from 2 on it follows the suffix. A final dot with nothing after it starts
// no extension and stays in the stem.
TEST(SyncPaths, ConflictCopyNames) {
    EXPECT_EQ(SyncPaths::copyName(u"report.pdf"_s, 1), u"report (копия с компьютера).pdf"_s);
    EXPECT_EQ(SyncPaths::copyName(u"report.pdf"_s, 2), u"report (копия с компьютера) (2).pdf"_s);
    EXPECT_EQ(SyncPaths::copyName(u"archive.tar.gz"_s, 1), u"archive.tar (копия с компьютера).gz"_s);
    EXPECT_EQ(SyncPaths::copyName(u"README"_s, 1), u"README (копия с компьютера)"_s);
    EXPECT_EQ(SyncPaths::copyName(u"trailing."_s, 3), u"trailing. (копия с компьютера) (3)"_s);
}

TEST(SyncPaths, ConflictCopyNamesOfLongNamesFitTheLimit) {
    const QString smile = u"\U0001F600"_s;             // 4 bytes, two UTF-16 units
    const QString accented = u"e\u0301"_s;             // 3 bytes, one character of two code points
    const QString suffix = u" (копия с компьютера)"_s; // 37 bytes
    struct Case {
        QString name;
        int number;
        QString copy;
    };
    // Each name fits in 255 bytes until the suffix is added, so the stem gives way. For the first
    // case 255 - 37 - 4 for ".txt" leaves 214 bytes, and " (2)" takes 4 more, leaving 210. Of the
    // 4-byte smiles 53 fit (212 bytes), as a 54th would need 216. In the case with 213 letters the
    // "e" alone would fit, but its accent would not, so both go.
    const Case cases[] = {
        {QString(250, u'n') + u".txt"_s, 1, QString(214, u'n') + suffix + u".txt"_s},
        {QString(250, u'n') + u".txt"_s, 2, QString(210, u'n') + suffix + u" (2).txt"_s},
        {QString(127, u'я'), 1, QString(109, u'я') + suffix},
        {smile.repeated(60) + u".txt"_s, 1, smile.repeated(53) + suffix + u".txt"_s},
        {u"x"_s + accented.repeated(80) + u".txt"_s, 1, u"x"_s + accented.repeated(71) + suffix + u".txt"_s},
        // A mark right after the last byte that fits belongs to the character before it.
        {QString(213, u'n') + accented + u"b.txt"_s, 1, QString(213, u'n') + suffix + u".txt"_s},
        // An extension too long to keep apart is shortened with the rest.
        {u"a."_s + QString(250, u'x'), 1, u"a."_s + QString(216, u'x') + suffix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString copy = SyncPaths::copyName(c.name, c.number);
        EXPECT_EQ(copy, c.copy);
        // The limit counts UTF-8 bytes, not QString's UTF-16 units: 109 "я" are 109 units but 218
        // bytes.
        EXPECT_LE(copy.toUtf8().size(), 255);
    }
}

TEST(SyncState, FileContent) {
    // The second path holds a quote, a backslash and a line break, which JSON must escape, and its
    // local time has a fraction that has to come back as the identical double.
    const SyncState state{
        {u"Docs"_s, SyncEntry{true, 0, 0, 0}},
        {u"Docs/\"q\"\\\n.txt"_s, SyncEntry{false, 12, 1'767'268'800, 1'767'000'000.123456789}}};
    EXPECT_EQ(SyncStateFile::decode(SyncStateFile::encode(state)), state);
    // An empty object is a valid state with no entries, distinct from the empty optional that
    // damaged content gives.
    EXPECT_EQ(SyncStateFile::decode("{}"), SyncState());

    const std::pair<const char*, QByteArray> damaged[] = {
        {"an entry without lmtime", R"({"a":{"dir":false,"size":1,"rmtime":2}})"},
        {"a size as text", R"({"a":{"dir":false,"size":"1","rmtime":2,"lmtime":3}})"},
        {"a fractional size", R"({"a":{"dir":false,"size":1.5,"rmtime":2,"lmtime":3}})"},
        {"dir as a number", R"({"a":{"dir":0,"size":1,"rmtime":2,"lmtime":3}})"},
        {"an entry that is no object", R"({"a":1})"},
        {"an array", R"([])"},
        {"no JSON", "garbage"},
    };
    // One bad entry fails the whole decode; it is not skipped, so a caller never gets a partial
    // state.
    for (const auto& [what, content] : damaged)
        EXPECT_FALSE(SyncStateFile::decode(content)) << what;
    // Paths are keys in the composed form, however a file spelled them.
    EXPECT_TRUE(SyncStateFile::decode(R"({"e\u0301":{"dir":true,"size":0,"rmtime":0,"lmtime":0}})")
                    ->contains(u"\u00e9"_s));
}

TEST(SyncState, AFilesInodeHashAndChangeTimeAreKeptWhereKnown) {
    const QByteArray hash = Sha256::of("bytes").toLatin1();
    // An inode past what a JSON number holds exactly.
    const SyncState state{{u"a.txt"_s, SyncEntry{false, 5, 2, 3.25, 18'446'744'073'709'551'557ull, hash,
                                                 2.375, 1'797'586'849'084'235'463}}};
    EXPECT_EQ(SyncStateFile::decode(SyncStateFile::encode(state)), state);

    // A file written without them, or with them unreadable, still loads: they are taken as unknown.
    const SyncEntry unknown{false, 1, 2, 3};
    // The inode is read from text, so the bare number 12 counts as unreadable, as do "x", the
    // hashes "zz" and "00ff", and the ctime "soon". No write time is passed to decode, so knownAt
    // keeps its default too.
    for (const QByteArray& content : {
             QByteArray(R"({"a":{"dir":false,"size":1,"rmtime":2,"lmtime":3}})"),
             QByteArray(R"({"a":{"dir":false,"size":1,"rmtime":2,"lmtime":3,"inode":12,"hash":"zz"}})"),
             QByteArray(R"({"a":{"dir":false,"size":1,"rmtime":2,"lmtime":3,"inode":"x","hash":"00ff"}})"),
             QByteArray(R"({"a":{"dir":false,"size":1,"rmtime":2,"lmtime":3,"ctime":"soon"}})"),
         }) {
        const std::optional<SyncState> read = SyncStateFile::decode(content);
        ASSERT_TRUE(read) << content.toStdString();
        // value() returns a default entry for an absent key, and that differs from the expected
        // size of 1, so a dropped entry fails here as well.
        EXPECT_EQ(read->value(u"a"_s), unknown) << content.toStdString();
    }
}

// An older release kept no change times: its file entries are known as of its last write of the state
// file, and keep that moment through later writes until a pass brings them up to date.
TEST(SyncState, AnOlderReleasesEntriesAreKnownAsOfItsLastWrite) {
    const qint64 writtenAt = 1'797'586'849'084'235'463;
    const std::optional<SyncState> read =
        SyncStateFile::decode(R"({"a":{"dir":false,"size":1,"rmtime":2,"lmtime":3,"inode":"12"},)"
                              R"("d":{"dir":true,"size":0,"rmtime":0,"lmtime":0}})",
                              writtenAt);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value(u"a"_s).knownAt, writtenAt);
    EXPECT_EQ(read->value(u"d"_s).knownAt, 0) << "a folder has no change time";
    // The first decode stamped the entry with writtenAt, and encode stores that stamp. A second
    // decode with a later write time must therefore not replace it.
    EXPECT_EQ(SyncStateFile::decode(SyncStateFile::encode(*read), writtenAt + 1'000'000'000), read)
        << "the moment it was known, not that of the newer file";

    // An entry that already carries its own moment, here 5 less than writtenAt, is not stamped
    // with the file's write time.
    const SyncState current{{u"b"_s, SyncEntry{false, 1, 2, 3, 12, {}, 0, writtenAt - 5}}};
    EXPECT_EQ(SyncStateFile::decode(SyncStateFile::encode(current), writtenAt), current);
}

// GoogleTest requires one fixture class per suite, so the tests that need SyncFixture cannot share
// the SyncState suite of the plain tests.
class SyncStateFileTest : public SyncFixture {};

TEST_F(SyncStateFileTest, ADamagedFileLoadsAsNoState) {
    EXPECT_TRUE(sync->loadState().isEmpty());
    // Checked after the first loadState, as that call is what makes the folder.
    EXPECT_TRUE(QFileInfo(QFileInfo(statePath()).absolutePath()).isDir()) << "the folder is made on use";
    const SyncState state{{u"a"_s, SyncEntry{false, 1, 2, 3.5}}};
    sync->saveState(state);
    EXPECT_EQ(sync->loadState(), state);
    QFile file(statePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"a":{"dir":false,"size":1,"rmtime":2}})");
    // Closing flushes QFile's buffer; without it loadState could read the file before the damaged
    // text reaches it.
    file.close();
    EXPECT_TRUE(sync->loadState().isEmpty());
}

TEST(SyncTexts, EveryStatusLineHasItsEnglishForm) {
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    const QString texts[] = {
        u"Синхронизация выключена"_s,
        u"Закройте отдельное приложение Velmora Cloud — синхронизация теперь в VelmoraHub"_s,
        u"Войдите в аккаунт, чтобы синхронизировать"_s,
        u"Не удалось проверить аккаунт — повторю позже"_s,
        u"Папка «Velmora Cloud» не найдена — синхронизация на паузе"_s,
        u"Проверяю изменения…"_s,
        u"Нет связи с облаком — повторю позже"_s,
        u"Пропало слишком много файлов сразу — синхронизация на паузе. Проверьте папку и нажмите «Продолжить»."_s,
        u"Скачиваю «отчёт.pdf»…"_s,
        u"Загружаю «отчёт.pdf»…"_s,
        u"Место в облаке закончилось"_s,
        u"Всё синхронизировано · 09:41"_s,
        u"Не удалось синхронизировать файлов: 3 — повторю позже"_s,
        u"Всё синхронизировано · 09:41 · Пропущено: 2"_s,
        u"Не удалось прочитать список файлов облака — повторю позже"_s,
        u"Не удалось синхронизировать файлов: 3 — повторю позже · Не совпали со списком облака файлов: 2 — "
        u"скачаю их, когда облако их обновит · Пропущено: 1"_s,
        u"report (копия с компьютера).pdf"_s,
    };
    EXPECT_EQ(english.translate(texts[3]), u"Could not check the account — will try again later"_s);
    EXPECT_EQ(english.translate(texts[8]), u"Downloading “отчёт.pdf”…"_s);
    EXPECT_EQ(english.translate(texts[12]), u"Files that could not be synced: 3 — will try again later"_s);
    for (const QString& text : texts) {
        // The file name is the user's own text and rightly stays Russian, so it is taken out
        // before the search for leftover Cyrillic.
        const QString translated = english.translate(text).remove(u"отчёт"_s);
        // Ё and ё are listed separately because they lie outside the А-Я and а-я ranges in
        // Unicode.
        EXPECT_FALSE(translated.contains(QRegularExpression(u"[А-Яа-яЁё]"_s))) << translated.toStdString();
    }
}
