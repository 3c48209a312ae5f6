/*
 * Judges a URL by its scheme and host text alone, with no DNS lookup; localhost is matched by name
 * because QHostAddress parses only numeric addresses.
 */
#include "SecureTransport.h"

#include <QHostAddress>

bool isLoopbackHost(const QString& host) {
    const QHostAddress address(host);
    return host.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}

bool isSecureTransport(const QUrl& url) {
    return url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host()));
}
