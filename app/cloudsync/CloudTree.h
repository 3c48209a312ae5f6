#pragma once

#include "SyncItem.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

// The reply of the cloud's tree request: every file and folder of the cloud, in any order.
namespace CloudTree {

struct Tree {
    SyncListing items;
    // Folders (key form) that hold, at any depth, what the sync does not carry or cannot see (Unseen):
    // an item whose path holds a name the sync ignores, a name listed in two spellings.
    QSet<QString> holdingUnseen;
    // Paths (key form) the cloud lists under two spellings, such as a composed and a decomposed "é":
    // two items the folder could hold only as one.
    QSet<QString> twoSpellings;
};

// The items of a reply body: a JSON object whose "items" is an array of objects, each with a string
// "path" of components joined by "/" (empty ones dropped). An item with a name the sync ignores in its
// path is skipped; "dir" is a boolean (or the number 0 or 1), false when absent or of another type; a
// file's "size" is a whole number of bytes, 0 or more; "mtime" a number of seconds, 0 when absent or of
// another type; a later item of a path replaces an earlier one, and one of another spelling is noted in
// `twoSpellings`. Nothing when the body is not such an object, or when one of its items cannot be taken
// as an item of the folder: no string "path", a path without a name or with a component "." or "..", a
// NUL or a lone surrogate, or a file without its size.
std::optional<Tree> parse(const QByteArray& body);

} // namespace CloudTree
