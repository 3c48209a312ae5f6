#include "ProposedSaveName.h"

#include "Translation.h"

#include <QStringView>
#include <QTextBoundaryFinder>

namespace {

// What the file systems of this desktop take as one name.
constexpr qsizetype mostBytes = 255;

bool directionControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

qsizetype utf8Size(QStringView text) {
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
            bytes += 3;
        }
    }
    return bytes;
}

// The longest start of `text` that ends between two user-perceived characters and takes at most `bytes` in
// UTF-8. Only that start is read, however long the text.
QStringView startWithin(QStringView text, qsizetype bytes) {
    const QString head = text.left(bytes + 1).toString(); // a unit takes one byte at least
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    qsizetype kept = 0;
    qsizetype used = 0;
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        used += utf8Size(QStringView(head).sliced(kept, end - kept));
        if (used > bytes)
            break;
        kept = end;
    }
    return text.left(kept);
}

} // namespace

QString proposedSaveName(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == u'/')
        --end;
    const qsizetype start = end > 0 ? name.lastIndexOf(u'/', end - 1) + 1 : 0;
    QString plain;
    plain.reserve(end - start);
    for (const QChar c : QStringView(name).sliced(start, end - start)) {
        if (c.isNull())
            return L(QStringLiteral("Файл"));
        if (!directionControl(c.unicode()))
            plain += c;
    }

    QString kept = plain;
    if (utf8Size(plain) > mostBytes) {
        // Before the extension where that leaves room for a character of the name, else the name's start.
        const qsizetype dot = plain.lastIndexOf(u'.');
        const QStringView extension = dot > 0 ? QStringView(plain).sliced(dot) : QStringView();
        const qsizetype room = mostBytes - utf8Size(extension);
        const QStringView base = !extension.isEmpty() && room > 0
                                     ? startWithin(QStringView(plain).left(dot), room)
                                     : QStringView();
        kept = base.isEmpty() ? startWithin(plain, mostBytes).toString() : base.toString().append(extension);
    }
    if (kept.isEmpty() || kept == u"." || kept == u"..")
        return L(QStringLiteral("Файл"));
    return kept;
}
