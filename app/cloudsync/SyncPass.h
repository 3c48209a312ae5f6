#pragma once

#include "LocalTree.h"
#include "MacFolder.h"
#include "SyncItem.h"
#include "SyncState.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class CloudSync;

// One pass: compares the cloud (R), the Mac folder (L) and the state of the last pass (S), makes the
// two sides agree, and records the new state. Paths below are keys; each side's operations use that
// side's own spelling. Runs on the sync queue.
class SyncPass {
public:
    SyncPass(CloudSync& sync, QByteArray cookie, QString root);

    // From the state's loading on (the caller has checked the older app and the session).
    void run();

private:
    // What this pass itself did to a path, for the new state.
    struct Written {
        enum Kind {
            Cloud,   // uploaded or made in the cloud: the cloud's side comes from the re-listing
            Mac,     // downloaded or made on the Mac: `mac` is what was put there
            Removed, // deleted on one side, or a conflict that lost its place: no entry
        } kind;
        SyncItem mac;
    };

    bool holds(const QString& p) const;
    bool guardTrips() const;
    void folderPhase();
    void filePhase();
    void folder(qsizetype index);
    void file(qsizetype index);
    bool cloudDeleteIsSafe(qsizetype index) const;
    SyncState newState(const std::optional<SyncListing>& relisted) const;
    QString finalStatus() const;

    // The operations; each returns whether it succeeded and records what it wrote.
    bool upload(const QString& p);
    bool download(const QString& p);
    bool conflict(const QString& p);
    bool makeCloudFolder(const QString& p);
    bool deleteInCloud(const QString& p);
    bool makeMacFolder(const QString& p);
    // Receives the cloud's version of `p` beside its Mac place; the temporary file's name.
    std::optional<QString> receive(const QString& p, const FileOperations::Folder& folder);

    // Where `p` is, or goes, on each side: the side's own spelling where it has the item or a parent.
    QString macPath(const QString& p) const;
    QString cloudPath(const QString& p) const;

    void count(bool succeeded) { succeeded ? ++done_ : ++failed_; }

    CloudSync& sync_;
    const QByteArray cookie_;
    const MacFolder mac_;

    SyncState loaded_; // the whole state file, excluded paths included
    SyncState S_;
    SyncListing R_;
    SyncListing L_;
    QSet<QString> held_; // paths kept out of the pass with everything below them
    bool rootHeld_ = false;
    QList<QString> paths_;

    int done_ = 0;
    int failed_ = 0;
    QSet<QString> passedOver_; // folders deleted in the cloud or sent to the Trash: their insides wait
    QSet<QString> removed_;    // those of them that are really gone: their insides get no entry
    QHash<QString, Written> written_;
};
