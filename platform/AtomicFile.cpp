/*
 * Writes the data to a randomly named temporary file in the target's own directory, so that the
 * final rename stays within one file system. Each step runs only if the ones before it succeeded,
 * and a failure removes the temporary file.
 */
#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {
namespace {

bool fail(QString* error, const QString& what) {
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool write(const QString& path, const QByteArray& data, mode_t mode, QString* error) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary =
        target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);

    // O_EXCL makes a name that already exists an error instead of writing into that file.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create ") + QFile::decodeName(temporary));
    // The mode passed to open() is narrowed by the umask; the target's mode must not be.
    bool ok = ::fchmod(fd, mode) == 0;
    qsizetype written = 0;
    while (ok && written < data.size()) {
        // A write may take only part of the data: if 4 of 10 bytes go out, the next pass starts at
        // offset 4 with 6 left.
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    // close() may change errno, and the message must name the earlier error.
    errno = savedErrno;
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        // The message is built before unlink(), which could overwrite errno.
        const bool result = fail(error, QStringLiteral("cannot write ") + path);
        ::unlink(temporary.constData());
        return result;
    }
    return true;
}

} // namespace AtomicFile
