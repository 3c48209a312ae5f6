#include "SyncPass.h"

#include "Clock.h"
#include "CloudSync.h"
#include "FileNameBytes.h"
#include "SyncPaths.h"
#include "Translation.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <future>
#include <sys/stat.h>

namespace {

// More than this many files gone at once, and more than half of those known, pause the sync.
constexpr int massDisappearance = 51;
// A Mac file whose time moved no more than this, at the same size and with the same bytes, is unchanged.
constexpr double macTimeSlack = 2.0;
// A time read back from the state file may differ from the one written in its last bits.
constexpr double sameTime = 1e-6;

bool isFolder(const SyncItem* item) {
    return item && item->dir;
}

template <typename Map>
const typename Map::mapped_type* find(const Map& map, const QString& key) {
    const auto it = map.constFind(key);
    return it == map.cend() ? nullptr : &*it;
}

// The cloud's item is still the one the state recorded: to the fraction of a second where that is known.
bool unchangedInCloud(const SyncItem& r, const SyncEntry& s) {
    return r.dir == s.dir && (r.dir || (r.size == s.size && wholeNumber(r.mtime) == s.rmtime &&
                                        (s.rmtimeExact == 0 || r.mtime == s.rmtimeExact)));
}

// The entry of an item that is in step on both sides; `hash` is of the Mac file's bytes, when known.
SyncEntry entryFor(const SyncItem& mac, const SyncItem& cloud, const QByteArray& hash = {}) {
    if (mac.dir)
        return SyncEntry{true, 0, 0, 0};
    return SyncEntry{false,       mac.size, wholeNumber(cloud.mtime), mac.mtime, mac.inode, hash,
                     cloud.mtime, mac.ctime};
}

bool inStep(const SyncItem& mac, const SyncItem& cloud) {
    return mac.dir == cloud.dir && (mac.dir || mac.size == cloud.size);
}

// The cloud lists the same version of the item as in `before`.
bool sameInListing(const SyncItem* now, const SyncItem& before) {
    return now && now->dir == before.dir && now->size == before.size && now->mtime == before.mtime;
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
            sync_.pauseWith(sync_.missingFolderText());
            return;
        }
        QDir().mkpath(mac_.root());
    }

    sync_.set(L(QStringLiteral("Проверяю изменения…")));
    // The folder is walked while the cloud's listing arrives; neither depends on the other. (The
    // walking thread starts from this one, so it has this thread's rights to the files.) Both leave out
    // the paths excluded when the pass began: a path excluded meanwhile, missing from one listing only,
    // would look deleted on that side.
    excluded_ = sync_.excluded();
    std::future<LocalTree> walking =
        std::async(std::launch::async,
                   [root = mac_.root(), excluded = excluded_] { return walkLocalTree(root, excluded); });
    bool unreadable = false;
    std::optional<CloudTree::Tree> remote = sync_.remoteTree(cookie_, excluded_, &unreadable);
    LocalTree local = walking.get();
    removeLeftovers(local.leftovers);
    if (!remote) {
        sync_.set(unreadable ? L(QStringLiteral("Не удалось прочитать список файлов облака — повторю позже"))
                             : L(QStringLiteral("Нет связи с облаком — повторю позже")));
        return;
    }
    R_ = std::move(remote->items);
    holdingUnseen_ = std::move(remote->holdingUnseen);
    const QSet<QString> twoSpellings = std::move(remote->twoSpellings);
    // A version the listing no longer shows may match it now.
    sync_.mismatched().removeIf(
        [&](const auto& it) { return !sameInListing(find(R_, it.key()), it.value()); });
    L_ = std::move(local.items);
    macHoldingUnseen_ = std::move(local.holdingUnseen);
    S_ = loaded_;
    if (!excluded_.isEmpty())
        S_.removeIf([&](const auto& it) { return SyncPaths::isExcluded(it.key(), excluded_); });

    holdBack(local);
    noteSkipped(CloudSync::Skipped::Local, std::move(local.skipped));
    noteSkipped(CloudSync::Skipped::TooLong, holdBackTooLong());
    noteSkipped(CloudSync::Skipped::TwoSpellings, holdBackTwoSpellings(twoSpellings));
    collectPaths();
    noteSkipped(CloudSync::Skipped::FileAndFolder, holdBackFileAndFolder());
    // Resuming after the guard tripped is the user's word that those files are meant to go: the next
    // pass that comes this far goes past the guard, once.
    const bool approved = sync_.takeGuardApproval();
    const bool trips = guardTrips() && !approved;
    sync_.noteGuardTripped(trips);
    if (trips) {
        sync_.pauseWith(
            L(QStringLiteral("Пропало слишком много файлов сразу — синхронизация на паузе. Проверьте папку и "
                             "нажмите «Продолжить».")));
        return;
    }

    for (qsizetype i = 0; i < qsizetype(paths_.size()) && !sync_.stopping(); ++i)
        folder(i);
    noteSkipped(CloudSync::Skipped::Kept, QStringList(kept_.cbegin(), kept_.cend()));
    for (qsizetype i = 0; i < qsizetype(paths_.size()) && !sync_.stopping(); ++i)
        file(paths_[i]);

    std::optional<SyncListing> relisted;
    if (done_ > 0) {
        if (std::optional<CloudTree::Tree> tree = sync_.remoteTree(cookie_, excluded_))
            relisted = std::move(tree->items);
    }
    const auto [state, changed] = newState(relisted);
    if (changed)
        sync_.saveState(state);

    failed_ += int(held_.size()); // each part of the folder that could not be seen
    sync_.set(finalStatus());
}

