#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// Relative paths of the folder sync: components joined by "/", no "/" at either end, the same path
// naming an item in the sync folder and in the cloud. Paths are compared under canonical equivalence,
// so every map and set holds them as keys in the composed form (NFC); the spellings on disk and in the
// cloud are kept beside, for the operations on each side.
namespace SyncPaths {

// The key of a path or name as spelled on either side.
QString key(const QString& spelling);

// Names the sync leaves out on both sides: dot-files, Office lock files ("~$"), the folder icon file
// "Icon\r", and partial downloads (".tmp", ".crdownload", ".download"). Case-sensitive.
bool ignored(QStringView name);

// A new name for a download on its way into the folder: ".vcsync-" and a fresh UUID in capitals. The
// leading dot keeps it out of both listings.
QString temporaryName();

// The name is one that temporaryName() gives: a download that never finished, left by a killed process.
bool isTemporaryName(QStringView name);

// The path or one of its ancestor folders is in the set.
bool isExcluded(const QString& path, const QSet<QString>& set);

// The path lies strictly inside a member of the set.
bool under(const QString& path, const QSet<QString>& set);

// `name` inside the folder `parent` (empty for the root).
inline QString join(const QString& parent, const QString& name) {
    return parent.isEmpty() ? name : parent + u'/' + name;
}

// The path's folder; empty for an item at the root.
QString parent(const QString& path);

// The path's last component.
QString name(const QString& path);

// Ascending order by Unicode scalar values, component by component: every folder comes before everything
// inside it, and everything inside it comes before the folder's next sibling.
bool precedes(const QString& a, const QString& b);

// The name under which a conflict keeps this computer's version of `name`: the suffix
// " (копия с компьютера)" before the extension, and from the second copy on its number:
// "report (копия с компьютера) (2).pdf". A name that would pass the file system's limit of 255 bytes has
// its stem shortened, never inside a character.
QString copyName(const QString& name, int number);

} // namespace SyncPaths
