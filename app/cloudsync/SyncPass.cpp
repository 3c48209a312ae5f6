#include "SyncPass.h"

#include "Clock.h"
#include "CloudSync.h"
#include "SyncPaths.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace {

// More than this many files gone at once, and more than half of those known, pause the sync.
constexpr int massDisappearance = 51;
// A Mac file whose time moved no more than this, at the same size, is unchanged.
constexpr double macTimeSlack = 2.0;

qint64 wholeSeconds(double seconds) {
    const double truncated = std::trunc(seconds);
    return std::isfinite(truncated) && std::abs(truncated) < 9.2e18 ? qint64(truncated) : 0;
}

double modificationTime(const struct stat& info) {
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

QString join(const QString& parent, const QString& name) {
    return parent.isEmpty() ? name : parent + u'/' + name;
}

bool isFolder(const SyncItem* item) {
    return item && item->dir;
}

template <typename Map>
const typename Map::mapped_type* find(const Map& map, const QString& key) {
    const auto it = map.constFind(key);
    return it == map.cend() ? nullptr : &*it;
}

// The cloud's item is still the one the state recorded.
bool unchangedInCloud(const SyncItem& r, const SyncEntry& s) {
    return r.dir == s.dir && (r.dir || (r.size == s.size && wholeSeconds(r.mtime) == s.rmtime));
}

// The entry of an item that is in step on both sides.
SyncEntry entryFor(const SyncItem& mac, const SyncItem& cloud) {
    if (mac.dir)
        return SyncEntry{true, 0, 0, 0};
    return SyncEntry{false, mac.size, wholeSeconds(cloud.mtime), mac.mtime};
}

bool inStep(const SyncItem& mac, const SyncItem& cloud) {
    return mac.dir == cloud.dir && (mac.dir || mac.size == cloud.size);
}

// The file in `folder` is still the one the listing saw: nothing was written to it since.
bool stillAsListed(const FileOperations::Folder& folder, const QString& name, const SyncItem& listed) {
    const std::optional<struct stat> now = FileOperations::statAt(folder, name);
    return now && S_ISREG(now->st_mode) && qint64(now->st_size) == listed.size &&
           modificationTime(*now) == listed.mtime;
}

} // namespace

SyncPass::SyncPass(CloudSync& sync, QByteArray cookie, QString root)
    : sync_(sync)
    , cookie_(std::move(cookie))
    , mac_(std::move(root)) {}

void SyncPass::run() {
    loaded_ = sync_.loadState();

    // A missing folder with a known state is a folder moved or unmounted, not everything deleted.
    struct stat rootInfo {};
    if (::lstat(QFile::encodeName(mac_.root()).constData(), &rootInfo) != 0 && errno == ENOENT) {
        if (!loaded_.isEmpty()) {
            sync_.setPaused(true);
            sync_.set(L(QStringLiteral("Папка «") + QDir(mac_.root()).dirName() +
                        QStringLiteral("» не найдена — синхронизация на паузе")));
            return;
        }
        QDir().mkpath(mac_.root());
    }

    sync_.set(L(QStringLiteral("Проверяю изменения…")));
    std::optional<SyncListing> remote = sync_.remoteTree(cookie_);
    if (!remote) {
        sync_.set(L(QStringLiteral("Нет связи с облаком — повторю позже")));
        return;
    }
    R_ = std::move(*remote);

    const QSet<QString> excluded = sync_.excluded();
    LocalTree local = walkLocalTree(mac_.root(), excluded);
    L_ = std::move(local.items);
    S_ = loaded_;
    if (!excluded.isEmpty())
        S_.removeIf([&](const auto& it) { return SyncPaths::isExcluded(it.key(), excluded); });

    // What the walk could not see is held back whole; an unlisted item (a link, a special file) only
    // where the cloud has something at its place, which the sync would otherwise write over it.
    held_ = local.unreadable;
    rootHeld_ = held_.contains(QString());
    for (const QString& item : std::as_const(local.unlisted)) {
        if (R_.contains(item))
            held_.insert(item);
    }
    if (!local.unlisted.isEmpty()) {
        for (auto it = R_.cbegin(); it != R_.cend(); ++it) {
            const QString& path = it.key();
            for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1)) {
                if (local.unlisted.contains(path.left(slash)))
                    held_.insert(path.left(slash));
            }
        }
    }

    if (guardTrips()) {
        sync_.setPaused(true);
        sync_.set(
            L(QStringLiteral("Пропало слишком много файлов сразу — синхронизация на паузе. Проверьте папку и "
                             "нажмите «Продолжить».")));
        return;
    }

    paths_.reserve(L_.size() + R_.size());
    for (auto it = L_.cbegin(); it != L_.cend(); ++it)
        paths_.append(it.key());
    for (auto it = R_.cbegin(); it != R_.cend(); ++it) {
        if (!L_.contains(it.key()))
            paths_.append(it.key());
    }
    for (auto it = S_.cbegin(); it != S_.cend(); ++it) {
        if (!L_.contains(it.key()) && !R_.contains(it.key()))
            paths_.append(it.key());
    }
    std::sort(paths_.begin(), paths_.end(), SyncPaths::precedes);

    folderPhase();
    filePhase();

    std::optional<SyncListing> relisted;
    if (done_ > 0)
        relisted = sync_.remoteTree(cookie_);
    const SyncState state = newState(relisted);
    if (state != loaded_)
        sync_.saveState(state);

    failed_ += int(held_.size()); // each part of the folder that could not be seen
    sync_.set(finalStatus());
}

