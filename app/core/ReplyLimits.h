#pragma once

#include "HttpTransport.h"

#include <QtGlobal>
#include <chrono>

// Limits on a reply: how much of it is read into memory and how slowly it may come in.
namespace ReplyLimits {

// The most of a JSON reply (portal calls, cloud listings, the chat server) that is read into memory. A
// request carries it as its `maxBodyBytes`, so the transport stops reading one byte past it and the task
// ends with a network error instead.
inline constexpr qint64 json = 64 * 1024 * 1024;

// The slowest a JSON call's reply may come in once it starts; a request carries it as its `rateFloor`.
// 1 KiB a second over 30 s windows: a link of 20 KB/s passes it many times over, a server that sends a
// byte now and then is ended within a minute. Callers take it through their services, so tests can
// shorten the window.
inline constexpr HttpRateFloor rateFloor{30 * 1024, std::chrono::seconds(30)};

} // namespace ReplyLimits
