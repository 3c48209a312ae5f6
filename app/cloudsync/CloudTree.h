#pragma once

#include "SyncItem.h"

#include <QByteArray>
#include <optional>

// The reply of the cloud's tree request: every file and folder of the cloud, in any order.
namespace CloudTree {

// The items of a reply body: a JSON object whose "items" is an array of objects, each with a string
// "path" of components joined by "/" (empty ones dropped). An item with a name the sync ignores in its
// path is skipped; "dir" is a boolean (or the number 0 or 1), false when absent or of another type; a
// file's "size" is a whole number of bytes, 0 or more; "mtime" a number of seconds, 0 when absent or of
// another type; a later item of a path replaces an earlier one. Nothing when the body is not such an
// object, or when one of its items cannot be taken as an item of the folder: no string "path", a path
// without a name or with a component "." or "..", a NUL or a lone surrogate, or a file without its size.
std::optional<SyncListing> parse(const QByteArray& body);

} // namespace CloudTree