bool SyncPass::holds(const QString& p) const {
    return rootHeld_ || (!held_.isEmpty() && SyncPaths::isExcluded(p, held_));
}

bool SyncPass::guardTrips() const {
    int files = 0;
    int goneOnMac = 0;
    int goneInCloud = 0;
    for (auto it = S_.cbegin(); it != S_.cend(); ++it) {
        if (it->dir || holds(it.key()))
            continue;
        ++files;
        const bool onMac = L_.contains(it.key());
        const bool inCloud = R_.contains(it.key());
        goneOnMac += !onMac && inCloud;
        goneInCloud += onMac && !inCloud;
    }
    const int known = std::max(files, 1);
    return (goneOnMac >= massDisappearance && known < 2 * goneOnMac) ||
           (goneInCloud >= massDisappearance && known < 2 * goneInCloud);
}

void SyncPass::folderPhase() {
    for (qsizetype i = 0; i < paths_.size() && !sync_.stopping(); ++i)
        folder(i);
}

void SyncPass::filePhase() {
    for (qsizetype i = 0; i < paths_.size() && !sync_.stopping(); ++i)
        file(i);
}

void SyncPass::folder(qsizetype index) {
    const QString& p = paths_[index];
    const SyncItem* l = find(L_, p);
    const SyncItem* r = find(R_, p);
    const SyncEntry* s = find(S_, p);
    if (!(isFolder(l) || isFolder(r) || (s && s->dir)) || holds(p) || SyncPaths::under(p, passedOver_))
        return;
    if (isFolder(l)) {
        if (r)
            return;
        if (s) { // deleted in the cloud
            if (mac_.trash(l->spelling, true)) {
                removed_.insert(p);
                written_.insert(p, Written{Written::Removed, {}});
            }
            passedOver_.insert(p);
            ++done_; // a failed move to the Trash is tried again by the next pass, never turned into a delete
            return;
        }
        count(makeCloudFolder(p));
    } else if (isFolder(r) && !l) {
        if (!s) {
            count(makeMacFolder(p));
        } else if (cloudDeleteIsSafe(index)) { // deleted on the Mac
            const bool deleted = deleteInCloud(p);
            if (deleted) {
                passedOver_.insert(p);
                removed_.insert(p);
            }
            count(deleted);
        }
        // Otherwise the cloud holds something inside that the Mac never had: the file phase brings it
        // over (and the folder with it) and deletes only what the Mac had known.
    }
}

void SyncPass::file(qsizetype index) {
    const QString& p = paths_[index];
    const SyncItem* l = find(L_, p);
    const SyncItem* r = find(R_, p);
    if (isFolder(l) || isFolder(r) || (!l && !r) || holds(p) || SyncPaths::under(p, passedOver_))
        return;
    const SyncEntry* s = find(S_, p);
    if (l && !r) {
        if (!s) {
            count(upload(p));
        } else { // deleted in the cloud
            if (mac_.trash(l->spelling, false))
                written_.insert(p, Written{Written::Removed, {}});
            ++done_;
        }
    } else if (!l && r) {
        // A file deleted on the Mac goes from the cloud too, unless the cloud has a newer version:
        // that one is brought back rather than lost.
        if (s && unchangedInCloud(*r, *s))
            count(deleteInCloud(p));
        else
            count(download(p));
    } else if (!s) {
        if (l->size != r->size)
            count(conflict(p));
    } else {
        const bool macChanged = l->size != s->size || std::abs(l->mtime - s->lmtime) > macTimeSlack;
        const bool cloudChanged = r->size != s->size || wholeSeconds(r->mtime) != s->rmtime;
        if (macChanged && cloudChanged)
            count(conflict(p));
        else if (macChanged)
            count(upload(p));
        else if (cloudChanged)
            count(download(p));
    }
}

