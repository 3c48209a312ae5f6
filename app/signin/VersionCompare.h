#pragma once

#include <QStringView>
#include <compare>

// Orders version strings as people read them: runs of digits compare by their value ("1.10" after
// "1.9"), every other character by its code, with no locale involved. A string that runs out first
// is the smaller.
std::strong_ordering compareVersions(QStringView a, QStringView b);
