#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// What the last pass found in step: at its end the path existed on both sides as the same kind of item
// and, for a file, with the same size. It tells an item deleted on one side from one new on the other.
struct SyncEntry {
    bool dir = false;
    qint64 size = 0;   // a file's size on both sides; 0 for a folder
    qint64 rmtime = 0; // the cloud's modification time in whole seconds (truncated); 0 for a folder
    double lmtime = 0; // the Mac file's modification time in seconds; 0 for a folder
    // The Mac file's inode and the SHA-256 of its bytes in hexadecimal, 0 and empty where not known (a
    // state written before they were kept): a save within the time slack, or another file moved into its
    // place, shows only in them.
    quint64 inode = 0;
    QByteArray hash = {};
    // The cloud's modification time as listed, fraction included; 0 where not known. A save in the cloud
    // within the same second, at the same size, shows only in it.
    double rmtimeExact = 0;
    // The Mac file's status change time in nanoseconds, 0 where not known (a state written before it was
    // kept). While it and the inode stay, nothing wrote to the file, whatever its times say.
    qint64 ctime = 0;
    // Where the change time is not known: the moment, in nanoseconds, as of which the entry was known to
    // hold, which is when the older release last wrote its state file. A file whose change time is
    // earlier was not touched since; 0 where nothing is known of it.
    qint64 knownAt = 0;

    bool operator==(const SyncEntry&) const = default;
};

// Relative path (key form) to entry.
using SyncState = QHash<QString, SyncEntry>;

namespace SyncStateFile {

// The file's content: one JSON object of path to {"dir", "size", "rmtime", "lmtime"}, all four required
// with their types, and for a file, where known, "inode", "ctime" and, without a "ctime", "knownAt"
// (decimal digits, as strings: JSON numbers cannot hold every 64-bit value), "hash" (hexadecimal) and
// "rmtimeExact" (a number). Nothing when anything required is off, so a damaged file reads as no state
// at all; an optional key that cannot be read is taken as unknown. A file's entry with neither "ctime"
// nor "knownAt" was written by an older release, whose last write of the file is `writtenAt`
// (nanoseconds; the file's own modification time): it is known as of then.
std::optional<SyncState> decode(const QByteArray& content, qint64 writtenAt = 0);

// Compact JSON, keys in no particular order.
QByteArray encode(const SyncState& state);

} // namespace SyncStateFile
