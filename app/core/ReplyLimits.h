#pragma once

#include <QtGlobal>
#include <chrono>

// Limits on a reply: how much of it is read into memory and how long it may take.
namespace ReplyLimits {

// The most of a JSON reply (portal calls, cloud listings, the chat server) that is read into memory. A
// request carries it as its `maxBodyBytes`, so the transport stops reading one byte past it and the task
// ends with a network error instead.
inline constexpr qint64 json = 64 * 1024 * 1024;

// How long a JSON call may take in all, however steadily its reply trickles in; a request carries it as
// its `deadline`. Callers take it through their services, so tests can make it short.
inline constexpr std::chrono::seconds deadline{60};

} // namespace ReplyLimits
