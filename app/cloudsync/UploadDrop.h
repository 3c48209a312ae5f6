#pragma once

#include <QString>
#include <QStringList>

// What the upload queue makes of dropped or picked items: the files it sends and the cloud folder of
// each. Paths are absolute local paths.
namespace UploadDrop {

// The items in order, each folder replaced by the regular files below it at any depth in the order
// the file system lists them, without hidden names and without following links (a linked folder could
// lead out of the drop, or round in a loop). Anything else (a file, a path that is gone) stays as it
// is. Blocking: walks the disk.
QStringList expand(const QStringList& items);

// An absolute path of a regular file, after links: the one kind of item whose bytes end. A pipe would hold
// the upload (and the transport with it) until something writes to it, a device such as /dev/zero would never
// end.
bool isRegularFile(const QString& path);

// The folder an item sits in: the root "/" for a top-level item.
QString parentOf(const QString& path);

// The cloud folder for `file`: below "С компьютера", the place of the file's folder below the longest of
// `roots` (the parent folders of what was dropped) that holds it; "С компьютера" itself when none does.
QString remoteDir(const QString& file, const QStringList& roots);

} // namespace UploadDrop
