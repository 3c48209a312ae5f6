#pragma once

#include "HttpTransport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>

// Requests to the cloud storage API on the portal's origin, built one way for every cloud client.
namespace CloudRequest {

// Query pairs, sent in this order.
using Query = QList<QPair<QString, QString>>;

// Transfers may take long; only a connection that stays silent this long fails.
inline constexpr std::chrono::seconds idleTimeout{600};

// The portal root, "/" and `path` ("api/cloud/tree"), then the query. Every character of a name or
// value but the unreserved ones (letters, digits, "-", ".", "_", "~") is percent-encoded as UTF-8, so a
// server that decodes forms reads "+", "&", "=" and "#" as sent. No "?" without pairs.
QUrl url(const QString& path, const Query& query = {});

// A request with the session's Cookie header and no other cookie handling, through the system's proxy
// settings (the cloud is reached directly, never through the DNS tunnel), with the idle time-out above.
HttpRequest make(const QByteArray& method, const QString& path, const Query& query, const QByteArray& cookie);

} // namespace CloudRequest
