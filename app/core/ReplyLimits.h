#pragma once

#include <QtGlobal>

// The most of a reply that is read into memory. A request carries it as its `maxBodyBytes`, so the
// transport stops reading one byte past it and the task ends with a network error instead.
namespace ReplyLimits {

// A JSON reply: portal calls, cloud listings, the chat server.
inline constexpr qint64 json = 64 * 1024 * 1024;

} // namespace ReplyLimits
