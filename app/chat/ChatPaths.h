#pragma once

#include <QString>

// Which chat-server paths may be asked for.
namespace ChatPaths {

// The allow-list per method, matched against the part before "?"; at most 4096 characters, no "#",
// backslash or control character.
bool allowed(const QString& path, const QString& method);
// The reads of the social feed allowed without a chat sign-in, matched against the whole path.
bool publicRead(const QString& path);

} // namespace ChatPaths
