/*
 * Holds the service's addresses in one process-wide set and derives the page links and the portal
 * origin check from it. configure replaces the whole set or leaves it untouched; the other
 * functions read the current set at each call. Nothing here locks, so configuring while another
 * thread reads would be a data race.
 */
#include "Service.h"

#include "SecureTransport.h"

using namespace Qt::StringLiterals;

namespace {

// Built on first use, so the default origins are there even if configure has not been called.
ServiceOrigins& current() {
    static ServiceOrigins origins;
    return origins;
}

bool validOrigin(const QUrl& origin) {
    // An empty path and "/" are both accepted, because withPath replaces the path anyway.
    if (!origin.isValid() || origin.host().isEmpty() || !origin.userInfo().isEmpty() || origin.hasQuery() ||
        origin.hasFragment() || !(origin.path().isEmpty() || origin.path() == u"/"))
        return false;
    return isSecureTransport(origin);
}

// An address the application only probes: any host, by HTTPS (plain HTTP on loopback).
bool validCheck(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() && isSecureTransport(url);
}

QUrl withPath(const QUrl& origin, const QString& path) {
    QUrl url = origin;
    url.setPath(path);
    return url;
}

} // namespace

bool ServiceOrigins::isValid() const {
    return validOrigin(portal) && validOrigin(chat) && !oldPortalHost.isEmpty() && !vpnServerHost.isEmpty() &&
           !telegramHost.isEmpty() && !botUsername.isEmpty() && validCheck(connectivityCheck) &&
           validCheck(searchCheck) && validCheck(botApiCheck);
}

namespace Service {

bool configure(const ServiceOrigins& origins) {
    if (!origins.isValid())
        return false;
    current() = origins;
    return true;
}

const ServiceOrigins& origins() {
    return current();
}

QUrl base() {
    return withPath(current().portal, QString());
}

QUrl ai() {
    return withPath(current().portal, u"/ai"_s);
}

QUrl kino() {
    return withPath(current().portal, u"/kino"_s);
}

QUrl chat() {
    return withPath(current().chat, u"/"_s);
}

QUrl botLink(const QString& start) {
    QUrl bot;
    bot.setScheme(u"https"_s);
    bot.setHost(current().telegramHost);
    bot.setPath(u'/' + current().botUsername);
    // Without a start value no query is set, so the link carries no "?".
    if (!start.isEmpty())
        bot.setQuery(u"start="_s + start);
    return bot;
}

QString portalHost() {
    return current().portal.host().toLower();
}

QString portalOrigin() {
    const QUrl& portal = current().portal;
    QString origin = portal.scheme() + u"://"_s + portalHost();
    // QUrl reports -1 when the URL names no port; a portal on port 8080 gives an origin ending in
    // ":8080".
    if (portal.port() != -1)
        origin += u':' + QString::number(portal.port());
    return origin;
}

bool isPortalUrl(const QUrl& url) {
    const QUrl& portal = current().portal;
    // Ports are compared as written: a URL that spells out 443 does not match a portal without a
    // port, since 443 differs from -1.
    return url.isValid() && url.scheme() == portal.scheme() && url.host().toLower() == portalHost() &&
           url.port() == portal.port();
}

} // namespace Service