bool SyncPass::holds(const QString& p) const {
    return rootHeld_ || (!held_.isEmpty() && SyncPaths::isExcluded(p, held_)) ||
           (!cloudHeld_.isEmpty() && SyncPaths::isExcluded(p, cloudHeld_)) ||
           SyncPaths::under(p, fileAndFolder_);
}

void SyncPass::noteSkipped(CloudSync::Skipped kind, QStringList names) {
    if (names.isEmpty())
        return;
    skipped_ += names.size();
    std::sort(names.begin(), names.end(), SyncPaths::precedes);
    sync_.noteSkipped(kind, names.size(), names.first());
}

void SyncPass::holdBack(const LocalTree& local) {
    // What the walk could not see is held back whole; an unlisted item (a link, a special file) only
    // where the cloud has something at or inside its place, which the sync would otherwise write over.
    held_ = local.unreadable;
    rootHeld_ = held_.contains(QString());
    if (local.unlisted.isEmpty())
        return;
    for (auto it = R_.cbegin(); it != R_.cend(); ++it) {
        const QString& path = it.key();
        if (local.unlisted.contains(path))
            held_.insert(path);
        for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1)) {
            if (local.unlisted.contains(path.left(slash)))
                held_.insert(path.left(slash));
        }
    }
}

QStringList SyncPass::holdBackTooLong() {
    // A download would fail at every pass, and leaving the item out of the listing would make a
    // folder's copy look deleted in the cloud: it stays where it is, on both sides, and is counted.
    // A name is measured as it would be written here: under this computer's own spelling where it has
    // the item or its folder, which may be shorter than the cloud's.
    QStringList spellings;
    for (auto it = R_.cbegin(); it != R_.cend(); ++it) {
        if (!wouldWriteHere(it.key(), *it))
            continue;
        const QString spelling = macPath(it.key());
        const qsizetype end = FileNameBytes::unfitEnd(spelling);
        if (end < 0)
            continue;
        // The key has the spelling's components, each in its composed form: as many up to that name.
        const qsizetype depth = QStringView(spelling).first(end).count(u'/');
        const qsizetype known = cloudHeld_.size();
        cloudHeld_.insert(it.key().section(u'/', 0, int(depth)));
        if (cloudHeld_.size() == known)
            continue; // another item inside the same folder
        // The log shows the name as far as the limit.
        const qsizetype nameStart = spelling.lastIndexOf(u'/', end - 1) + 1;
        const QStringView name = QStringView(spelling).sliced(nameStart, end - nameStart);
        spellings << spelling.first(nameStart + FileNameBytes::fittingStart(name, FileNameBytes::limit)) +
                         u'…';
    }
    return spellings;
}

bool SyncPass::wouldWriteHere(const QString& p, const SyncItem& r) const {
    if (L_.contains(p))
        return false; // already here, so it fits
    const SyncEntry* s = find(S_, p);
    // A folder gone here that the state knows is deleted in the cloud, or kept there for what it holds:
    // it is never made here. Anything inside that would come here is measured as its own item.
    return !s || (s->dir ? !r.dir : !unchangedInCloud(r, *s));
}

