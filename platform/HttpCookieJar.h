#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QUrl>
#include <memory>
#include <mutex>

// A private cookie store in memory that one request fills and reads hop by hop, as a browser's would:
// host-only and domain cookies, paths, expiry and deletion, and Secure cookies only over https (or
// plain http to a loopback host). A domain that the setting address may not set is refused. Nothing
// is persisted. Thread-safe: the transport uses it on its own thread while the caller may read it.
class HttpCookieJar {
public:
    HttpCookieJar();
    ~HttpCookieJar();
    HttpCookieJar(const HttpCookieJar&) = delete;
    HttpCookieJar& operator=(const HttpCookieJar&) = delete;

    // The cookies a request to `url` carries, the longest path first.
    QList<QNetworkCookie> cookiesFor(const QUrl& url) const;
    // Takes the cookies of a reply from `url`: each replaces its namesake (same name, domain and path);
    // an expired one only deletes it.
    void setCookiesFrom(const QList<QNetworkCookie>& cookies, const QUrl& url);
    // Every cookie held that has not expired, in the order they were set.
    QList<QNetworkCookie> cookies() const;

    // The value of a Cookie header carrying `cookies`: "name=value" joined by "; ".
    static QByteArray headerValue(const QList<QNetworkCookie>& cookies);

private:
    class Store;
    mutable std::mutex mutex_;
    std::unique_ptr<Store> store_;
};
