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

    bool operator==(const SyncEntry&) const = default;
};

// Relative path (key form) to entry.
using SyncState = QHash<QString, SyncEntry>;

namespace SyncStateFile {

// The file's content: one JSON object of path to {"dir", "size", "rmtime", "lmtime"}, all four required
// with their types. Nothing when anything is off, so a damaged file reads as no state at all.
std::optional<SyncState> decode(const QByteArray& content);

// Compact JSON, keys in no particular order.
QByteArray encode(const SyncState& state);

} // namespace SyncStateFile
