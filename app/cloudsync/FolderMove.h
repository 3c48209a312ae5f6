#pragma once

#include <QString>

// Moves a folder with everything in it to a new path, never over anything already there.
namespace FolderMove {

enum class Outcome {
    Moved,
    TargetExists, // something is at the new path: nothing moved
    Failed,       // nothing moved, and no partial copy left behind
};

// Within one file system a rename. Across file systems a copy that keeps every file's modification
// time (a file with a new time looks edited to the sync and would be uploaded again); the old tree is
// removed only once the copy is whole, and a copy that fails is removed.
Outcome move(const QString& from, const QString& to);

} // namespace FolderMove
