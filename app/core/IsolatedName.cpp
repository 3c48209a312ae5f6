#include "IsolatedName.h"

#include <QList>
#include <algorithm>

namespace {

// The characters that open or close an embedding, override or isolate; the marks (LRM, RLM, ALM) only
// lend a direction to their neighbours and keep their place.
bool directionControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool readsRightToLeft(char32_t c) {
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        return directionControl(c);
    }
}

constexpr char16_t leftToRightIsolate = 0x2066;
constexpr char16_t popDirectionalIsolate = 0x2069;

} // namespace

QString isolatedName(const QString& name) {
    const QList<uint> characters = name.toUcs4();
    if (std::none_of(characters.cbegin(), characters.cend(), readsRightToLeft))
        return name;
    QString shown;
    shown.reserve(name.size() + 2);
    shown += QChar(leftToRightIsolate);
    for (const uint c : characters)
        shown += directionControl(c) ? QChar::fromUcs4(QChar::ReplacementCharacter) : QChar::fromUcs4(c);
    shown += QChar(popDirectionalIsolate);
    return shown;
}
