#include "TextRules.h"

#include <QTextBoundaryFinder>

namespace TextRules {

namespace {

template <typename Text, typename Predicate>
Text trimmedBy(const Text& text, Predicate strip) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text[begin]))
        ++begin;
    while (end > begin && strip(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString trimmed(const QString& text) {
    return trimmedBy(text, isWhiteSpaceOrNewline);
}

QStringView trimmed(QStringView text) {
    return trimmedBy(text, isWhiteSpaceOrNewline);
}

QString trimmedBlanks(const QString& text) {
    return trimmedBy(text, [](QChar c) { return isWhiteSpaceOrNewline(c) && !isLineBreak(c); });
}

qsizetype characterCount(const QString& text) {
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString leftCharacters(const QString& text, qsizetype count) {
    if (text.size() <= count) // no text has more characters than code units
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

namespace {

// Qt collates the C locale as plain code-unit order; a name order is never that, so a machine without
// a configured locale sorts as English does.
QLocale collationLocale() {
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
}

} // namespace

StandardOrder::StandardOrder()
    : folded_(collationLocale())
    , cased_(collationLocale()) {
    folded_.setNumericMode(true);
    folded_.setCaseSensitivity(Qt::CaseInsensitive);
    cased_.setNumericMode(true);
    cased_.setCaseSensitivity(Qt::CaseSensitive);
}

StandardOrder::Key StandardOrder::key(const QString& text) const {
    return Key{folded_.sortKey(text), text};
}

int StandardOrder::compare(const Key& a, const Key& b) const {
    if (const int c = a.folded.compare(b.folded))
        return c;
    // Ties are rare (names equal but for case), so their second key is not precomputed.
    if (const int c = cased_.compare(a.text, b.text))
        return c;
    return QString::compare(a.text, b.text);
}

} // namespace TextRules
