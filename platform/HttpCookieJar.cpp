#include "HttpCookieJar.h"

#include "SecureTransport.h"

#include <QDateTime>
#include <QNetworkCookieJar>

// Qt's jar holds the matching rules (domain and path match, refusal of public suffixes, deletion by an
// expired cookie); only its idea of a secure transport is ours.
class HttpCookieJar::Store : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;

protected:
    bool validateCookie(const QNetworkCookie& cookie, const QUrl& url) const override {
        return QNetworkCookieJar::validateCookie(cookie, url) &&
               (!cookie.isSecure() || isSecureTransport(url));
    }
};

HttpCookieJar::HttpCookieJar()
    : store_(std::make_unique<Store>()) {
    // Used under the lock from any thread; it never handles events.
    store_->moveToThread(nullptr);
}

HttpCookieJar::~HttpCookieJar() = default;

QList<QNetworkCookie> HttpCookieJar::cookiesFor(const QUrl& url) const {
    QUrl asked = url;
    if (isSecureTransport(url))
        asked.setScheme(QStringLiteral("https")); // Qt sends Secure cookies over https only
    std::lock_guard lock(mutex_);
    return store_->cookiesForUrl(asked);
}

void HttpCookieJar::setCookiesFrom(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    std::lock_guard lock(mutex_);
    store_->setCookiesFromUrl(cookies, url);
}

QList<QNetworkCookie> HttpCookieJar::cookies() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(mutex_);
    QList<QNetworkCookie> live = store_->allCookies();
    live.removeIf([&](const QNetworkCookie& c) { return !c.isSessionCookie() && c.expirationDate() < now; });
    return live;
}

QByteArray HttpCookieJar::headerValue(const QList<QNetworkCookie>& cookies) {
    QByteArray value;
    for (const QNetworkCookie& cookie : cookies) {
        if (!value.isEmpty())
            value += "; ";
        value += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return value;
}
