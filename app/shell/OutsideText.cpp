#include "OutsideText.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace OutsideText {

namespace {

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

// Where the line that starts at `at` ends, before `end`: at its "\n", its "\r", or at `end`.
qsizetype lineEndOf(const QString& text, qsizetype at, qsizetype end) {
    while (at < end && text.at(at) != u'\n' && text.at(at) != u'\r')
        ++at;
    return at;
}

// Appends text[0, end) to `shown`, each line break as the one "\n" a text view makes of it: a text view
// takes "\r\n", "\n" and a lone "\r" each as one break. In a paragraph longer than `part` (if not 0),
// a line break that stands for nothing follows the last space of each part, or its end without one.
void appendLines(Shown& shown, const QString& text, qsizetype end, qsizetype part) {
    qsizetype shift = 0;
    const auto step = [&shown, &shift](qsizetype by) {
        shift += by;
        shown.steps.append({shown.text.size(), shift});
    };
    const QStringView whole(text);
    qsizetype at = 0;
    while (at < end) {
        const qsizetype lineEnd = lineEndOf(text, at, end);
        while (part > 0 && lineEnd - at > part) {
            const qsizetype space = whole.mid(at, part).lastIndexOf(u' ');
            qsizetype cut = at + space + 1;
            if (space < 0)
                cut = text.at(at + part - 1).isHighSurrogate() ? at + part - 1 : at + part;
            shown.text.append(whole.mid(at, cut - at));
            shown.text.append(u'\n');
            step(-1);
            at = cut;
        }
        shown.text.append(whole.mid(at, lineEnd - at));
        if (lineEnd == end)
            break;
        shown.text.append(u'\n');
        const bool pair = text.at(lineEnd) == u'\r' && lineEnd + 1 < end && text.at(lineEnd + 1) == u'\n';
        if (pair)
            step(+1);
        at = lineEnd + (pair ? 2 : 1);
    }
}

// The place in the whole `text` that shown place `place` stands for.
qsizetype originOf(const Shown& shown, const QString& text, qsizetype place) {
    if (place >= shown.text.size())
        return text.size();
    const auto after = std::upper_bound(shown.steps.cbegin(), shown.steps.cend(), place,
                                        [](qsizetype at, const auto& step) { return at < step.first; });
    const qsizetype shift = after == shown.steps.cbegin() ? 0 : std::prev(after)->second;
    return std::clamp<qsizetype>(place + shift, 0, text.size());
}

} // namespace

QString bounded(const QString& text) {
    const qsizetype kept = keptSize(text);
    return kept == text.size() ? text : text.left(kept) + ellipsis;
}

Shown readable(const QString& text) {
    const bool whole = text.size() <= wholeCharacters;
    if (whole && !text.contains(u'\r'))
        return {text, {}};
    const qsizetype kept = whole ? text.size() : keptSize(text);
    Shown shown;
    shown.text.reserve(kept + 1);
    appendLines(shown, text, kept, 0);
    if (!whole)
        shown.text.append(ellipsis);
    return shown;
}

Shown inParts(const QString& text) {
    Shown shown;
    shown.text.reserve(text.size() + text.size() / shownCharacters + 1);
    appendLines(shown, text, text.size(), shownCharacters);
    return shown;
}

QString original(const Shown& shown, const QString& text, qsizetype from, qsizetype to) {
    from = std::clamp<qsizetype>(from, 0, shown.text.size());
    to = std::clamp<qsizetype>(to, from, shown.text.size());
    const qsizetype start = originOf(shown, text, from);
    return text.mid(start, std::max<qsizetype>(0, originOf(shown, text, to) - start));
}

} // namespace OutsideText
