#include "MacFolder.h"

#include "SyncPaths.h"

bool MacFolder::trash(const QString& relative, bool dir) const {
    const std::optional<FileOperations::Folder> folder = open(SyncPaths::parent(relative), false);
    if (!folder)
        return false;
    const std::optional<struct stat> item = FileOperations::statAt(*folder, SyncPaths::name(relative));
    if (!item || (dir ? !S_ISDIR(item->st_mode) : !S_ISREG(item->st_mode)))
        return false;
    return FileOperations::moveToTrash(path(relative));
}
