#pragma once

#include "CloudSync.h"
#include "CloudTree.h"
#include "LocalTree.h"
#include "MacFolder.h"
#include "SyncItem.h"
#include "SyncState.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <vector>

// One pass: compares the cloud (R), the Mac folder (L) and the state of the last pass (S), makes the
// two sides agree, and records the new state. Paths are keys; each side's operations use that side's
// own spelling. Runs on the sync queue.
class SyncPass {
public:
    SyncPass(CloudSync& sync, QByteArray cookie, QString root);

    // From the state's loading on (the caller has checked the older app and the session).
    void run();

    // The status line while the file `name` goes up to the cloud, and while one comes down from it.
    static QString uploadingLine(const QString& name);
    static QString downloadingLine(const QString& name);

private:
    // What this pass itself did to a path, for the new state.
    struct Written {
        enum Kind {
            Cloud,     // uploaded or made in the cloud: `mac` is what went up, the cloud's side comes
                       // from the re-listing
            Mac,       // downloaded or made on the Mac, or found equal on both: `mac` is what is there
            Overtaken, // uploaded while the Mac's file changed: only the cloud's side is known
            Removed,   // deleted on one side, or a conflict that lost its place: no entry
        } kind;
        SyncItem mac;
        QByteArray hash; // of the Mac file's bytes, when known
    };

    // One path with its item on each side and its entry, each possibly absent.
    struct Path {
        QString key;
        const SyncItem* l = nullptr;
        const SyncItem* r = nullptr;
        const SyncEntry* s = nullptr;
        std::unique_ptr<Written> written = nullptr;
        // Whether the Mac file still holds the bytes the entry records, once they were compared.
        mutable std::optional<bool> bytesAsRecorded = std::nullopt;
    };

    void holdBack(const LocalTree& local);
    // Keeps out the cloud's items that this computer's file system cannot hold under the names they
    // would be written under; those names, for the log.
    QStringList holdBackTooLong();
    // Keeps out the paths the cloud lists under two spellings; the cloud's spellings, for the log.
    QStringList holdBackTwoSpellings(const QSet<QString>& twoSpellings);
    void collectPaths();
    // Keeps out what lies inside a path that is a file on one side and a folder on the other; those
    // paths, for the log.
    QStringList holdBackFileAndFolder();
    // The Mac's file is no longer the one the entry recorded.
    bool macChanged(const Path& path) const;
    bool holds(const QString& p) const;
    // Whether the pass would write the cloud's item at this path here: what is gone here, and known to the
    // state unchanged in the cloud, is deleted there instead.
    bool wouldWriteHere(const QString& p, const SyncItem& r) const;
    // Counts the items of one kind the pass cannot carry, and logs them.
    void noteSkipped(CloudSync::Skipped kind, QStringList names);
    // The hash of a Mac file's bytes; nothing when it cannot be read.
    std::optional<QByteArray> macHash(const QString& spelling) const;
    bool guardTrips() const;
    void folder(qsizetype index);
    void file(Path& path);
    // Runs an operation that fetches the cloud's version of the path, and counts how it went.
    void fetch(Path& path, const std::function<bool()>& operation);
    // The rows of what the folder at `index` holds.
    std::span<const Path> inside(qsizetype index) const;
    // Whether the cloud lists anything under the folder at `index`.
    bool cloudHoldsInside(qsizetype index) const;
    bool cloudDeleteIsSafe(qsizetype index) const;
    bool macTrashIsSafe(qsizetype index) const;
    // A folder deleted on one side stays on the other, which holds what the sync never carried: the
    // known items go one by one. Counted among the skipped, the outermost of them named in the log.
    void keepFolder(const QString& p);
    void removeLeftovers(const QStringList& leftovers);
    // The new state, and whether it differs from the state file.
    std::pair<SyncState, bool> newState(const std::optional<SyncListing>& relisted) const;
    std::optional<SyncEntry> entryAfterPass(const Path& path,
                                            const std::optional<SyncListing>& relisted) const;
    QString finalStatus() const;