QStringList SyncPass::holdBackTwoSpellings(const QSet<QString>& twoSpellings) {
    // Either version written here would take the other's place, or a local file's: both stay where they
    // are until one is renamed.
    QStringList spellings;
    for (const QString& key : twoSpellings) {
        if (holds(key))
            continue;
        cloudHeld_.insert(key);
        spellings << R_.value(key).spelling;
    }
    return spellings;
}

void SyncPass::collectPaths() {
    // One row per path of any side, each side's item found once.
    QHash<QString, qsizetype> row;
    row.reserve(L_.size() + R_.size());
    paths_.reserve(size_t(L_.size() + R_.size()));
    for (auto it = L_.cbegin(); it != L_.cend(); ++it) {
        row.insert(it.key(), qsizetype(paths_.size()));
        paths_.push_back(Path{it.key(), &*it});
    }
    for (auto it = R_.cbegin(); it != R_.cend(); ++it) {
        if (const auto found = row.constFind(it.key()); found != row.cend()) {
            paths_[size_t(*found)].r = &*it;
        } else {
            row.insert(it.key(), qsizetype(paths_.size()));
            paths_.push_back(Path{it.key(), nullptr, &*it});
        }
    }
    for (auto it = S_.cbegin(); it != S_.cend(); ++it) {
        if (const auto found = row.constFind(it.key()); found != row.cend())
            paths_[size_t(*found)].s = &*it;
        else
            paths_.push_back(Path{it.key(), nullptr, nullptr, &*it});
    }
    std::sort(paths_.begin(), paths_.end(),
              [](const Path& a, const Path& b) { return SyncPaths::precedes(a.key, b.key); });
}

QStringList SyncPass::holdBackFileAndFolder() {
    // Neither side's item can take the other's place: both stay, and nothing is sent into either.
    QStringList paths;
    for (const Path& path : paths_) {
        if (path.l && path.r && path.l->dir != path.r->dir && !holds(path.key)) {
            fileAndFolder_.insert(path.key);
            paths << path.key;
        }
    }
    return paths;
}

bool SyncPass::macChanged(const Path& path) const {
    const SyncItem& l = *path.l;
    const SyncEntry& s = *path.s;
    if (l.dir || s.dir)
        return l.dir != s.dir;
    const double moved = std::abs(l.mtime - s.lmtime);
    if (l.size != s.size || moved > macTimeSlack)
        return true;
    // Any write, rename or change of time moves the change time, whatever the tool put back. An entry
    // of an older state file has none, and perhaps no inode: a file whose change time is older than that
    // state file is as the entry says, and is brought up to date by file().
    const bool untouched =
        moved <= sameTime && (s.ctime == 0 ? (s.inode == 0 || l.inode == s.inode) && l.ctime < s.knownAt
                                           : l.inode == s.inode && l.ctime == s.ctime);
    if (untouched)
        return false;
    // Saved again within the slack, another file of the same size moved into its place, or only the
    // change time moved: the bytes tell. Without a recorded hash it counts as changed; sending it again
    // costs nothing lost.
    if (!path.bytesAsRecorded)
        path.bytesAsRecorded = !s.hash.isEmpty() && macHash(l.spelling) == s.hash;
    return !*path.bytesAsRecorded;
}

bool SyncPass::guardTrips() const {
    int files = 0;
    int goneOnMac = 0;
    int goneInCloud = 0;
    for (const Path& path : paths_) {
        if (!path.s || path.s->dir || holds(path.key))
            continue;
        ++files;
        goneOnMac += !path.l && path.r;
        goneInCloud += path.l && !path.r;
    }
    const int known = std::max(files, 1);
    return (goneOnMac >= massDisappearance && known < 2 * goneOnMac) ||
           (goneInCloud >= massDisappearance && known < 2 * goneInCloud);
}

void SyncPass::removeLeftovers(const QStringList& leftovers) {
    // Only a killed pass leaves these, and passes run one at a time: none of them is still being written.
    for (const QString& spelling : leftovers) {
        if (const std::optional<FileOperations::Folder> folder =
                mac_.open(SyncPaths::parent(spelling), false))
            FileOperations::removeFile(*folder, SyncPaths::name(spelling));
    }
}

