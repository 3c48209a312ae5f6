#pragma once

#include <QString>
#include <QUrl>

// Where chat-server requests may go: the configured chat origin's scheme and exact host, no user part,
// and the standard port, 443, the alternate port, or a test origin's own port.
bool chatAddressAllowed(const QUrl& url);

// The chat origin followed by `path` (which begins with "/api/"); invalid when no address results.
QUrl chatAddress(const QString& path);
