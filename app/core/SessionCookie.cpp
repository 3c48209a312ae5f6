/*
 * Turns reply headers into cookies, picks the portal's session cookie from them and builds the
 * Cookie header for hand-made requests. The domain rules compare trimmed, lowercased domains with
 * Service::portalHost(), so results follow the configured portal. The functions keep no state and
 * take the current time as an argument.
 */
#include "SessionCookie.h"

#include "CookieStore.h"
#include "HttpCookieJar.h"
#include "Service.h"

#include <QHostAddress>

bool isSessionCookie(const QNetworkCookie& cookie, const QDateTime& now) {
    if (QString::fromUtf8(cookie.name()) != sessionCookieName ||
        trimmedCookieDomain(cookie) != Service::portalHost() || !cookie.isSecure())
        return false;
    // Qt's isSessionCookie() means a cookie without an expiry date, which cannot have expired.
    return cookie.isSessionCookie() || cookie.expirationDate() > now;
}

QString trimmedCookieDomain(const QNetworkCookie& cookie) {
    QString domain = cookie.domain();
    while (domain.startsWith(u'.'))
        domain.remove(0, 1);
    while (domain.endsWith(u'.'))
        domain.chop(1);
    return domain.toLower();
}

QByteArray cookieHeader(const QList<QNetworkCookie>& cookies) {
    return HttpCookieJar::headerValue(cookies);
}

QList<QNetworkCookie> cookiesSetBy(const QList<QPair<QByteArray, QByteArray>>& headers) {
    QList<QNetworkCookie> cookies;
    for (const auto& [name, value] : headers) {
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            continue;
        // Taken by value because normalize changes the cookie, filling in a missing domain and
        // path from the portal URL.
        for (QNetworkCookie cookie : QNetworkCookie::parseCookies(value)) {
            cookie.normalize(Service::base());
            cookies.append(cookie);
        }
    }
    return cookies;
}

// Apart from FirstValid, the picks do not look at the expiry date, so the caller still has to test
// the result with isSessionCookie.
std::optional<QNetworkCookie> sessionCandidate(const QList<QNetworkCookie>& cookies, SessionPick pick,
                                               const QDateTime& now) {
    for (const QNetworkCookie& cookie : cookies) {
        if (pick == SessionPick::FirstValid) {
            if (isSessionCookie(cookie, now))
                return cookie;
            continue;
        }
        if (QString::fromUtf8(cookie.name()) != sessionCookieName || !cookie.isSecure())
            continue;
        if (pick == SessionPick::FirstSecureWithValue && cookie.value().isEmpty())
            continue;
        if (pick == SessionPick::FirstSecureOfPortalHost &&
            trimmedCookieDomain(cookie) != Service::portalHost())
            continue;
        return cookie;
    }
    return std::nullopt;
}

std::optional<QByteArray> portalCookieHeader(const QList<QNetworkCookie>& cookies, const QDateTime& now) {
    const QString host = Service::portalHost();
    const bool hostIsAddress = !QHostAddress(host).isNull(); // an address has no enclosing domains
    QList<QNetworkCookie> sent;
    bool signedIn = false;
    for (const QNetworkCookie& cookie : cookies) {
        // A cookie expiring exactly at `now` is already out, in line with the strict comparison in
        // isSessionCookie.
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        const QString domain = trimmedCookieDomain(cookie);
        const bool ownHost = domain == host;
        // For the host "portal.example.org", the domain "example.org" passes because the host ends
        // with ".example.org"; "ample.org" fails, as the added dot forces a match on whole labels.
        // A host-only cookie needs the exact host.
        const bool enclosingDomain = !hostIsAddress && !CookieStore::isHostOnly(cookie) &&
                                     domain.contains(u'.') && host.endsWith(u'.' + domain);
        if (!ownHost && !enclosingDomain)
            continue;
        sent.append(cookie);
        signedIn = signedIn || isSessionCookie(cookie, now);
    }
    if (!signedIn)
        return std::nullopt;
    return cookieHeader(sent);
}
