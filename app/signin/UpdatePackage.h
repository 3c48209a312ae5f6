#pragma once

#include <QString>

// The downloaded update package: checked where the download left it, then given its place.
namespace UpdatePackage {

// A plausible package: more than 10,000 bytes, at most 250,000,000.
constexpr qint64 minBytes = 10'001;
constexpr qint64 maxBytes = 250'000'000;
// Read in pieces of this size for hashing, so the package never sits in memory whole.
constexpr qint64 chunkBytes = 1 << 20;

struct Placed {
    QString file;    // the package in `folder`; empty on failure
    QString failure; // why not: a size, file, read, digest or move failure, as the system words it
};

// A new name for a package: "VelmoraVPN-Update-<UUID>.deb".
QString newName();

// Checks the size of `downloaded` and its SHA-256 against `expectedDigest` (lower-case hexadecimal), then
// moves it into `folder` as `name` in one step, from another file system too, replacing nothing. On
// failure `downloaded` is removed and nothing is left in `folder`. Blocking: for a worker.
Placed place(const QString& downloaded, const QString& expectedDigest, const QString& folder,
             const QString& name);

// The failure of a package outside the size bounds.
QString sizeFailure();

} // namespace UpdatePackage
