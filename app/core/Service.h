#pragma once

#include "ServiceOrigin.h"

#include <QString>
#include <QUrl>

// Where the service lives. Production values are the service's own HTTPS origins; tests point them at
// loopback fakes (plain HTTP is accepted only there). Every check of "the portal host" compares against
// the configured portal origin: scheme, host and port.
struct ServiceOrigins {
    QUrl portal = ServiceOrigin::portal();
    QUrl chat{QStringLiteral("https://chat.velmoravpn.ru")};
    // The former portal's host, whose session cookie is carried over once.
    QString oldPortalHost = QStringLiteral("velmora-vpn.ru");
    // The host of the service's own VPN servers; their entry list lives on the portal.
    QString vpnServerHost = ServiceOrigin::vpnServerDomain();
    // The service's Telegram bot: the link host and the bot's user name.
    QString telegramHost = QStringLiteral("t.me");
    QString botUsername = QStringLiteral("VelmoraVPNBot");
    // Answers 204 with an empty body on an open Internet: the check that traffic passes the VPN.
    QUrl connectivityCheck{QStringLiteral("https://www.gstatic.com/generate_204")};
    // The other reachability checks of a problem report: a large search site's home page and the root of
    // the bot API's host.
    QUrl searchCheck{QStringLiteral("https://yandex.ru/")};
    QUrl botApiCheck{QStringLiteral("https://api.telegram.org/")};

    // HTTPS everywhere, plain HTTP only on loopback; no path, query or user information.
    bool isValid() const;
};

namespace Service {

// Set once at start-up (or by a test) before anything reads an address; an invalid set is refused.
bool configure(const ServiceOrigins& origins);
const ServiceOrigins& origins();

// The portal with no path, the AI and films pages, and the messenger's page.
QUrl base();
QUrl ai();
QUrl kino();
QUrl chat();
// The service's Telegram bot; with `start`, the link that hands the bot that start parameter.
QUrl botLink(const QString& start = {});

// The portal host in lower case.
QString portalHost();

// "https://host" (with ":port" where the origin names one): the Origin header and the start of login links.
QString portalOrigin();

// The URL is on the portal's own origin: same scheme, host (compared in lower case) and port.
bool isPortalUrl(const QUrl& url);

} // namespace Service
