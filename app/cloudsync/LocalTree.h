#pragma once

#include "SyncItem.h"

#include <QSet>
#include <QString>
#include <QStringList>

// The sync folder on the Mac as one walk finds it.
struct LocalTree {
    SyncListing items; // folders and regular files; links, special files and ignored names are not
    // Paths the walk could not see whole: folders it could not open or read, names that two items
    // share under canonical equivalence, and the root itself ("") when it cannot be opened as a folder.
    // Nothing at or below them may be judged deleted.
    QSet<QString> unreadable;
    // Items that are not listed but occupy their name: symbolic links, special files (a FIFO would
    // hang an upload), names that the file system cannot be given back, entries whose attributes
    // could not be read. The sync never writes over them.
    QSet<QString> unlisted;
    // Those of them the user should hear of, as spelled on disk, in no order: names that are not UTF-8
    // (their odd bytes shown as \xNN), FIFOs, sockets and devices. Links stay out by design.
    QStringList skipped;
    // Temporary downloads of the sync's own that a killed process left behind, as spelled on disk.
    QStringList leftovers;
    // Folders (key form) that hold, at any depth, what the sync does not carry: an ignored name, an
    // excluded path or an unlisted item. Such a folder is more than what the listing shows of it.
    QSet<QString> holdingUnseen;
};

// Walks the folder at `root`, entering no link and no ignored or excluded (key form) folder.
// Modification times keep their nanoseconds.
LocalTree walkLocalTree(const QString& root, const QSet<QString>& excluded);