    // The operations; each returns whether it succeeded and records what it wrote.
    bool upload(Path& path);
    bool download(Path& path);
    // With `sameSize`, the two versions may be one file: they are compared byte for byte first, and
    // equal bytes are recorded as in step without a copy.
    bool conflict(Path& path, bool sameSize);
    bool trashFile(Path& path);
    // Whether the item here that the walk listed at `key` as `walked`, in the folder `parent`, is still
    // as the walk found it, looked at right before the pass removes or replaces it: a file with its
    // inode, size, time and change time; a folder holding nothing new, changed, unseen or unreadable.
    // Otherwise what the user wrote since stays, and the next pass decides.
    bool asWalked(const FileOperations::Folder& parent, const QString& key, const SyncItem& walked) const;
    // Moves the item to the Trash while it is as walked; true also when nothing is there any more.
    bool trashAsWalked(const QString& key, const SyncItem& walked);
    bool makeCloudFolder(Path& path);
    bool deleteInCloud(Path& path);
    bool makeMacFolder(Path& path);
    // A cloud file received into a new file of the folder where it is to go, with what it is there.
    struct Received {
        QString name;
        struct stat info;
        QByteArray hash;
        // The file as it stays once put in place as `placedName` in `folder`: the move gave it another
        // change time. One that is no longer the file received keeps the change time it arrived with,
        // which no file there has, so that the next pass compares its bytes.
        SyncItem placed(const FileOperations::Folder& folder, const QString& placedName,
                        const QString& spelling) const;
    };
    // Receives the cloud's version of `path` into `folder`; nothing when it did not come whole at the
    // size the listing gave. A 200 reply of another size is remembered as the engine's mismatch.
    std::optional<Received> receive(const Path& path, const QString& macFolder,
                                    const FileOperations::Folder& folder);
    void rememberMismatch(const Path& path);

    // Where a path is, or goes, on each side: the side's own spelling where it has the item or a parent.
    QString macPath(const QString& p) const;
    QString cloudPath(const QString& p) const;

    void count(bool succeeded) { succeeded ? ++done_ : ++failed_; }
    static void record(Path& path, Written::Kind kind, SyncItem mac = {}, QByteArray hash = {}) {
        path.written = std::make_unique<Written>(Written{kind, std::move(mac), std::move(hash)});
    }

    CloudSync& sync_;
    const QByteArray cookie_;
    const MacFolder mac_;

    QSet<QString> excluded_; // as the pass found it at its start
    SyncState loaded_;       // the whole state file, excluded paths included
    SyncState S_;
    SyncListing R_;
    SyncListing L_;
    // Folders of each side that hold what the sync does not carry or cannot see (Unseen): never deleted
    // or moved to the Trash whole.
    QSet<QString> holdingUnseen_;
    QSet<QString> macHoldingUnseen_;
    QSet<QString> kept_; // folders deleted on one side and kept on the other by this pass
    QSet<QString> held_; // paths kept out of the pass with everything below them
    bool rootHeld_ = false;
    // Cloud paths kept out with everything below them, each skipped, never fetched and never judged
    // deleted: those whose name would be longer here than the file system takes, and those the cloud
    // lists under two spellings.
    QSet<QString> cloudHeld_;
    // Paths that are a file on one side and a folder on the other: what lies inside is kept out.
    QSet<QString> fileAndFolder_;
    std::vector<Path> paths_; // sorted: every folder before what it holds

    int done_ = 0;
    int failed_ = 0;
    int mismatched_ = 0;       // cloud files whose download did not match the listing
    qsizetype skipped_ = 0;    // items of either side the sync cannot carry
    QSet<QString> passedOver_; // folders deleted in the cloud or sent to the Trash: their insides wait
    QSet<QString> removed_;    // those of them that are really gone: their insides get no entry
};
