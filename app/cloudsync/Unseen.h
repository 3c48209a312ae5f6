#pragma once

#include <QSet>
#include <QString>

// What the sync does not carry or cannot see, on either side. A folder that holds any of it, at any
// depth, is more than what its listing shows: it is never deleted or moved to the Trash whole, and only
// the items the sync knows go from it, one by one.
enum class Unseen {
    IgnoredName,       // a name the sync leaves out on both sides (a leading ".", "~$", ".tmp")
    ExcludedPath,      // kept on one side only, as the user chose
    LinkOrSpecialFile, // a symbolic link, a FIFO, socket or device, or an entry whose kind is unknown
    UncarriedName,     // a name the other side could not be given (one that is not UTF-8)
    UnreadableFolder,  // a folder that cannot be opened or read through: what it holds is unknown
    SecondSpelling,    // an item under a name that another item has in another spelling (composed or not)
};

// Notes, in `holding`, the folders (key form) that hold the unseen item `key` of this kind: the folder
// it is in and every folder above it; an unreadable folder also itself, for what it holds.
void noteHoldingUnseen(QSet<QString>& holding, const QString& key, Unseen kind);
