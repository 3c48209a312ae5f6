/*
 * Moves an item to the Trash only after opening its parent folder and checking what is there now.
 */
#include "MacFolder.h"

#include "SyncPaths.h"

#include <cerrno>

bool MacFolder::trash(const QString& relative, bool dir) const {
    const std::optional<FileOperations::Folder> folder = open(SyncPaths::parent(relative), false);
    if (!folder)
        return false;
    const std::optional<struct stat> item = FileOperations::statAt(*folder, SyncPaths::name(relative));
    if (!item)
        return errno == ENOENT; // already gone: nothing is left to keep
    // A folder where a file was expected, or the reverse, is left in place.
    if (dir ? !S_ISDIR(item->st_mode) : !S_ISREG(item->st_mode))
        return false;
    return FileOperations::moveToTrash(path(relative));
}
