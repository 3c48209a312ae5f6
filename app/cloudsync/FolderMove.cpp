/*
 * Moves a folder by renaming it, or by copying and then deleting when the paths lie on different
 * file systems. move picks the way from errno; copyInto recurses through folders and hands regular
 * files to copyFile. The helpers leave partial output behind on failure, and move clears it away.
 */
#include "FolderMove.h"

#include "NoReplaceRename.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray name(const QString& path) {
    return QFile::encodeName(path);
}

bool copyFile(const QString& from, const QString& to, const struct stat& info) {
    const int in = ::open(name(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    // O_EXCL makes an existing target an error instead of overwriting it.
    const int out =
        ::open(name(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    bool ok = out >= 0;
    // sendfile may send less than asked. Linux caps one call at 2,147,479,552 bytes, so a
    // 5,000,000,000-byte file takes at least three rounds. A result of 0 with bytes still left
    // means the source shrank, and counts as failure.
    for (off_t left = info.st_size; ok && left > 0;) {
        const ssize_t sent = ::sendfile(out, in, nullptr, size_t(left));
        if (sent <= 0)
            ok = false;
        else
            left -= sent;
    }
    // Set after the data, because writing would move the modification time again.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ok = ok && ::futimens(out, times) == 0;
    // A delayed write error may surface only at close, so its result counts; it stands first in
    // the expression to run even after a failure.
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// Everything in `from` into the empty folder `to`; false at the first item that cannot be copied.
bool copyInto(const QString& from, const QString& to) {
    DIR* dir = ::opendir(name(from).constData());
    if (!dir)
        return false;
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QString item = QFile::decodeName(entry->d_name);
        if (item == u"." || item == u"..")
            continue;
        const QString source = from + u'/' + item;
        const QString target = to + u'/' + item;
        struct stat info {};
        if (::lstat(name(source).constData(), &info) != 0) {
            ok = false;
        } else if (S_ISDIR(info.st_mode)) {
            ok = ::mkdir(name(target).constData(), info.st_mode & 07777) == 0 && copyInto(source, target);
        } else if (S_ISREG(info.st_mode)) {
            ok = copyFile(source, target, info);
        } else if (S_ISLNK(info.st_mode)) {
            // One byte larger than the reported size: a 10-byte link gets 11 bytes of room, and a
            // result that fills all 11 may be cut short and is refused.
            QByteArray link(info.st_size + 1, '\0');
            const ssize_t length = ::readlink(name(source).constData(), link.data(), size_t(link.size()));
            ok = length >= 0 && length < link.size() &&
                 ::symlink(link.left(length).constData(), name(target).constData()) == 0;
        } else {
            ok = false; // a device, pipe or socket cannot be carried over: leave the folder where it is
        }
        if (!ok)
            break;
    }
    ::closedir(dir);
    return ok;
}

} // namespace

FolderMove::Outcome FolderMove::move(const QString& from, const QString& to) {
    struct stat info {};
    // lstat does not follow links, so even a dangling link counts as something at the target.
    if (::lstat(name(to).constData(), &info) == 0)
        return Outcome::TargetExists;
    if (renameNoReplace(from, to))
        return Outcome::Moved;
    // Covers a target that appeared after the check above. errno must be read before any other
    // call can change it.
    if (errno == EEXIST || errno == ENOTEMPTY)
        return Outcome::TargetExists;
    if (errno != EXDEV)
        return Outcome::Failed;
    if (::lstat(name(from).constData(), &info) != 0)
        return Outcome::Failed;
    if (::mkdir(name(to).constData(), info.st_mode & 07777) != 0)
        return errno == EEXIST ? Outcome::TargetExists : Outcome::Failed;
    // From here `to` is our own copy, removed again if it cannot be made whole.
    if (!copyInto(from, to)) {
        QDir(to).removeRecursively();
        return Outcome::Failed;
    }
    QDir(from).removeRecursively();
    return Outcome::Moved;
}