bool SyncPass::cloudDeleteIsSafe(qsizetype index) const {
    // Sorted paths keep a folder's insides right after it.
    const QString prefix = paths_[index] + u'/';
    for (qsizetype i = index + 1; i < paths_.size() && paths_[i].startsWith(prefix); ++i) {
        const SyncItem* r = find(R_, paths_[i]);
        if (!r)
            continue;
        const SyncEntry* s = find(S_, paths_[i]);
        if (!s || !unchangedInCloud(*r, *s))
            return false;
    }
    return true;
}

SyncState SyncPass::newState(const std::optional<SyncListing>& relisted) const {
    SyncState state;
    state.reserve(paths_.size());
    for (const QString& p : paths_) {
        const SyncEntry* s = find(S_, p);
        if (holds(p)) {
            if (s)
                state.insert(p, *s);
            continue;
        }
        if (SyncPaths::under(p, removed_))
            continue;
        const SyncItem* l = find(L_, p);
        const SyncItem* r = find(R_, p);
        if (const Written* w = find(written_, p)) {
            // The side the pass wrote is taken as written, the other as first listed.
            const SyncItem* cloud = w->kind == Written::Cloud ? (relisted ? find(*relisted, p) : nullptr) : r;
            const SyncItem* mac = w->kind == Written::Mac ? &w->mac : l;
            if (w->kind != Written::Removed && mac && cloud && inStep(*mac, *cloud))
                state.insert(p, entryFor(*mac, *cloud));
            continue;
        }
        if (s) {
            // Untouched, or its operation failed: the same decision comes up again next pass. An item
            // gone from both sides, or now of another kind, is no longer known.
            const bool keep = (l || r) && (!l || l->dir == s->dir) && (!r || r->dir == s->dir);
            if (keep)
                state.insert(p, *s);
        } else if (l && r && inStep(*l, *r)) {
            state.insert(p, entryFor(*l, *r)); // found in step without a transfer
        }
    }
    return state;
}

QString SyncPass::finalStatus() const {
    if (failed_ == 0)
        return L(QStringLiteral("Всё синхронизировано · ") +
                 sync_.services().clock.now().toLocalTime().toString(QStringLiteral("HH:mm")));
    return L(QStringLiteral("Не удалось синхронизировать файлов: ") + QString::number(failed_) +
             QStringLiteral(" — повторю позже"));
}

// ---- operations

bool SyncPass::upload(const QString& p) {
    const SyncItem& l = L_[p];
    const QString name = SyncPaths::name(l.spelling);
    sync_.set(L(QStringLiteral("Загружаю «") + name + QStringLiteral("»…")));
    const CloudSync::CallResult reply = sync_.call(
        "PUT", QStringLiteral("api/cloud/upload"),
        {{QStringLiteral("path"), cloudPath(SyncPaths::parent(p))}, {QStringLiteral("name"), name}},
        std::nullopt, mac_.path(l.spelling), {}, cookie_);
    if (reply.status == 403)
        sync_.set(L(QStringLiteral("Место в облаке закончилось")));
    if (reply.status != 200)
        return false;
    written_.insert(p, Written{Written::Cloud, {}});
    return true;
}

std::optional<QString> SyncPass::receive(const QString& p, const FileOperations::Folder& folder) {
    const std::optional<QString> name =
        sync_.fetch("GET", QStringLiteral("api/cloud/download"), {{QStringLiteral("path"), R_[p].spelling}},
                    mac_.path(SyncPaths::parent(macPath(p))), cookie_);
    // It arrived owner-only; in the user's folder it gets the mode of any new file.
    if (name && !FileOperations::giveNewFileMode(folder, *name)) {
        FileOperations::removeFile(folder, *name);
        return std::nullopt;
    }
    return name;
}

