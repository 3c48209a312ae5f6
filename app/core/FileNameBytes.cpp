/*
 * Counts the UTF-8 bytes of UTF-16 text without encoding it, and uses that count to judge names
 * and paths and to find where to cut a text.
 */
#include "FileNameBytes.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace FileNameBytes {

qsizetype size(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            // A surrogate without its partner also lands here and counts three, as the replacement
            // character U+FFFD would.
            bytes += 3;
        }
    }
    return bytes;
}

bool fits(QStringView name) {
    // A unit takes one byte at least.
    return name.size() <= limit && size(name) <= limit;
}

qsizetype unfitEnd(QStringView path) {
    for (qsizetype start = 0; start < path.size();) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        // An empty name, as in "a//b", takes no bytes and fits.
        if (!fits(path.sliced(start, end - start)))
            return end;
        start = end + 1;
    }
    return -1;
}

qsizetype fittingStart(QStringView text, qsizetype bytes) {
    // The extra unit keeps a cut character from looking whole. For "e" with a combining accent and
    // one byte allowed, both units are read, count 1 + 2 = 3, and nothing is kept.
    const QString head = text.left(bytes + 1).toString(); // a unit takes one byte at least
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    qsizetype kept = 0;
    qsizetype used = 0;
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        used += size(QStringView(head).sliced(kept, end - kept));
        if (used > bytes)
            break;
        kept = end;
    }
    return kept;
}

} // namespace FileNameBytes
