#include "NoReplaceRename.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file system has no no-replace rename: it answers the flag as unknown.
bool refusesNoReplace(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The file system has no second names for a file (or the item is a folder, which never has one).
bool refusesLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Keeps errno across the clean-up that follows a failure.
struct KeptErrno {
    int value = errno;
    ~KeptErrno() { errno = value; }
};

bool moveOverReservedName(int fromFolder, const char* from, int toFolder, const char* to) {
    struct stat source {};
    if (::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // An item of the kind that may take its place: a folder replaces only an empty folder.
    const bool folder = S_ISDIR(source.st_mode);
    struct stat reserved {};
    if (folder) {
        if (::mkdirat(toFolder, to, 0700) != 0)
            return false;
        if (::fstatat(toFolder, to, &reserved, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    } else {
        const int fd = ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool known = ::fstat(fd, &reserved) == 0;
        ::close(fd);
        if (!known)
            return false;
    }
    // Right before the move and after a failed one, the name still holds our own empty item; one that
    // someone else put there meanwhile is theirs.
    const auto stillReserved = [&] {
        struct stat now {};
        return ::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == reserved.st_dev &&
               now.st_ino == reserved.st_ino;
    };
    if (!stillReserved()) {
        errno = EEXIST;
        return false;
    }
    if (::renameat(fromFolder, from, toFolder, to) == 0)
        return true;
    const KeptErrno failure;
    if (stillReserved())
        ::unlinkat(toFolder, to, folder ? AT_REMOVEDIR : 0);
    return false;
}

// Copies the open `in` to the open `out` and makes it durable; 0 or the errno of the failure.
int copyWhole(int in, int out) {
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer.constData() + written, size_t(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return errno;
            written += put;
        }
    }
    return ::fsync(out) == 0 ? 0 : errno;
}

} // namespace

bool renameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (!refusesNoReplace(errno))
        return false;
    // A second link fails on a taken name just as the flag would.
    if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
        if (::unlinkat(fromFolder, from, 0) == 0)
            return true;
        const KeptErrno failure;
        ::unlinkat(toFolder, to, 0); // the file keeps its first name
        return false;
    }
    if (!refusesLinks(errno))
        return false;
    return moveOverReservedName(fromFolder, from, toFolder, to);
}

bool renameNoReplace(const QString& from, const QString& to, QString* error) {
    if (renameNoReplaceAt(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                          QFile::encodeName(to).constData()))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool moveNoReplace(const QString& from, const QString& to, QString* error) {
    if (renameNoReplace(from, to))
        return true;
    int failure = errno;
    if (failure == EXDEV) {
        const int slash = int(to.lastIndexOf(u'/'));
        const QString temporary = to.left(slash + 1) + u'.' + to.mid(slash + 1) + QStringLiteral(".part");
        const QByteArray source = QFile::encodeName(from);
        const QByteArray copy = QFile::encodeName(temporary);
        const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
        const int out =
            in < 0 ? -1
                   : ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        failure = in < 0 || out < 0 ? errno : copyWhole(in, out);
        if (out >= 0 && ::close(out) != 0 && failure == 0)
            failure = errno;
        if (in >= 0)
            ::close(in);
        if (failure == 0 && !renameNoReplace(temporary, to))
            failure = errno;
        // Our own copy only: a name taken by someone else was never opened.
        if (out >= 0 && failure != 0)
            ::unlink(copy.constData());
        if (failure == 0) {
            ::unlink(source.constData());
            return true;
        }
    }
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(failure));
    return false;
}
