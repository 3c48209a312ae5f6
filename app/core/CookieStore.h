#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

// The application's own cookie store: the one place the portal session cookie lives. Persisted to an
// owner-only file; the web views mirror it both ways. As in a browser's store, a cookie's domain says
// where it goes: without a leading dot (host-only, set without a Domain attribute) to that host alone,
// with one to that domain and every host below it. Cookies are identified by name, domain (the dot
// included, letter case not) and path: setting one replaces the cookie with the same three, so a
// host-only cookie and a domain cookie of one name are two cookies. Lists include expired cookies,
// which callers judge for themselves. Every operation completes on a later turn of the event loop, as
// a browser's store does, so callers never depend on an answer arriving before they return.
class CookieStore : public QObject {
    Q_OBJECT
public:
    // `filePath` is read on first use, not here.
    explicit CookieStore(QString filePath, QObject* parent = nullptr);

    QCoro::Task<QList<QNetworkCookie>> allCookies();
    QCoro::Task<> setCookie(QNetworkCookie cookie);
    QCoro::Task<> deleteCookie(QNetworkCookie cookie);

    // For worker threads: asks the store's thread for all cookies and waits at most `limit` for them;
    // none when they did not come in time (that thread busy, or the store gone meanwhile). On the
    // store's own thread it answers at once, as waiting there could never end. The store must exist
    // when this is called.
    std::optional<QList<QNetworkCookie>> blockingSnapshot(std::chrono::milliseconds limit);

    // Goes to its domain's host alone: a domain without a leading dot.
    static bool isHostOnly(const QNetworkCookie& cookie);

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