void SyncPass::folder(qsizetype index) {
    Path& path = paths_[size_t(index)];
    const QString& p = path.key;
    const SyncItem* l = path.l;
    const SyncItem* r = path.r;
    const SyncEntry* s = path.s;
    if (!(isFolder(l) || isFolder(r) || (s && s->dir)) || holds(p) || SyncPaths::under(p, passedOver_))
        return;
    if (isFolder(l)) {
        // A listing may leave out a folder's own entry and still list what it holds: it is there.
        if (r || cloudHoldsInside(index))
            return;
        if (s) { // deleted in the cloud
            if (!macTrashIsSafe(index)) {
                // It holds what the Mac made or changed since: the folder is made again, and the file
                // phase sends that up and moves only what the cloud deleted unchanged to the Trash.
                const bool made = makeCloudFolder(path);
                if (!made)
                    passedOver_.insert(p);
                count(made);
                return;
            }
            if (macHoldingUnseen_.contains(p)) {
                // It holds what the sync never carried or cannot see (Unseen): the file phase moves what
                // the cloud deleted to the Trash, one by one, and the folder stays with the rest.
                keepFolder(p);
                return;
            }
            const bool trashed = trashAsWalked(p, *l);
            if (trashed) {
                removed_.insert(p);
                record(path, Written::Removed);
            }
            passedOver_.insert(p);
            count(trashed); // a failed move to the Trash is tried again by the next pass, never turned into a
                            // delete
            return;
        }
        count(makeCloudFolder(path));
    } else if (isFolder(r) && !l) {
        if (!s) {
            count(makeMacFolder(path));
        } else if (cloudDeleteIsSafe(index)) { // deleted on the Mac
            if (holdingUnseen_.contains(p)) {
                // The cloud's folder holds what the sync never brought here: the file phase deletes what
                // the Mac knew, one by one, and the folder stays with the rest.
                keepFolder(p);
                return;
            }
            const bool deleted = deleteInCloud(path);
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

void SyncPass::file(Path& path) {
    const QString& p = path.key;
    const SyncItem* l = path.l;
    const SyncItem* r = path.r;
    if (isFolder(l) || isFolder(r) || (!l && !r) || holds(p) || SyncPaths::under(p, passedOver_))
        return;
    const SyncEntry* s = path.s;
    if (l && !r) {
        // New on the Mac, or changed there since the cloud deleted it: sent (again), never trashed.
        if (!s || macChanged(path))
            count(upload(path));
        else
            count(trashFile(path)); // deleted in the cloud
    } else if (!l && r) {
        // A file deleted on the Mac goes from the cloud too, unless the cloud has a newer version:
        // that one is brought back rather than lost.
        if (s && unchangedInCloud(*r, *s))
            count(deleteInCloud(path));
        else
            fetch(path, [&] { return download(path); });
    } else if (!s) {
        fetch(path, [&] { return conflict(path, l->size == r->size); }); // new on both sides
    } else {
        const bool changedHere = macChanged(path);
        const bool cloudChanged = !unchangedInCloud(*r, *s);
        if (changedHere && cloudChanged)
            fetch(path, [&] { return conflict(path, l->size == r->size); });
        else if (changedHere)
            count(upload(path));
        else if (cloudChanged)
            fetch(path, [&] { return download(path); });
        else if (path.bytesAsRecorded.value_or(false) || s->ctime == 0)
            // Saved again unchanged, or known from an older state file: the entry takes the file as it is
            // now, so that the next pass reads nothing.
            record(path, Written::Mac, *l, s->hash);
    }
}

void SyncPass::fetch(Path& path, const std::function<bool()>& operation) {
    // A version whose download did not match the listing is not asked for again while the listing
    // shows it: the same bytes would come, and go, on every pass.
    const auto mismatched = [&] {
        const SyncItem* before = find(sync_.mismatched(), path.key);
        return before && sameInListing(path.r, *before);
    };
    if (mismatched()) {
        ++mismatched_;
        return;
    }
    const bool done = operation();
    if (!done && mismatched())
        ++mismatched_;
    else
        count(done);
}

std::span<const SyncPass::Path> SyncPass::inside(qsizetype index) const {
    // The order keeps what a folder holds right after it, before any sibling.
    const QString prefix = paths_[size_t(index)].key + u'/';
    size_t end = size_t(index) + 1;
    while (end < paths_.size() && paths_[end].key.startsWith(prefix))
        ++end;
    return std::span(paths_).subspan(size_t(index) + 1, end - size_t(index) - 1);
}

bool SyncPass::macTrashIsSafe(qsizetype index) const {
    // The mirror of cloudDeleteIsSafe: nothing inside is new on the Mac or changed there. What the walk
    // could not see is neither: it keeps the folder here as unseen.
    return std::ranges::none_of(inside(index), [this](const Path& in) {
        return in.l && !holds(in.key) && (!in.s || macChanged(in));
    });
}

void SyncPass::keepFolder(const QString& p) {
    if (!SyncPaths::under(p, kept_))
        kept_.insert(p);
}

bool SyncPass::cloudHoldsInside(qsizetype index) const {
    return std::ranges::any_of(inside(index), [](const Path& in) { return in.r != nullptr; });
}

bool SyncPass::cloudDeleteIsSafe(qsizetype index) const {
    // Nothing inside is new in the cloud or changed there.
    return std::ranges::none_of(
        inside(index), [](const Path& in) { return in.r && (!in.s || !unchangedInCloud(*in.r, *in.s)); });
}

std::pair<SyncState, bool> SyncPass::newState(const std::optional<SyncListing>& relisted) const {
    // The state as it was, changed only where the pass found or made something else: an unchanged
    // state is not written again.
    SyncState state = S_;
    bool changed = S_.size() != loaded_.size();
    for (const Path& path : paths_) {
        const std::optional<SyncEntry> entry = entryAfterPass(path, relisted);
        if (entry == (path.s ? std::optional<SyncEntry>(*path.s) : std::nullopt))
            continue;
        changed = true;
        if (entry)
            state.insert(path.key, *entry);
        else
            state.remove(path.key);
    }
    return {state, changed};
}

std::optional<SyncEntry> SyncPass::entryAfterPass(const Path& path,
                                                  const std::optional<SyncListing>& relisted) const {
    const QString& p = path.key;
    const SyncEntry* s = path.s;
    if (holds(p))
        return s ? std::optional<SyncEntry>(*s) : std::nullopt;
    if (SyncPaths::under(p, removed_))
        return std::nullopt;
    const SyncItem* l = path.l;
    const SyncItem* r = path.r;
    if (const Written* w = path.written.get()) {
        // The side the pass wrote is taken as written, the other as first listed.
        if (w->kind == Written::Removed)
            return std::nullopt;
        const SyncItem* cloud = w->kind == Written::Mac ? r : (relisted ? find(*relisted, p) : nullptr);
        if (w->kind == Written::Overtaken) {
            // The cloud's side as it is and the Mac's as unknown (time 0): the next pass sees the Mac's
            // file changed, and the cloud's not, and sends it again.
            if (!cloud || cloud->dir)
                return std::nullopt;
            return SyncEntry{false, cloud->size, wholeNumber(cloud->mtime), 0, 0, {}, cloud->mtime};
        }
        if (cloud && inStep(w->mac, *cloud))
            return entryFor(w->mac, *cloud, w->hash);
        return std::nullopt;
    }
    if (s) {
        // Untouched, or its operation failed: the same decision comes up again next pass. An item
        // gone from both sides, or now of another kind, is no longer known.
        const bool keep = (l || r) && (!l || l->dir == s->dir) && (!r || r->dir == s->dir);
        return keep ? std::optional<SyncEntry>(*s) : std::nullopt;
    }
    // Folders found on both sides are in step; a file new on both sides only once its bytes were
    // compared, which a pass that stopped early may not have done.
    if (isFolder(l) && isFolder(r))
        return entryFor(*l, *r);
    return std::nullopt;
}

QString SyncPass::finalStatus() const {
    QStringList parts;
    if (failed_ > 0)
        parts << L(QStringLiteral("Не удалось синхронизировать файлов: ") + QString::number(failed_) +
                   QStringLiteral(" — повторю позже"));
    if (mismatched_ > 0)
        parts << L(QStringLiteral("Не совпали со списком облака файлов: ") + QString::number(mismatched_) +
                   QStringLiteral(" — скачаю их, когда облако их обновит"));
    if (parts.isEmpty())
        parts << L(QStringLiteral("Всё синхронизировано · ") +
                   sync_.services().clock.now().toLocalTime().toString(QStringLiteral("HH:mm")));
    if (skipped_ > 0)
        parts << L(QStringLiteral("Пропущено: ") + QString::number(skipped_));
    return parts.join(QStringLiteral(" · "));
}
