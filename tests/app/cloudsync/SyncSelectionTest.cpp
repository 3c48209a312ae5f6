/*
 * Checks the model behind the choice of folders to sync: a flat listing becomes a tree of nodes,
 * and a set of excluded paths decides whether each node is on, off or mixed. Clicks through setOn,
 * toggle, all and none rewrite that set, and states, sums and titles are read back from the tree.
 * The later tests cover the byte-count texts the summary uses and their English forms.
 */
#include "SyncSelection.h"

#include "ByteCount.h"
#include "Translation.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using State = SyncSelection::State;

namespace {

SyncItem file(qint64 size) {
    return SyncItem{false, size, 0, {}};
}

SyncItem folder() {
    return SyncItem{true, 0, 0, {}};
}

// a/ with a/b/{c,e} and a/d, and a file at the top.
SyncListing nested() {
    // Each file has its own power of ten as size, so a sum shows which files it counts: 111 is
    // everything in "a", 1111 the whole tree.
    return {{u"a"_s, folder()},     {u"a/b"_s, folder()},  {u"a/b/c"_s, file(1)},
            {u"a/b/e"_s, file(10)}, {u"a/d"_s, file(100)}, {u"top.txt"_s, file(1000)}};
}

int at(const SyncSelection& s, const QString& path) {
    const auto index = s.find(path);
    EXPECT_TRUE(index) << path.toStdString();
    // A missing path is already recorded as a failure; falling back to the root lets the test go
    // on without reading an empty optional.
    return index.value_or(SyncSelection::root);
}

QStringList names(const SyncSelection& s, int index) {
    QStringList out;
    for (const int kid : s.node(index).kids)
        out << s.node(kid).name;
    return out;
}

} // namespace

TEST(SyncSelection, ImpliedFoldersTakeTheirContentsSize) {
    // Only the file is listed, so "a" and "a/b" have to be created from its path, and its 700
    // bytes are added at every level up to the root.
    const SyncSelection s({{u"a/b/file.txt"_s, file(700)}, {u"z"_s, SyncItem{true, 99, 0, {}}}}, {});
    EXPECT_TRUE(s.node(at(s, u"a"_s)).dir);
    EXPECT_TRUE(s.node(at(s, u"a/b"_s)).dir);
    EXPECT_EQ(s.node(at(s, u"a"_s)).size, 700);
    EXPECT_EQ(s.node(at(s, u"a/b"_s)).size, 700);
    // A listed folder's own size gives way to the sum of what it holds.
    EXPECT_EQ(s.node(at(s, u"z"_s)).size, 0);
    EXPECT_EQ(s.node(SyncSelection::root).size, 700);
}

TEST(SyncSelection, FoldersFirstThenNamesIgnoringCase) {
    const SyncSelection s({{u"alpha.txt"_s, file(1)},
                           {u"Zeta"_s, folder()},
                           {u"b.txt"_s, file(1)},
                           {u"A.txt"_s, file(1)},
                           {u"beta/x"_s, file(1)}},
                          {});
    // "beta" exists only through "beta/x" and still sorts among the folders. Comparing by case
    // would put "Zeta" first, as "Z" has a lower code than "b".
    EXPECT_EQ(names(s, SyncSelection::root),
              (QStringList{u"beta"_s, u"Zeta"_s, u"A.txt"_s, u"alpha.txt"_s, u"b.txt"_s}));
}