bool SyncPass::download(const QString& p) {
    const QString target = macPath(p);
    const QString name = SyncPaths::name(target);
    sync_.set(L(QStringLiteral("Скачиваю «") + name + QStringLiteral("»…")));
    const std::optional<FileOperations::Folder> folder = mac_.open(SyncPaths::parent(target), true);
    if (!folder)
        return false; // a link or a file on the way
    const std::optional<QString> received = receive(p, *folder);
    if (!received)
        return false;
    const std::optional<struct stat> arrived = FileOperations::statAt(*folder, *received);
    // A file the Mac had listed is replaced only while it is still as listed, so an edit made during
    // the download is never overwritten; where the Mac had nothing, nothing that appeared meanwhile is.
    const SyncItem* listed = find(L_, p);
    const bool placed =
        arrived &&
        (listed ? stillAsListed(*folder, name, *listed) && FileOperations::replace(*folder, *received, name)
                : FileOperations::moveNoReplace(*folder, *received, *folder, name));
    if (!placed) {
        FileOperations::removeFile(*folder, *received);
        return false;
    }
    written_.insert(p, Written{Written::Mac, SyncItem{false, qint64(arrived->st_size),
                                                      modificationTime(*arrived), target}});
    return true;
}

bool SyncPass::conflict(const QString& p) {
    const SyncItem& l = L_[p];
    const QString name = SyncPaths::name(l.spelling);
    sync_.set(L(QStringLiteral("Скачиваю «") + name + QStringLiteral("»…")));
    const std::optional<FileOperations::Folder> folder = mac_.open(SyncPaths::parent(l.spelling), false);
    if (!folder)
        return false;
    // The cloud's version first: until it is here whole, the Mac's stays where it is.
    const std::optional<QString> received = receive(p, *folder);
    if (!received)
        return false;
    const std::optional<struct stat> arrived = FileOperations::statAt(*folder, *received);
    if (!arrived || !stillAsListed(*folder, name, l)) {
        FileOperations::removeFile(*folder, *received);
        return false;
    }

    // The Mac's version gets a free copy name: first as a second name of the same file, so that at
    // every moment the file has a name; where the file system has no such names, by a move.
    QString copy;
    bool linked = false;
    for (int number = 1; number <= 1000 && copy.isEmpty(); ++number) {
        const QString candidate = SyncPaths::copyName(name, number);
        const QString candidateKey = join(SyncPaths::parent(p), SyncPaths::key(candidate));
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
        FileOperations::removeFile(*folder, *received);
        return false;
    }

    const bool placed = linked ? FileOperations::replace(*folder, *received, name)
                               : FileOperations::moveNoReplace(*folder, *received, *folder, name);
    if (!placed) {
        FileOperations::removeFile(*folder, *received);
        if (linked)
            FileOperations::removeFile(*folder, copy); // the file still has its own name
        else
            written_.insert(p, Written{Written::Removed, {}}); // it lives on only under the copy name
        return false;
    }
    written_.insert(p, Written{Written::Mac, SyncItem{false, qint64(arrived->st_size),
                                                      modificationTime(*arrived), l.spelling}});
    return true;
}

bool SyncPass::makeCloudFolder(const QString& p) {
    const CloudSync::CallResult reply =
        sync_.call("POST", QStringLiteral("api/cloud/mkdir"), {},
                   QJsonObject{{QStringLiteral("path"), cloudPath(p)}}, {}, {}, cookie_);
    if (reply.status != 200)
        return false;
    written_.insert(p, Written{Written::Cloud, {}});
    return true;
}

bool SyncPass::deleteInCloud(const QString& p) {
    const CloudSync::CallResult reply =
        sync_.call("POST", QStringLiteral("api/cloud/delete"), {},
                   QJsonObject{{QStringLiteral("path"), R_[p].spelling}}, {}, {}, cookie_);
    if (reply.status != 200)
        return false;
    written_.insert(p, Written{Written::Removed, {}});
    return true;
}

bool SyncPass::makeMacFolder(const QString& p) {
    const QString target = macPath(p);
    if (!mac_.open(target, true))
        return false; // a link or a file on the way
    written_.insert(p, Written{Written::Mac, SyncItem{true, 0, 0, target}});
    return true;
}

QString SyncPass::macPath(const QString& p) const {
    if (const SyncItem* l = find(L_, p))
        return l->spelling;
    const QString parent = SyncPaths::parent(p);
    const SyncItem* r = find(R_, p);
    const QString name = SyncPaths::name(r ? r->spelling : p);
    return parent.isEmpty() ? name : macPath(parent) + u'/' + name;
}

QString SyncPass::cloudPath(const QString& p) const {
    if (p.isEmpty())
        return p;
    if (const SyncItem* r = find(R_, p))
        return r->spelling;
    const QString parent = SyncPaths::parent(p);
    const SyncItem* l = find(L_, p);
    const QString name = SyncPaths::name(l ? l->spelling : p);
    return parent.isEmpty() ? name : cloudPath(parent) + u'/' + name;
}
