/*
 * Checks a URL against the configured chat origin and builds addresses on it.
 */
#include "ChatAddress.h"

#include "Service.h"
#include "SiteRoute.h"

bool chatAddressAllowed(const QUrl& url) {
    const QUrl& origin = Service::origins().chat;
    if (!url.isValid() || url.scheme() != origin.scheme() || url.host() != origin.host() ||
        !url.userInfo().isEmpty())
        return false;
    const int port = url.port();
    // QUrl::port() is -1 when the URL names no port, so the origin's port counts only if it names
    // one.
    return port == -1 || port == 443 || port == SiteRoute::altPort ||
           (origin.port() != -1 && port == origin.port());
}

QUrl chatAddress(const QString& path) {
    QString root =
        Service::origins().chat.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return QUrl(root + path, QUrl::StrictMode);
}
