#include "SessionCookie.h"

#include "HttpCookieJar.h"
#include "Service.h"

bool isSessionCookie(const QNetworkCookie& cookie, const QDateTime& now) {
    if (QString::fromUtf8(cookie.name()) != sessionCookieName ||
        trimmedCookieDomain(cookie) != Service::portalHost() || !cookie.isSecure())
        return false;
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
