#pragma once

#include <QHash>
#include <QNetworkCookie>
#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>

class CookieStore;
class QWebEngineCookieStore;

// Keeps the web engine's cookies and the application's cookie store alike, both ways: a cookie that
// native code sets reaches the pages, one that a page sets reaches native code. A host-only cookie stays
// host-only on both sides, so the portal's session never reaches the hosts below the portal's. The
// application's store stays the source of truth (the engine's store cannot be listed), so it seeds the
// engine at start. Main thread.
class WebCookieMirror : public QObject {
    Q_OBJECT
public:
    WebCookieMirror(CookieStore& app, QWebEngineCookieStore& web, QObject* parent = nullptr);

    // Makes the engine's portal sessions the application's, removals included, and copies the
    // application's cookies into the engine (before it returns, on the store's thread), then follows
    // changes on both sides.
    QCoro::Task<> start();

private:
    void appSet(const QNetworkCookie& cookie);
    void appDeleted(const QNetworkCookie& cookie);
    void webAdded(const QNetworkCookie& cookie);
    void webRemoved(const QNetworkCookie& cookie);

    CookieStore& app_;
    QWebEngineCookieStore& web_;
    // What both sides hold, by cookie identity: the last form mirrored. Changes that match it are
    // the echoes of our own copies and go no further.
    QHash<QString, QString> mirrored_;
    // The application's own domain text per identity, so a copy from the engine replaces the
    // application's cookie instead of adding one beside it.
    QHash<QString, QString> appDomain_;
    // Deletions the mirror asked of the application's store, whose echoes it drops.
    QHash<QString, int> ownAppDeletes_;
    // Identities the mirror wrote into the engine whose copy has not come back yet: a removal the
    // engine reports for one of them makes way for that copy and goes no further.
    QSet<QString> webSetsInFlight_;
};
