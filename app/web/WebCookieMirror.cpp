#include "WebCookieMirror.h"

#include "CookieStore.h"
#include "Service.h"
#include "SessionCookie.h"

#include <QDateTime>
#include <QPointer>
#include <QWebEngineCookieStore>

using namespace Qt::StringLiterals;

namespace {

QString pathOf(const QNetworkCookie& cookie) {
    return cookie.path().isEmpty() ? u"/"_s : cookie.path();
}

// Name, domain and path, as the engine tells cookies apart: its domains are lowercase, its empty path
// is "/", and the leading dot stays, since it divides host-only cookies from domain cookies.
QString identity(const QNetworkCookie& cookie) {
    return QString::fromUtf8(cookie.name()) + u'\n' + cookie.domain().toLower() + u'\n' + pathOf(cookie);
}

// What a copy carries; expiry to the second, as the engine keeps it.
QString form(const QNetworkCookie& cookie) {
    const QString expiry =
        cookie.isSessionCookie() ? u"session"_s : QString::number(cookie.expirationDate().toSecsSinceEpoch());
    return QString::fromUtf8(cookie.value()) + u'\n' + expiry + u'\n' + QString::number(cookie.isSecure()) +
           QString::number(cookie.isHttpOnly());
}

// The engine makes a cookie that names a domain a domain cookie, whatever the dot. A host-only cookie
// therefore goes without one, set from an address on its host, in the portal's scheme (plain HTTP
// only where the portal is on loopback).
void setInEngine(QWebEngineCookieStore& web, const QNetworkCookie& cookie) {
    if (!CookieStore::isHostOnly(cookie)) {
        web.setCookie(cookie);
        return;
    }
    QUrl origin;
    origin.setScheme(Service::base().scheme());
    origin.setHost(cookie.domain());
    origin.setPath(pathOf(cookie));
    QNetworkCookie hostOnly = cookie;
    hostOnly.setDomain(QString());
    web.setCookie(hostOnly, origin);
}

// Overwritten with an expired copy: the engine's own deletion takes every cookie of the name that its
// host would receive, a domain cookie beside a host-only one included, where this takes that one alone.
void deleteInEngine(QWebEngineCookieStore& web, const QNetworkCookie& cookie) {
    QNetworkCookie expired = cookie;
    expired.setExpirationDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    setInEngine(web, expired);
}

// The engine's deletion by name: every session cookie that a request for the portal root would carry,
// host-only or of a domain, whatever its value (the portal sets its session for the whole site).
void forgetSessionsInEngine(QWebEngineCookieStore& web) {
    QUrl root = Service::base();
    root.setPath(u"/"_s);
    web.deleteCookie(QNetworkCookie(sessionCookieName.toUtf8()), root);
}

bool hasExpired(const QNetworkCookie& cookie) {
    return !cookie.isSessionCookie() && cookie.expirationDate() <= QDateTime::currentDateTimeUtc();
}

} // namespace

WebCookieMirror::WebCookieMirror(CookieStore& app, QWebEngineCookieStore& web, QObject* parent)
    : QObject(parent)
    , app_(app)
    , web_(web) {}

QCoro::Task<> WebCookieMirror::start() {
    QPointer<WebCookieMirror> self = this;
    connect(&app_, &CookieStore::cookieSet, this, &WebCookieMirror::appSet);
    connect(&app_, &CookieStore::cookieDeleted, this, &WebCookieMirror::appDeleted);
    connect(&web_, &QWebEngineCookieStore::cookieAdded, this, &WebCookieMirror::webAdded);
    connect(&web_, &QWebEngineCookieStore::cookieRemoved, this, &WebCookieMirror::webRemoved);
    // The engine keeps its cookies on disk, and the application may have signed out or in while it was
    // not running: the sessions it kept go first, then the application's own are seeded. Both happen
    // before this returns: the engine starts when its first page is made, and that page's first
    // request must already carry the application's session and no other. The engine works through
    // its store's calls in order. On the store's own thread the snapshot answers at once.
    forgetSessionsInEngine(web_);
    std::optional<QList<QNetworkCookie>> cookies = app_.blockingSnapshot(std::chrono::milliseconds(0));
    if (!cookies) {
        cookies = co_await app_.allCookies();
        if (!self)
            co_return;
    }
    for (const QNetworkCookie& cookie : std::as_const(*cookies))
        appSet(cookie);
}

void WebCookieMirror::appSet(const QNetworkCookie& cookie) {
    const QString id = identity(cookie);
    appDomain_.insert(id, cookie.domain());
    if (mirrored_.value(id) == form(cookie))
        return;
    mirrored_.insert(id, form(cookie));
    if (!hasExpired(cookie))
        webSetsInFlight_.insert(id);
    setInEngine(web_, cookie);
}

void WebCookieMirror::appDeleted(const QNetworkCookie& cookie) {
    const QString id = identity(cookie);
    appDomain_.remove(id);
    if (int& own = ownAppDeletes_[id]; own > 0) {
        --own;
        return;
    }
    ownAppDeletes_.remove(id);
    if (mirrored_.remove(id) == 0)
        return;
    deleteInEngine(web_, cookie);
}

void WebCookieMirror::webAdded(const QNetworkCookie& cookie) {
    const QString id = identity(cookie);
    webSetsInFlight_.remove(id);
    if (mirrored_.value(id) == form(cookie))
        return;
    mirrored_.insert(id, form(cookie));
    QNetworkCookie copy = cookie;
    if (const auto domain = appDomain_.constFind(id); domain != appDomain_.constEnd())
        copy.setDomain(*domain);
    app_.setCookie(copy);
}

void WebCookieMirror::webRemoved(const QNetworkCookie& cookie) {
    const QString id = identity(cookie);
    // Only the cookie both sides hold: an overwrite in the engine removes the old form first, and so
    // does the start's clearing of kept sessions, even where the old form is the application's own.
    if (webSetsInFlight_.contains(id) || !mirrored_.contains(id) || mirrored_.value(id) != form(cookie))
        return;
    mirrored_.remove(id);
    ++ownAppDeletes_[id];
    QNetworkCookie copy = cookie;
    if (const auto domain = appDomain_.constFind(id); domain != appDomain_.constEnd())
        copy.setDomain(*domain);
    app_.deleteCookie(copy);
}
