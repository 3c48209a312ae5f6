// No text shown to the user calls this computer a Mac, or its file manager the Finder: neither the Russian
// texts that the sources pass to L() and vpnText() nor the English table, apart from the names kept below.
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Words that keep "Mac", each for a reason of its own.
struct Kept {
    QString words;
    const char* why;
};
// Cut out of a text before the search, guillemets included, so «macOS» passes while a bare macOS
// is still caught.
const Kept keptRussian[] = {
    {u"«macOS»"_s, "the bot's menu item, quoted as the bot itself names it"},
};
const Kept keptEnglish[] = {
    {u"«macOS»"_s, "the bot's menu item, not translated, as the bot shows it"},
};

// `text` is taken by value because the kept words are removed from it first. N comes from the
// array itself, so a list can grow without a change here.
template <std::size_t N>
bool saysMac(QString text, const Kept (&kept)[N]) {
    for (const Kept& k : kept)
        text.remove(k.words);
    // Whole words, with case: "Mac" and "Finder" match, "MacBook" and "machine" do not.
    static const QRegularExpression macWord(u"\\b(Mac|macOS|Finder)\\b"_s);
    return text.contains(macWord);
}

struct CalledText {
    int line = 0;
    QString text; // the call's string literals, joined
};

// The string literals inside each call of L( and vpnText( in C++ source `code`, joined per call. Comments,
// character literals and raw strings are skipped as the compiler reads them.
QList<CalledText> calledTexts(const QString& code) {
    // A call whose closing parenthesis has not come yet. `depth` is the nesting level outside its
    // own parenthesis, so the call ends when the count drops back to it.
    struct Open {
        int depth;
        CalledText text;
    };
    QList<CalledText> found;
    // A stack, as calls may nest: a literal belongs to the innermost one. An inner call closes
    // first and so comes earlier in `found`.
    QList<Open> open;
    int depth = 0;
    int line = 1;
    const qsizetype size = code.size();
    // Looking ahead past the end gives a null character, which matches none of the characters
    // tested for.
    auto at = [&](qsizetype i) { return i < size ? code[i] : QChar(); };
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    qsizetype i = 0;
    // Moves past `end`, counting lines; returns what lay before it.
    auto skipTo = [&](const QString& end) {
        const qsizetype stop = code.indexOf(end, i);
        // Without a closing `end` everything left is skipped, which ends the outer loop as well.
        const qsizetype last = stop < 0 ? size : stop;
        const QString inner = code.mid(i, last - i);
        line += inner.count(u'\n');
        i = stop < 0 ? size : stop + end.size();
        return inner;
    };
    while (i < size) {
        const QChar c = code[i];
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c == u'/' && at(i + 1) == u'/') {
            // skipTo passes the newline but counts only those before it, hence the extra line
            // added by hand.
            skipTo(u"\n"_s);
            ++line;
        } else if (c == u'/' && at(i + 1) == u'*') {
            i += 2;
            skipTo(u"*/"_s);
        } else if (c == u'"') {
            QString literal;
            // The prefix was read as a word just before, so the R stands right before the quote.
            // In R"raw(...)raw" the delimiter is raw and the literal ends at )raw", so quotes and
            // parentheses inside it are not read as code.
            if (i > 0 && code[i - 1] == u'R') {
                const qsizetype paren = code.indexOf(u'(', i);
                const QString delimiter = code.mid(i + 1, paren - i - 1);
                i = paren + 1;
                literal = skipTo(u')' + delimiter + u'"');
            } else {
                const qsizetype start = ++i;
                // A backslash takes the next character with it, so an escaped quote does not end
                // the literal. The escape stays in the text as written.
                while (i < size && code[i] != u'"')
                    i += code[i] == u'\\' ? 2 : 1;
                literal = code.mid(start, i - start);
                ++i;
            }
            if (!open.isEmpty())
                open.last().text.text += literal;
        } else if (c == u'\'' && !(i > 0 && code[i - 1].isDigit())) { // not a digit separator
            // Skipped so that ')' or '"' does not upset the count. In 1'000 the quote follows a
            // digit and is stepped over as punctuation; taken as an opening quote, it would
            // swallow the code up to the next one.
            ++i;
            while (i < size && code[i] != u'\'')
                i += code[i] == u'\\' ? 2 : 1;
            ++i;
        } else if (isWordChar(c)) {
            // The whole word is read at once, so LL is not mistaken for L, and a literal's prefix
            // or suffix is passed over here too.
            const qsizetype start = i;
            while (i < size && isWordChar(code[i]))
                ++i;
            const QStringView word = QStringView(code).mid(start, i - start);
            qsizetype next = i;
            while (next < size && code[next].isSpace())
                ++next;
            if ((word == u"L" || word == u"vpnText") && at(next) == u'(') {
                // `i` jumps past the spaces before the parenthesis, so the newlines among them are
                // counted here. The line recorded for a call is that of its parenthesis.
                line += QStringView(code).mid(i, next - i).count(u'\n');
                i = next + 1;
                open.append(Open{depth++, CalledText{line, {}}});
            }
        } else {
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                --depth;
                // In L(a + number(n)) the stored depth is 0: the inner parenthesis brings the
                // count from 2 to 1, which is no match, and the last one from 1 to 0, which ends
                // the call.
                if (!open.isEmpty() && open.last().depth == depth)
                    found.append(open.takeLast().text);
            }
            ++i;
        }
    }
    return found;
}

