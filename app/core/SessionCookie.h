#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QPair>
#include <QString>
#include <optional>

// The portal session cookie, for every caller that sends the user's session by hand: the model, the
// folder sync and the cloud browser.

// The name of the portal session cookie.
inline const QString sessionCookieName = QStringLiteral("velmoravpn_session");

// The portal session cookie: its name, its domain (dots trimmed, case ignored) the configured portal
// host, secure, and not expired at `now`. Path, HTTP-only flag and value do not count.
bool isSessionCookie(const QNetworkCookie& cookie, const QDateTime& now);

// The cookie's domain without leading or trailing dots, lowercased: the host a rule compares it with.
QString trimmedCookieDomain(const QNetworkCookie& cookie);

// One "Cookie" header value: each cookie as name=value, in the order given, joined by "; ".
QByteArray cookieHeader(const QList<QNetworkCookie>& cookies);

// The cookies that a reply's Set-Cookie headers set, in header order, as set for the portal root: a
// cookie without a Domain attribute gets the portal host.
QList<QNetworkCookie> cookiesSetBy(const QList<QPair<QByteArray, QByteArray>>& headers);

// How a sign-in flow picks the cookie it will try to make its session. Only the first pick is tried: a
// flow whose pick is not a valid session cookie fails, even when a later cookie would do.
enum class SessionPick {
    FirstValid,              // the first valid session cookie
    FirstSecure,             // the first secure cookie of the session's name
    FirstSecureWithValue,    // the first secure cookie of the session's name with a non-empty value
    FirstSecureOfPortalHost, // the first secure cookie of the session's name on the portal host
};
std::optional<QNetworkCookie> sessionCandidate(const QList<QNetworkCookie>& cookies, SessionPick pick,
                                               const QDateTime& now);

// The Cookie header of a request sent by hand to the portal's origin: the unexpired cookies that a
// browser would send there (the portal host's own, and those of a domain it lies in, on whole labels
// and never a single label such as "ru"), in the order given. Nothing unless one of them is the valid
// session cookie, so a signed-out user sends nothing.
std::optional<QByteArray> portalCookieHeader(const QList<QNetworkCookie>& cookies, const QDateTime& now);
