/*
 * Creates, fills and clears preview folders and puts saved files in place, mostly through POSIX
 * calls whose errno becomes the text of a thrown CloudError. ensureRoot() has to come before
 * makeFolder(), which makes one level only, and moveInto() needs the folder that returns. place()
 * stands apart and falls back to copyOver() between file systems. sweep() and remove() report no
 * failures.
 */
#include "PreviewFiles.h"

#include "NativeCloudStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// makeFolder() and sweep() share this prefix. If it changes, folders left under the old one are no
// longer swept.
const QString folderPrefix = u"VelmoraHub-preview-"_s;

[[noreturn]] void fail(int error) {
    throw NativeCloudStore::CloudError(QString::fromLocal8Bit(std::strerror(error)));
}

// The returned array is a temporary: its constData() is good only until the end of the full
// expression, so pass it straight to a system call.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Copies `from` into a new 0600 file beside `to` and renames it over `to`.
void copyOver(const QString& from, const QString& to) {
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(errno);
    // Being in the same folder as `to` keeps the final rename on one file system.
    const QString temporary = to + u".velmora-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const int out = ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(in);
        fail(error);
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and leaves `error` at 0; a negative count is a failure.
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        // write() may take less than it was given: of 65536 bytes it may take 40000, and the next
        // round offers the remaining 25536. An interrupted write leaves `done` as it was and is
        // repeated.
        for (ssize_t done = 0; done < got && !error;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                error = errno;
            else if (put > 0)
                done += put;
        }
        if (error)
            break;
    }
    // The data is flushed before the rename, so a crash cannot leave the destination's name on
    // contents not yet written.
    if (!error && ::fsync(out) != 0)
        error = errno;
    ::close(in);
    // close() can report a late write error. It runs in any case, but an earlier error is the one
    // kept.
    if (::close(out) != 0 && !error)
        error = errno;
    if (!error && ::rename(native(temporary).constData(), native(to).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(native(temporary).constData());
        fail(error);
    }
}

} // namespace

namespace PreviewFiles {

void ensureRoot(const QString& root) {
    if (!QDir().mkpath(root))
        fail(errno ? errno : EACCES);
    // Also narrows a root that existed with wider rights.
    if (::chmod(native(root).constData(), 0700) != 0)
        fail(errno);
}

QString makeFolder(const QString& root) {
    const QString path =
        root + u'/' + folderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (::mkdir(native(path).constData(), 0700) != 0)
        fail(errno);
    return path;
}

QString moveInto(const QString& file, const QString& folder, const QString& name) {
    const QString target = folder + u'/' + name;
    if (::rename(native(file).constData(), native(target).constData()) != 0)
        fail(errno);
    if (::chmod(native(target).constData(), 0600) != 0)
        fail(errno);
    return target;
}

void place(const QString& file, const QString& destination) {
    // lstat() looks at a link itself, so a link to a folder is not taken for a folder: the link is
    // replaced and its target stays.
    struct stat info {};
    if (::lstat(native(destination).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        fail(EISDIR);
    if (::rename(native(file).constData(), native(destination).constData()) == 0)
        return;
    if (errno != EXDEV)
        fail(errno);
    // Throws on failure, so `file` is removed only once its copy is in place.
    copyOver(file, destination);
    ::unlink(native(file).constData());
}

void sweep(const QString& root, const QDateTime& before) {
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat info {};
        // Whole seconds are compared: with `before` at 1000.7 s, an entry changed at 1000.2 s
        // stays and one changed at 999.9 s goes.
        if (::lstat(native(path).constData(), &info) != 0 || info.st_mtim.tv_sec >= before.toSecsSinceEpoch())
            continue;
        // A folder needs the prefix to be removed, a plain file does not. A link is neither under
        // lstat(), so it stays.
        if (S_ISDIR(info.st_mode) && entries.fileName().startsWith(folderPrefix))
            QDir(path).removeRecursively();
        else if (S_ISREG(info.st_mode))
            ::unlink(native(path).constData());
    }
}

void remove(const QString& folder) {
    QDir(folder).removeRecursively();
}

} // namespace PreviewFiles
