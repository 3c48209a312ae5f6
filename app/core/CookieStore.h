#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// The application's own cookie store: the one place the portal session cookie lives. Persisted to an
// owner-only file; the web views mirror it both ways. Cookies are identified by name, domain and path:
// setting one replaces the cookie with the same three. Lists include expired cookies, which callers
// judge for themselves. Every operation completes on a later turn of the event loop, as a browser's
// store does, so callers never depend on an answer arriving before they return.
class CookieStore : public QObject {
    Q_OBJECT
public:
    // `filePath` is read on first use, not here.
    explicit CookieStore(QString filePath, QObject* parent = nullptr);

    QCoro::Task<QList<QNetworkCookie>> allCookies();
    QCoro::Task<> setCookie(QNetworkCookie cookie);
    QCoro::Task<> deleteCookie(QNetworkCookie cookie);

signals:
    // A cookie was added or replaced, or removed: the web engine's mirror follows these.
    void cookieSet(const QNetworkCookie& cookie);
    void cookieDeleted(const QNetworkCookie& cookie);

private:
    QList<QNetworkCookie>& cookies();
    qsizetype indexOf(const QNetworkCookie& cookie);
    void save();

    const QString filePath_;
    std::optional<QList<QNetworkCookie>> cookies_;
};
