#include "WebCookieMirror.h"

#include "CookieStore.h"

#include <QDateTime>
#include <QPointer>
#include <QWebEngineCookieStore>

using namespace Qt::StringLiterals;

namespace {

QString plainDomain(const QNetworkCookie& cookie) {
    QString domain = cookie.domain().toLower();
    while (domain.startsWith(u'.'))
        domain.remove(0, 1);
    return domain;
}

// Name, domain and path: the engine writes a domain with or without its leading dot and an empty path
// as "/", so both are compared in one form.
QString identity(const QNetworkCookie& cookie) {
    const QString path = cookie.path().isEmpty() ? u"/"_s : cookie.path();
    return QString::fromUtf8(cookie.name()) + u'\n' + plainDomain(cookie) + u'\n' + path;
}

// What a copy carries; expiry to the second, as the engine keeps it.
QString form(const QNetworkCookie& cookie) {
    const QString expiry =
        cookie.isSessionCookie() ? u"session"_s : QString::number(cookie.expirationDate().toSecsSinceEpoch());
    return QString::fromUtf8(cookie.value()) + u'\n' + expiry + u'\n' + QString::number(cookie.isSecure()) +
           QString::number(cookie.isHttpOnly());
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
    const QList<QNetworkCookie> cookies = co_await app_.allCookies();
    if (!self)
        co_return;
    for (const QNetworkCookie& cookie : cookies)
        appSet(cookie);
}

void WebCookieMirror::appSet(const QNetworkCookie& cookie) {
    const QString id = identity(cookie);
    appDomain_.insert(id, cookie.domain());
    if (mirrored_.value(id) == form(cookie))
        return;
    mirrored_.insert(id, form(cookie));
    web_.setCookie(cookie);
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
    web_.deleteCookie(cookie);
}

void WebCookieMirror::webAdded(const QNetworkCookie& cookie) {
    const QString id = identity(cookie);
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
    // Only the cookie both sides hold: an overwrite in the engine removes the old form first.
    if (!mirrored_.contains(id) || mirrored_.value(id) != form(cookie))
        return;
    mirrored_.remove(id);
    ++ownAppDeletes_[id];
    QNetworkCookie copy = cookie;
    if (const auto domain = appDomain_.constFind(id); domain != appDomain_.constEnd())
        copy.setDomain(*domain);
    app_.deleteCookie(copy);
}
