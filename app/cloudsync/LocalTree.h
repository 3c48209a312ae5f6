#pragma once

#include "SyncItem.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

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
    // Folders (key form) that hold, at any depth, what the sync does not carry or cannot see (Unseen).
    QSet<QString> holdingUnseen;
};

// Walks the folder at `root`, entering no link and no ignored or excluded (key form) folder.
// Modification times keep their nanoseconds.
LocalTree walkLocalTree(const QString& root, const QSet<QString>& excluded);

// Walks again only the folder below `root` spelled `spelling` and keyed `key`, reached through no link:
// its items as the whole walk lists them. When it cannot be opened as a folder, `unreadable` holds `key`.
LocalTree walkLocalFolder(const QString& root, const QString& spelling, const QString& key,
                          const QSet<QString>& excluded);

// The item a walk lists for a folder or regular file of this status, spelled `spelling`.
SyncItem walkedItem(const struct stat& info, const QString& spelling);
