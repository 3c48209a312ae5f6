#pragma once

#include <QString>
#include <optional>
#include <sys/stat.h>
#include <utility>

// Moves, replacements, folders and the Trash for code that must never lose a file by accident: nothing
// is replaced unless the caller asks for a replacement, and paths below a chosen root never pass
// through a symbolic link, so a link inside the root cannot send a write elsewhere. Functions that
// return false leave errno set.
namespace FileOperations {

// An open folder, closed with the handle.
class Folder {
public:
    explicit Folder(int fd)
        : fd_(fd) {}
    Folder(Folder&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    int fd() const { return fd_; }

private:
    int fd_;
};

// The folder `relative` ("a/b", empty for the root itself) below `root`, opened one component at a
// time without following a symbolic link; the root may be one, as the user chose it. With `create`,
// missing folders are made (0777 before the umask, as a file manager makes them). Nothing when a
// component is a link or no folder, or cannot be opened or made.
std::optional<Folder> openFolder(const QString& root, const QString& relative, bool create);

// A file's modification time in seconds since 1970, nanoseconds kept.
inline double modificationTime(const struct stat& info) {
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// A time of the file system in nanoseconds since 1970.
inline qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}

// A file's status change time in nanoseconds since 1970: moved by every write, rename, change of mode
// or of time, and set by no program.
inline qint64 changeTime(const struct stat& info) {
    return nanoseconds(info.st_ctim);
}

// The item `name` in `folder` as it is, a link not followed.
std::optional<struct stat> statAt(const Folder& folder, const QString& name);

// Renames `from` to `to` only when nothing is at `to` (errno EEXIST otherwise), on every file system
// (see renameNoReplaceAt).
bool moveNoReplace(const Folder& fromFolder, const QString& from, const Folder& toFolder, const QString& to);

// Renames `from` to `to` in one step, replacing what is at `to`: a reader sees the old item or the new.
bool replace(const Folder& folder, const QString& from, const QString& to);

// Gives the file `from` the second name `to`, only when nothing is at `to` (errno EEXIST otherwise).
// Both names then show the same file until one of them is renamed over.
bool linkNoReplace(const Folder& folder, const QString& from, const QString& to);

// Gives the file `name` the mode a new file of this user gets (0666 less the umask), as a file that
// arrived owner-only should have once it is in the user's folder.
bool giveNewFileMode(const Folder& folder, const QString& name);

// Removes the file `name` from `folder`; a folder is never removed.
bool removeFile(const Folder& folder, const QString& name);

// Moves the item at `path` to the user's Trash, as the desktop's shared Trash layout places it (the
// home Trash, or the Trash of the item's own volume). A failure leaves it where it is, and nothing is
// made elsewhere: the caller never deletes instead. The home and data folders are those of the process
// at its first move to the Trash.
bool moveToTrash(const QString& path);

} // namespace FileOperations
