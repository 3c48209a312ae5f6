#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

// Unicode text rules the system relies on: which characters count as white space and line breaks,
// how many characters a user sees, and the file-manager order of names.
namespace TextRules {

// The Unicode white-space-and-newline set: separators (Zs, Zl, Zp), U+0009 to U+000D and U+0085.
// QChar::isSpace covers exactly these.
inline bool isWhiteSpaceOrNewline(QChar c) {
    return c.isSpace();
}

// Line breaks: U+000A to U+000D, U+0085, U+2028 and U+2029.
inline bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Control characters (the category Cc): U+0000 to U+001F and U+007F to U+009F.
inline bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// The text without white space and line breaks at either end.
QString trimmed(const QString& text);
QStringView trimmed(QStringView text);

// The text without white space at either end; line breaks stay.
QString trimmedBlanks(const QString& text);

// The number of user-perceived characters (grapheme clusters): an emoji flag counts as one.
qsizetype characterCount(const QString& text);

// The first `count` user-perceived characters of `text`.
QString leftCharacters(const QString& text, qsizetype count);

// The order a file manager shows names in: case-insensitive, runs of digits compared by their
// value; texts that differ only in case still get a fixed order.
class StandardOrder {
public:
    StandardOrder();

    struct Key {
        QCollatorSortKey folded;
        QString text;
    };

    // Precomputed keys make sorting large lists cheap; compare(key(a), key(b)) == compare(a, b).
    Key key(const QString& text) const;
    int compare(const Key& a, const Key& b) const;
    int compare(const QString& a, const QString& b) const { return compare(key(a), key(b)); }

private:
    QCollator folded_;
    QCollator cased_;
};

} // namespace TextRules
