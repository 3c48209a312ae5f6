#pragma once

#include <QHash>
#include <QString>
#include <cmath>

// One item of a listing of either side.
struct SyncItem {
    bool dir = false;
    qint64 size = 0;   // bytes; 0 when unknown and for a Mac folder
    double mtime = 0;  // seconds since 1970; 0 when unknown
    QString spelling;  // the relative path as this side spells it, for the operations on this side
    quint64 inode = 0; // a Mac file's; 0 in the cloud
    // A Mac file's status change time in nanoseconds since 1970; 0 in the cloud and where unknown. No
    // program can set it, and every write, rename or change of time moves it.
    qint64 ctime = 0;
};

// Seconds or bytes as a whole number, truncated toward zero; 0 for what lies past the 64-bit range.
inline qint64 wholeNumber(double value) {
    const double truncated = std::trunc(value);
    return std::isfinite(truncated) && std::abs(truncated) < 9.2e18 ? qint64(truncated) : 0;
}

// Relative path (key form) to item.
using SyncListing = QHash<QString, SyncItem>;
