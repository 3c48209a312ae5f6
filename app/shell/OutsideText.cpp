#include "OutsideText.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace OutsideText {

namespace {

constexpr QChar breakChance = u'\u200B';

// How much of `text` a label keeps: all of it within the bound, else the most that ends between two
// user-perceived characters. Only the text around the bound is read, however long the text.
qsizetype keptSize(const QString& text) {
    if (text.size() <= shownCharacters)
        return text.size();
    const QString head = text.left(shownCharacters + 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    finder.setPosition(shownCharacters);
    if (finder.isAtBoundary())
        return shownCharacters;
    if (const qsizetype before = finder.toPreviousBoundary(); before > 0)
        return before;
    // One character longer than the bound (a base under thousands of marks): cut between code points.
    return head.at(shownCharacters - 1).isHighSurrogate() ? shownCharacters - 1 : shownCharacters;
}

// Appends kept[from, to) to `shown`, a "\r\n" as the one line break a label makes of it.
void append(Shown& shown, const QString& kept, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        shown.origin.append(i);
        if (kept.at(i) == u'\r' && i + 1 < to && kept.at(i + 1) == u'\n')
            ++i;
        shown.text.append(kept.at(i));
    }
}

// Appends the run kept[from, to), which has no break chance inside, with one between each two of its
// characters when it is long.
void appendRun(Shown& shown, const QString& kept, QTextBoundaryFinder& characters, qsizetype from,
               qsizetype to) {
    QList<qsizetype> ends;
    characters.setPosition(from);
    for (qsizetype end = characters.toNextBoundary(); end > 0 && end <= to; end = characters.toNextBoundary())
        ends.append(end);
    if (ends.size() <= longestRun) {
        append(shown, kept, from, to);
        return;
    }
    qsizetype start = from;
    for (const qsizetype end : std::as_const(ends)) {
        if (start > from) {
            shown.origin.append(start);
            shown.text.append(breakChance);
        }
        append(shown, kept, start, end);
        start = end;
    }
    append(shown, kept, start, to);
}

} // namespace

QString bounded(const QString& text) {
    const qsizetype kept = keptSize(text);
    return kept == text.size() ? text : text.left(kept) + ellipsis;
}

Shown wrappable(const QString& text) {
    const QString kept = text.left(keptSize(text));
    Shown shown;
    shown.text.reserve(kept.size() + 1);
    shown.origin.reserve(kept.size() + 2);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, kept);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, kept);
    qsizetype start = 0;
    while (start < kept.size()) {
        qsizetype end = lines.toNextBoundary();
        if (end <= start || end > kept.size())
            end = kept.size();
        appendRun(shown, kept, characters, start, end);
        start = end;
    }
    if (kept.size() < text.size()) {
        shown.origin.append(kept.size());
        shown.text.append(ellipsis);
    }
    shown.origin.append(text.size());
    return shown;
}

QString original(const Shown& shown, const QString& text, qsizetype from, qsizetype to) {
    if (shown.origin.isEmpty())
        return {};
    const qsizetype last = shown.origin.size() - 1;
    from = std::clamp<qsizetype>(from, 0, last);
    to = std::clamp<qsizetype>(to, from, last);
    return text.mid(shown.origin.at(from), shown.origin.at(to) - shown.origin.at(from));
}

} // namespace OutsideText