// A file that cannot be opened reads as empty. The tests ask for more than 500 entries, so a tree
// or table that was not read does not pass for one without offending texts.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct SourceText {
    QString file;
    int line;
    QString text;
};

// Every L() and vpnText() text of the application, the VPN core, the helper and the platform layer.
QList<SourceText> sourceTexts() {
    QList<SourceText> texts;
    for (const char* folder : {"app", "vpn", "helper", "platform"}) {
        const QString root = QStringLiteral(VELMORA_SOURCE_DIR "/") + QLatin1StringView(folder);
        QDirIterator it(root, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // sizeof counts the terminating null, which makes up for the slash after the root:
            // with a root of "/src", sizeof is 5 and "/src/app/x.cpp" becomes "app/x.cpp".
            for (const CalledText& called : calledTexts(readFile(path)))
                texts.append({path.mid(qsizetype(sizeof(VELMORA_SOURCE_DIR))), called.line, called.text});
        }
    }
    return texts;
}

// Malformed or unread JSON gives an empty object, which the size check in the test reports.
QJsonObject englishTable() {
    return QJsonDocument::fromJson(
               readFile(QStringLiteral(VELMORA_SOURCE_DIR "/resources/i18n-en.json")).toUtf8())
        .object();
}

} // namespace

TEST(NoMacTexts, TheReaderFindsTheTextsOfEveryCall) {
    const QString code = uR"cpp(
        // L("Mac in a comment")
        x = L(u"Один "_s + QString::number(n, 'f', ')') +
              u" два"_s);
        /* vpnText("in a block") */ y = vpnText(QStringLiteral("Три (3)"));
        z = LL("not a call") + L (R"raw(Четыре "(4)")raw") + other("outside");
        w = 1'000 + L(u"Пять"_s);
    )cpp"_s;
    const QList<CalledText> found = calledTexts(code);
    const std::pair<int, QString> expected[] = {
        {3, u"Один  два"_s}, {5, u"Три (3)"_s}, {6, u"Четыре \"(4)\""_s}, {7, u"Пять"_s}};
    ASSERT_EQ(found.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].line, expected[i].first);
        EXPECT_EQ(found[i].text, expected[i].second);
    }
}

TEST(NoMacTexts, RussianTextsNameTheComputer) {
    const QList<SourceText> texts = sourceTexts();
    ASSERT_GT(texts.size(), 500) << "the sources were not read";
    QStringList offending;
    for (const SourceText& t : texts)
        if (saysMac(t.text, keptRussian))
            offending << t.file + u':' + QString::number(t.line) + u": "_s + t.text;
    EXPECT_TRUE(offending.isEmpty()) << offending.join(u'\n').toStdString();
    // A kept name that no text uses any more leaves the list.
    for (const Kept& kept : keptRussian)
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const SourceText& t) { return t.text.contains(kept.words); }))
            << kept.words.toStdString() << " (" << kept.why << ") is no longer used";
}

TEST(NoMacTexts, EnglishTableNamesTheComputer) {
    const QJsonObject table = englishTable();
    ASSERT_GT(table.size(), 500) << "the table was not read";
    QStringList offending;
    // Keys are the Russian texts and values the English ones, so each side is held to its own kept
    // list.
    for (auto it = table.begin(); it != table.end(); ++it)
        if (saysMac(it.key(), keptRussian) || saysMac(it.value().toString(), keptEnglish))
            offending << it.key() + u" → "_s + it.value().toString();
    EXPECT_TRUE(offending.isEmpty()) << offending.join(u'\n').toStdString();
    for (const Kept& kept : keptEnglish)
        EXPECT_TRUE(std::any_of(table.begin(), table.end(),
                                [&](const QJsonValue& v) { return v.toString().contains(kept.words); }))
            << kept.words.toStdString() << " (" << kept.why << ") is no longer used";
}