TEST(SyncSelection, ClicksAndStates) {
    struct Case {
        const char* name;
        QSet<QString> excluded;
        QString clicked;
        bool on;
        QSet<QString> after;
        std::vector<std::pair<QString, State>> states;
    };
    // The set holds only the topmost excluded paths. Ticking "a/b/c" while "a" is excluded removes
    // "a" and adds the siblings met on the way down, "a/d" and "a/b/e", so nothing else turns on
    // by accident.
    const Case cases[] = {
        {"unticking a folder drops what was excluded inside it",
         {u"a/b/c"_s},
         u"a"_s,
         false,
         {u"a"_s},
         {{u"a"_s, State::Off}, {u"a/b"_s, State::Off}, {u"a/b/c"_s, State::Off}, {u"top.txt"_s, State::On}}},
        {"ticking deep under an excluded folder keeps the rest of it excluded",
         {u"a"_s},
         u"a/b/c"_s,
         true,
         {u"a/d"_s, u"a/b/e"_s},
         {{u"a"_s, State::Mixed}, {u"a/b"_s, State::Mixed}, {u"a/b/c"_s, State::On}, {u"a/d"_s, State::Off}}},
        {"a mixed folder turns on whole",
         {u"a/b/e"_s, u"a/d"_s},
         u"a"_s,
         true,
         {},
         {{u"a"_s, State::On}, {u"a/b"_s, State::On}, {u"a/d"_s, State::On}}},
        {"a file under an excluded folder is ticked with its siblings left out",
         {u"a/b"_s},
         u"a/b/e"_s,
         true,
         {u"a/b/c"_s},
         {{u"a"_s, State::Mixed},
          {u"a/b"_s, State::Mixed},
          {u"a/b/c"_s, State::Off},
          {u"a/b/e"_s, State::On}}},
        {"an on file turns off",
         {},
         u"top.txt"_s,
         false,
         {u"top.txt"_s},
         {{u"top.txt"_s, State::Off}, {u"a"_s, State::On}}},
        {"a path gone from the cloud still shows its folders mixed",
         {u"a/b/gone"_s},
         u"top.txt"_s,
         false,
         {u"a/b/gone"_s, u"top.txt"_s},
         {{u"a"_s, State::Mixed}, {u"a/b"_s, State::Mixed}, {u"a/b/c"_s, State::On}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncSelection s(nested(), c.excluded);
        s.setOn(at(s, c.clicked), c.on);
        // The whole set is compared, so a redundant entry left below an excluded folder fails even
        // where the states would look the same.
        EXPECT_EQ(s.excluded(), c.after);
        for (const auto& [path, state] : c.states)
            EXPECT_EQ(s.state(at(s, path)), state) << path.toStdString();
    }
}

TEST(SyncSelection, AClickTurnsOnWhatIsNotOn) {
    SyncSelection s(nested(), {u"a/d"_s});
    s.toggle(at(s, u"a"_s)); // mixed
    EXPECT_EQ(s.state(at(s, u"a"_s)), State::On);
    // The folder is now fully on, so this click excludes "a" itself, which sets up the next click
    // deep inside it.
    s.toggle(at(s, u"a"_s));
    EXPECT_EQ(s.state(at(s, u"a"_s)), State::Off);
    s.toggle(at(s, u"a/b/c"_s)); // off under an excluded folder
    EXPECT_EQ(s.state(at(s, u"a/b/c"_s)), State::On);
}

TEST(SyncSelection, AllNoneAndWhatIsSaved) {
    SyncSelection s(nested(), {u"a/b/gone"_s, u"a/d"_s});
    // saved() leaves out "a/b/gone", which the tree no longer has, while excluded() still holds
    // such paths until a click replaces them.
    EXPECT_EQ(s.saved(), QSet<QString>{u"a/d"_s});
    s.none();
    // Excluding the top-level items is enough, so the older entries below "a" disappear into it.
    EXPECT_EQ(s.excluded(), (QSet<QString>{u"a"_s, u"top.txt"_s}));
    s.all();
    EXPECT_TRUE(s.excluded().isEmpty());

    // With no tree known the stored set stays as it was.
    const SyncSelection blank({}, {u"x/y"_s});
    // empty() speaks of the tree, not of the excluded set, which still holds "x/y".
    EXPECT_TRUE(blank.empty());
    EXPECT_EQ(blank.saved(), QSet<QString>{u"x/y"_s});
    EXPECT_EQ(blank.sums().total, 0);
}

TEST(SyncSelection, SumsAndSummary) {
    const SyncSelection s({{u"one"_s, file(1000)}, {u"two"_s, file(3000)}}, {u"one"_s});
    const SyncSelection::Sums sums = s.sums();
    EXPECT_EQ(sums.kept, 3000);
    EXPECT_EQ(sums.total, 4000);
    // Without a known amount of free space, that part of the summary is left out.
    EXPECT_EQ(SyncSelection::summary(sums, std::nullopt), u"На компьютере будет: 3 КБ из 4 КБ"_s);
    EXPECT_EQ(SyncSelection::summary(sums, 52'400'000'000),
              u"На компьютере будет: 3 КБ из 4 КБ · свободно на компьютере: 52.4 ГБ"_s);

    const SyncSelection deep(nested(), {u"a/b"_s});
    // Excluding "a/b" takes away 1 + 10 bytes, leaving 1100 of 1111.
    EXPECT_EQ(deep.sums().kept, 1100);
    EXPECT_EQ(deep.sums().total, 1111);
    // A title shows the folder's full size, 111, even though 11 bytes of it are excluded.
    EXPECT_EQ(deep.title(at(deep, u"a"_s)), u"📁 a   111 байт"_s);
    EXPECT_EQ(deep.title(at(deep, u"top.txt"_s)), u"📄 top.txt   1 КБ"_s);
}

TEST(ByteCount, UnitsOfAThousand) {
    // Kilobytes are rounded to whole numbers, megabytes to one decimal and gigabytes to two, with
    // trailing zeros dropped. Rounding can carry into the next unit: 999'499 stays "999 КБ", but
    // 999'500 would round to 1000 КБ and so reads "1 МБ".
    const std::pair<qint64, QString> cases[] = {
        {0, u"0 байт"_s},
        {999, u"999 байт"_s},
        {1000, u"1 КБ"_s},
        {1499, u"1 КБ"_s},
        {999'499, u"999 КБ"_s},
        {999'500, u"1 МБ"_s},
        {1'250'000, u"1.3 МБ"_s},
        {2'000'000, u"2 МБ"_s},
        {4'567'000'000, u"4.57 ГБ"_s},
        {3'000'000'000'000, u"3 ТБ"_s},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(byteCount(bytes), text) << bytes;
}

TEST(SyncSelection, ChooserTextsReadWholeInEnglish) {
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    // Numbers pass through while the words and units around them change. The pieces of the long
    // text are adjacent literals that join into one string, so it is looked up whole.
    const std::pair<QString, QString> cases[] = {
        {u"На компьютере будет: 3 КБ из 4.2 МБ · свободно на компьютере: 52 ГБ"_s,
         u"On this computer: 3 kB of 4.2 MB · free on this computer: 52 GB"_s},
        {u"Отмеченные папки и файлы хранятся на компьютере в папке «Velmora Cloud» и синхронизируются. "
         u"Снятые "
         u"остаются "
         u"только в облаке — их всегда видно в приложении."_s,
         u"Ticked folders and files are stored on this computer in the folder “Velmora Cloud” and synced. "
         u"Unticked "
         u"ones "
         u"stay only in the cloud — they are always visible in the app."_s},
        {u"999 байт"_s, u"999 bytes"_s},
        {u"Включите синхронизацию, чтобы выбрать папки."_s, u"Turn on sync to choose folders."_s},
    };
    for (const auto& [russian, expected] : cases)
        EXPECT_EQ(english.translate(russian), expected);
}
