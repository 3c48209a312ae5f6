#pragma once

#include <QDateTime>
#include <QString>

// The file work of previews and saving, on plain paths. Each function either succeeds or throws the
// store's error with the system's text of what failed.
namespace PreviewFiles {

// The folder exists and is the user's alone (0700).
void ensureRoot(const QString& root);

// A new folder "VelmoraHub-preview-" + a new UUID in upper case, 0700; made so that it fails when the
// name exists. Returns its path.
QString makeFolder(const QString& root);

// Moves `file` into `folder` as `name` (a rename: both are on one file system) and makes it 0600.
QString moveInto(const QString& file, const QString& folder, const QString& name);

// Puts `file` at `destination`, replacing a file there but never a folder: a rename where both are on
// one file system, otherwise a copy into a temporary file beside the destination, flushed and renamed
// over it, after which `file` is removed.
void place(const QString& file, const QString& destination);

// Removes the preview folders (and stray downloads) in `root` last changed before `before`, never
// following a link.
void sweep(const QString& root, const QDateTime& before);

// Removes a folder with its contents; failures are ignored.
void remove(const QString& folder);

} // namespace PreviewFiles
