#pragma once

#include <QList>
#include <QString>
#include <utility>

// Text from the portal or a peer as the window lays it out. Qt lays out a text whole on every pass, so
// only the text bounds the work. A short text in a control (a button, a title, a choice) lays out at
// most `shownCharacters` UTF-16 units of it, cut between two user-perceived characters, and an ellipsis
// stands for the rest. A text meant to be read (a message, an answer, a post) shows whole up to
// `wholeCharacters`; a longer one shows its bounded part and opens whole on request.
namespace OutsideText {

// A long message of a messenger, or several pages of a reply.
inline constexpr qsizetype shownCharacters = 4096;
// The longest text a reading view lays out whole: a very long AI answer, with room to spare.
inline constexpr qsizetype wholeCharacters = 65536;
inline constexpr QChar ellipsis = u'…';

// `text` itself up to shownCharacters units; a longer one's first characters within them and "…".
QString bounded(const QString& text);

// What a view shows of a text, and where each shown place comes from, so that what is copied from the
// view is the text itself.
struct Shown {
    QString text;
    // Shown place i stands for place i + shift of the whole text, the shift of the last step at or
    // before i, none before the first: {place, shift} in order of place. The end of what shows stands
    // for the end of the text.
    QList<std::pair<qsizetype, qsizetype>> steps;
};

// What a reading view shows of `text`: all of it up to wholeCharacters, else its bounded part and "…";
// every line break ("\r\n", "\n" or a lone "\r") as the one "\n" a text view makes of it.
Shown readable(const QString& text);

// All of `text` for a view that lays out only the paragraphs it shows: a paragraph longer than
// shownCharacters shows as lines of at most that many, broken after the last space of each, if any.
Shown inParts(const QString& text);

// The part of the whole `text` that shown places [from, to) stand for: a part that takes in the
// ellipsis runs to the end of the text.
QString original(const Shown& shown, const QString& text, qsizetype from, qsizetype to);

} // namespace OutsideText
