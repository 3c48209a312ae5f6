// The operations of a pass: transfers, folders and deletions, each touching one side.
#include "CloudSync.h"
#include "IsolatedName.h"
#include "Sha256.h"
#include "SyncPass.h"
#include "SyncPaths.h"
#include "Translation.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Nothing was written to the file or folder between the two looks, and no other item took its place.
bool sameWalked(const SyncItem& before, const SyncItem& now) {
    return before.dir == now.dir && (before.dir || (before.size == now.size && before.mtime == now.mtime &&
                                                    before.inode == now.inode && before.ctime == now.ctime));
}

// The same file, untouched between the two looks: no write, no time set, no replacement by another.
bool sameVersion(const struct stat& a, const struct stat& b) {
    return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t readUpTo(int fd, char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// Whether the files `a` and `b` in `folder` hold the same bytes; nothing when one cannot be read, or
// when the sync stops first: a file may be as large as a disk.
std::optional<bool> sameBytes(const FileOperations::Folder& folder, const QString& a, const QString& b,
                              const CloudSync& sync) {
    const auto open = [&](const QString& name) {
        return ::openat(folder.fd(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    };
    const int fa = open(a);
    const int fb = open(b);
    std::optional<bool> same;
    if (fa >= 0 && fb >= 0) {
        constexpr size_t chunk = 1 << 16;
        std::vector<char> x(chunk);
        std::vector<char> y(chunk);
        while (!sync.stopping()) {
            const ssize_t nx = readUpTo(fa, x.data(), chunk);
            const ssize_t ny = readUpTo(fb, y.data(), chunk);
            if (nx < 0 || ny < 0)
                break;
            if (nx != ny || !std::equal(x.begin(), x.begin() + nx, y.begin())) {
                same = false;
                break;
            }
            if (size_t(nx) < chunk) {
                same = true;
                break;
            }
        }
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

// The hash an entry records of the bytes of the file `name` in `folder`; nothing when it cannot be read
// or the sync stops first. Opened through the folder, never through a link, as every operation of the
// pass is.
std::optional<QByteArray> hashAt(const FileOperations::Folder& folder, const QString& name,
                                 const CloudSync& sync) {
    const int fd =
        ::openat(folder.fd(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Sha256 hash;
    constexpr size_t chunk = 1 << 16;
    std::vector<char> buffer(chunk);
    std::optional<QByteArray> result;
    while (!sync.stopping()) {
        const ssize_t n = readUpTo(fd, buffer.data(), chunk);
        if (n < 0)
            break;
        hash.add(buffer.data(), n);
        if (size_t(n) < chunk) {
            const QString hex = hash.hex();
            if (!hex.isEmpty())
                result = hex.toLatin1();
            break;
        }
    }
    ::close(fd);
    return result;
}

} // namespace

// The name goes in once the line is translated whole: its closing "»…" alone has no word that the
// translation would take up.
QString SyncPass::uploadingLine(const QString& name) {
    return L(QStringLiteral("Загружаю «%1»…")).arg(isolatedName(name));
}

QString SyncPass::downloadingLine(const QString& name) {
    return L(QStringLiteral("Скачиваю «%1»…")).arg(isolatedName(name));
}

std::optional<QByteArray> SyncPass::macHash(const QString& spelling) const {
    const std::optional<FileOperations::Folder> folder = mac_.open(SyncPaths::parent(spelling), false);
    return folder ? hashAt(*folder, SyncPaths::name(spelling), sync_) : std::nullopt;
}

bool SyncPass::upload(Path& path) {
    const QString& p = path.key;
    const SyncItem& l = *path.l;
    const QString name = SyncPaths::name(l.spelling);
    sync_.set(uploadingLine(name));
    // The file is looked at before and after it goes up: only when it stayed the same is it known what
    // the cloud got. A save in between, even at the same size and nearly the same time, is sent again.
    const std::optional<FileOperations::Folder> folder = mac_.open(SyncPaths::parent(l.spelling), false);
    const std::optional<struct stat> before = folder ? FileOperations::statAt(*folder, name) : std::nullopt;
    // What goes up is known by its hash too, so that a later save of the same size and nearly the same
    // time is told from it.
    const std::optional<QByteArray> hash = before ? hashAt(*folder, name, sync_) : std::nullopt;
    const CloudSync::CallResult reply = sync_.call(
        "PUT", QStringLiteral("api/cloud/upload"),
        {{QStringLiteral("path"), cloudPath(SyncPaths::parent(p))}, {QStringLiteral("name"), name}},
        std::nullopt, mac_.path(l.spelling), {}, cookie_);
    if (reply.status == 403)
        sync_.set(L(QStringLiteral("Место в облаке закончилось")));
    if (reply.status != 200)
        return false;
    const std::optional<struct stat> after = folder ? FileOperations::statAt(*folder, name) : std::nullopt;
    if (before && after && sameVersion(*before, *after))
        record(path, Written::Cloud, walkedItem(*after, l.spelling), hash.value_or(QByteArray()));
    else
        record(path, Written::Overtaken);
    return true;
}

std::optional<SyncPass::Received> SyncPass::receive(const Path& path, const QString& macFolder,
                                                    const FileOperations::Folder& folder) {
    // Cut off one byte past the listed size: enough to tell a longer body, and never an endless one.
    const CloudSync::Fetched fetched =
        sync_.fetch("GET", QStringLiteral("api/cloud/download"), {{QStringLiteral("path"), path.r->spelling}},
                    mac_.path(macFolder), cookie_, path.r->size + 1);
    if (!fetched.name) {
        if (fetched.pastLimit && fetched.status == 200)
            rememberMismatch(path);
        return std::nullopt;
    }
    // Bytes other than the listing announced are not the version the pass decided on (or the listing is
    // wrong about it): taken as a change, they would be copied and sent back on every pass. It arrived
    // owner-only; in the user's folder it gets the mode of any new file.
    const std::optional<struct stat> arrived = FileOperations::statAt(folder, *fetched.name);
    const bool mismatch = arrived && qint64(arrived->st_size) != path.r->size;
    if (!arrived || mismatch || !FileOperations::giveNewFileMode(folder, *fetched.name)) {
        FileOperations::removeFile(folder, *fetched.name);
        if (mismatch)
            rememberMismatch(path);
        return std::nullopt;
    }
    return Received{*fetched.name, *arrived, hashAt(folder, *fetched.name, sync_).value_or(QByteArray())};
}

SyncItem SyncPass::Received::placed(const FileOperations::Folder& folder, const QString& placedName,
                                    const QString& spelling) const {
    const std::optional<struct stat> now = FileOperations::statAt(folder, placedName);
    const bool same = now && now->st_ino == info.st_ino && now->st_size == info.st_size &&
                      FileOperations::modificationTime(*now) == FileOperations::modificationTime(info);
    return SyncItem{false,    qint64(info.st_size), FileOperations::modificationTime(info),
                    spelling, quint64(info.st_ino), FileOperations::changeTime(same ? *now : info)};
}

void SyncPass::rememberMismatch(const Path& path) {
    sync_.mismatched().insert(path.key, *path.r);
}

bool SyncPass::download(Path& path) {
    const QString target = macPath(path.key);
    const QString name = SyncPaths::name(target);
    sync_.set(downloadingLine(name));
    const std::optional<FileOperations::Folder> folder = mac_.open(SyncPaths::parent(target), true);
    if (!folder)
        return false; // a link or a file on the way
    const std::optional<Received> received = receive(path, SyncPaths::parent(target), *folder);
    if (!received)
        return false;
    // A file the Mac had listed is replaced only while it is still as walked, so an edit made during
    // the download is never overwritten; where the Mac had nothing, nothing that appeared meanwhile is.
    const bool placed = path.l ? asWalked(*folder, path.key, *path.l) &&
                                     FileOperations::replace(*folder, received->name, name)
                               : FileOperations::moveNoReplace(*folder, received->name, *folder, name);
    if (!placed) {
        FileOperations::removeFile(*folder, received->name);
        return false;
    }
    record(path, Written::Mac, received->placed(*folder, name, target), received->hash);
    return true;
}

bool SyncPass::conflict(Path& path, bool sameSize) {
    const QString& p = path.key;
    const SyncItem& l = *path.l;
    const QString name = SyncPaths::name(l.spelling);
    sync_.set(downloadingLine(name));
    const std::optional<FileOperations::Folder> folder = mac_.open(SyncPaths::parent(l.spelling), false);
    if (!folder)
        return false;
    // The cloud's version first: until it is here whole, the Mac's stays where it is.
    const std::optional<Received> received = receive(path, SyncPaths::parent(l.spelling), *folder);
    if (!received)
        return false;
    const QString& arrived = received->name;
    if (!asWalked(*folder, p, l)) {
        FileOperations::removeFile(*folder, arrived);
        return false;
    }
    if (sameSize) {
        const std::optional<bool> same = sameBytes(*folder, arrived, name, sync_);
        if (!same || !asWalked(*folder, p, l)) {
            FileOperations::removeFile(*folder, arrived);
            return false;
        }
        if (*same) { // one file on both sides: nothing to keep apart
            FileOperations::removeFile(*folder, arrived);
            record(path, Written::Mac, l, received->hash);
            return true;
        }
    }

    // The Mac's version gets a free copy name: first as a second name of the same file, so that at
    // every moment the file has a name; where the file system has no such names, by a move.
    QString copy;
    bool linked = false;
    for (int number = 1; number <= 1000 && copy.isEmpty(); ++number) {
        const QString candidate = SyncPaths::copyName(name, number);
        const QString candidateKey = SyncPaths::join(SyncPaths::parent(p), SyncPaths::key(candidate));
        if (L_.contains(candidateKey) || R_.contains(candidateKey))
            continue;
        if (FileOperations::linkNoReplace(*folder, name, candidate)) {
            copy = candidate;
            linked = true;
        } else if (errno != EEXIST && FileOperations::moveNoReplace(*folder, name, *folder, candidate)) {
            copy = candidate;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (copy.isEmpty()) {
        FileOperations::removeFile(*folder, arrived);
        return false;
    }

    const bool placed = linked ? FileOperations::replace(*folder, arrived, name)
                               : FileOperations::moveNoReplace(*folder, arrived, *folder, name);
    if (!placed) {
        FileOperations::removeFile(*folder, arrived);
        if (linked)
            FileOperations::removeFile(*folder, copy); // the file still has its own name
        else
            record(path, Written::Removed); // it lives on only under the copy name
        return false;
    }
    record(path, Written::Mac, received->placed(*folder, name, l.spelling), received->hash);
    return true;
}

bool SyncPass::makeCloudFolder(Path& path) {
    const CloudSync::CallResult reply =
        sync_.call("POST", QStringLiteral("api/cloud/mkdir"), {},
                   QJsonObject{{QStringLiteral("path"), cloudPath(path.key)}}, {}, {}, cookie_);
    if (reply.status != 200)
        return false;
    record(path, Written::Cloud, *path.l);
    return true;
}

bool SyncPass::trashFile(Path& path) {
    // A file that stays keeps its entry, and the status counts it, so the next pass tries again.
    if (!trashAsWalked(path.key, *path.l))
        return false;
    record(path, Written::Removed);
    return true;
}

bool SyncPass::asWalked(const FileOperations::Folder& parent, const QString& key,
                        const SyncItem& walked) const {
    const std::optional<struct stat> now = FileOperations::statAt(parent, SyncPaths::name(walked.spelling));
    if (!now || !(walked.dir ? S_ISDIR(now->st_mode) : S_ISREG(now->st_mode)))
        return false;
    if (!walked.dir)
        return sameWalked(walked, walkedItem(*now, walked.spelling));
    // A folder is looked into again: everything in it as the walk listed it (or gone since), and nothing
    // new, nothing the sync does not carry and nothing it cannot see.
    const LocalTree again = walkLocalFolder(mac_.root(), walked.spelling, key, excluded_);
    if (!again.unreadable.isEmpty() || !again.unlisted.isEmpty() || !again.holdingUnseen.isEmpty() ||
        !again.leftovers.isEmpty())
        return false;
    for (auto it = again.items.cbegin(); it != again.items.cend(); ++it) {
        const auto before = L_.constFind(it.key());
        if (before == L_.cend() || !sameWalked(*before, *it))
            return false;
    }
    return true;
}

bool SyncPass::trashAsWalked(const QString& key, const SyncItem& walked) {
    const std::optional<FileOperations::Folder> parent = mac_.open(SyncPaths::parent(walked.spelling), false);
    if (!parent)
        return false;
    if (asWalked(*parent, key, walked))
        return FileOperations::moveToTrash(mac_.path(walked.spelling));
    // Already gone: nothing is left to keep.
    return !FileOperations::statAt(*parent, SyncPaths::name(walked.spelling)) && errno == ENOENT;
}

bool SyncPass::deleteInCloud(Path& path) {
    const CloudSync::CallResult reply =
        sync_.call("POST", QStringLiteral("api/cloud/delete"), {},
                   QJsonObject{{QStringLiteral("path"), path.r->spelling}}, {}, {}, cookie_);
    if (reply.status != 200)
        return false;
    record(path, Written::Removed);
    return true;
}

bool SyncPass::makeMacFolder(Path& path) {
    const QString target = macPath(path.key);
    if (!mac_.open(target, true))
        return false; // a link or a file on the way
    record(path, Written::Mac, SyncItem{true, 0, 0, target});
    return true;
}

QString SyncPass::macPath(const QString& p) const {
    if (const auto l = L_.constFind(p); l != L_.cend())
        return l->spelling;
    const QString parent = SyncPaths::parent(p);
    const auto r = R_.constFind(p);
    const QString name = SyncPaths::name(r != R_.cend() ? r->spelling : p);
    return parent.isEmpty() ? name : macPath(parent) + u'/' + name;
}

QString SyncPass::cloudPath(const QString& p) const {
    if (p.isEmpty())
        return p;
    if (const auto r = R_.constFind(p); r != R_.cend())
        return r->spelling;
    const QString parent = SyncPaths::parent(p);
    const auto l = L_.constFind(p);
    const QString name = SyncPaths::name(l != L_.cend() ? l->spelling : p);
    return parent.isEmpty() ? name : cloudPath(parent) + u'/' + name;
}
