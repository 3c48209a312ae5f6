#pragma once

#include "SyncItem.h"

#include <QByteArray>
#include <optional>

// The reply of the cloud's tree request: every file and folder of the cloud, in any order.
namespace CloudTree {

// The items of a reply body: a JSON object whose "items" is an array of objects, each with a string
// "path". An object with an ignored name or a NUL anywhere in its path is skipped; "dir" is a boolean (or
// the number 0 or 1), "size" a number read as a 64-bit integer, "mtime" a number of seconds, each false or 0
// when absent or of another type; a later item of a path replaces an earlier one. Nothing when the body
// is not such an object, or when one of its items has no string "path".
std::optional<SyncListing> parse(const QByteArray& body);

} // namespace CloudTree
