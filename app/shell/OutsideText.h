#pragma once

#include <QList>
#include <QString>

// Text from the portal or a peer as a label lays it out. Qt lays out a label's whole text on every pass,
// so only the text bounds the work: a label lays out at most `shownCharacters` UTF-16 units of such a
// text, cut between two user-perceived characters, and an ellipsis stands for the rest.
namespace OutsideText {

// A long message of a messenger, or several pages of a reply.
inline constexpr qsizetype shownCharacters = 4096;
// A run without a break chance that is longer than this may not fit a line: it breaks anywhere.
inline constexpr qsizetype longestRun = 30;
inline constexpr QChar ellipsis = u'…';

// `text` itself up to shownCharacters units; a longer one's first characters within them and "…".
QString bounded(const QString& text);

// What a label that may be selected shows of a text, and where each shown place comes from.
struct Shown {
    QString text;
    // origin[i]: the index in the whole text of shown place i, with one more for the end, so that shown
    // places [from, to) stand for the whole text's [origin[from], origin[to]).
    QList<qsizetype> origin;
};

// `text` bounded, with a zero-width break chance between the characters of a run longer than
// longestRun, and "\r\n" as the one line break it shows.
Shown wrappable(const QString& text);

// The part of the whole `text` that shown places [from, to) stand for: a part that takes in the
// ellipsis runs to the end of the text.
QString original(const Shown& shown, const QString& text, qsizetype from, qsizetype to);

} // namespace OutsideText
