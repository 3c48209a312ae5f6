/*
 * Looks through a name for characters that run right to left or steer direction. If there are none
 * the name comes back unchanged; otherwise it is rebuilt inside an isolate pair, with each
 * steering character replaced.
 */
#include "IsolatedName.h"

#include "DirectionControls.h"

#include <QList>
#include <algorithm>

namespace {

bool readsRightToLeft(char32_t c) {
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        return DirectionControls::opensOrCloses(c);
    }
}

constexpr char16_t leftToRightIsolate = 0x2066;
constexpr char16_t popDirectionalIsolate = 0x2069;

} // namespace

QString isolatedName(const QString& name) {
    // Whole code points, so a letter stored as a surrogate pair is classified and copied as one
    // character.
    const QList<uint> characters = name.toUcs4();
    if (std::none_of(characters.cbegin(), characters.cend(), readsRightToLeft))
        return name;
    QString shown;
    shown.reserve(name.size() + 2);
    shown += QChar(leftToRightIsolate);
    // The marks keep their place: they steer only their neighbours, inside the isolate.
    for (const uint c : characters)
        shown += DirectionControls::opensOrCloses(c) ? QChar::fromUcs4(QChar::ReplacementCharacter)
                                                     : QChar::fromUcs4(c);
    shown += QChar(popDirectionalIsolate);
    return shown;
}
