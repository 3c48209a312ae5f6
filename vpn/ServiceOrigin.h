#pragma once

#include <QString>
#include <QUrl>

// Where the service lives in production. Tests point the settings built from these at loopback fakes.
namespace ServiceOrigin {

// The portal: scheme and host, no port.
inline QUrl portal() {
    return QUrl(QStringLiteral("https://velmoravpn.ru"));
}

// The host name under which the service's own VPN servers are reached.
inline QString vpnServerDomain() {
    return QStringLiteral("vpn.velmoravpn.ru");
}

// origin + path, where path begins with "/".
inline QUrl at(const QUrl& origin, const QString& path) {
    return QUrl(origin.toString(QUrl::StripTrailingSlash) + path);
}

} // namespace ServiceOrigin
