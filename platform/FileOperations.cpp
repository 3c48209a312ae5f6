/*
 * Does its file-system work relative to open folder descriptors, so a path already walked cannot
 * be redirected by a later rename or link. openFolder walks from the root and yields a Folder that
 * owns its descriptor. The other functions take such a Folder and a name inside it, and each rests
 * on one system call whose errno the caller can read.
 */
#include "FileOperations.h"

#include "NoReplaceRename.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace FileOperations {
namespace {

QByteArray encoded(const QString& name) {
    return QFile::encodeName(name);
}

// The process's umask, read without changing it (umask() would, for every thread at once).
mode_t currentUmask() {
    // A line such as "Umask: 0022" is parsed as octal, giving 18 in decimal. If the file or the
    // line is missing, the usual 022 stands in.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

} // namespace

Folder& Folder::operator=(Folder&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<Folder> openFolder(const QString& root, const QString& relative, bool create) {
    Folder current(::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd() < 0)
        return std::nullopt;
    for (const QString& component : relative.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray name = encoded(component);
        // O_NOFOLLOW does not stop "..", which is a real folder and would climb out of the root,
        // so it is refused here.
        if (component == u"." || component == u"..") {
            errno = EINVAL;
            return std::nullopt;
        }
        int fd = ::openat(current.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST means someone else made the name in between; the second openat then decides
            // whether it is a real folder.
            if (::mkdirat(current.fd(), name.constData(), 0777) != 0 && errno != EEXIST)
                return std::nullopt;
            fd = ::openat(current.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0)
            return std::nullopt; // ELOOP or ENOTDIR for a link, ENOTDIR for a file in the way
        // For "a/b", this closes the root once "a" is open, then "a" once "b" is; an open child
        // does not need its parent's descriptor.
        current = Folder(fd);
    }
    return current;
}

std::optional<struct stat> statAt(const Folder& folder, const QString& name) {
    struct stat info {};
    if (::fstatat(folder.fd(), encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return info;
}

bool moveNoReplace(const Folder& fromFolder, const QString& from, const Folder& toFolder, const QString& to) {
    return renameNoReplaceAt(fromFolder.fd(), encoded(from).constData(), toFolder.fd(),
                             encoded(to).constData());
}

bool replace(const Folder& folder, const QString& from, const QString& to) {
    return ::renameat(folder.fd(), encoded(from).constData(), folder.fd(), encoded(to).constData()) == 0;
}

bool linkNoReplace(const Folder& folder, const QString& from, const QString& to) {
    return ::linkat(folder.fd(), encoded(from).constData(), folder.fd(), encoded(to).constData(), 0) == 0;
}

bool giveNewFileMode(const Folder& folder, const QString& name) {
    // Read once, at the first call; a later change of the umask is not seen. With 022 the mode
    // becomes 0644.
    static const mode_t mask = currentUmask();
    return ::fchmodat(folder.fd(), encoded(name).constData(), 0666 & ~mask, 0) == 0;
}

bool removeFile(const Folder& folder, const QString& name) {
    return ::unlinkat(folder.fd(), encoded(name).constData(), 0) == 0;
}

} // namespace FileOperations
