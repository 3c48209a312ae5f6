#include "NoReplaceRename.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool renameNoReplace(const QString& from, const QString& to, QString* error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: a second link fails on an existing name just the same.
    if (errno == EINVAL && ::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

namespace {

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
