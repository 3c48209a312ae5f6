#pragma once

#include <QHash>
#include <QString>

// One item of a listing of either side.
struct SyncItem {
    bool dir = false;
    qint64 size = 0;  // bytes; 0 when unknown and for a Mac folder
    double mtime = 0; // seconds since 1970; 0 when unknown
    QString spelling; // the relative path as this side spells it, for the operations on this side
};

// Relative path (key form) to item.
using SyncListing = QHash<QString, SyncItem>;
