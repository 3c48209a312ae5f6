#pragma once

#include "AppDefaults.h"
#include "CookieStore.h"
#include "FakeClock.h"
#include "FakePortal.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"

#include <QTemporaryDir>

// The model against the fake portal: its own user defaults (also the standard store while it lives),
// cookie store, transport, clock and a tunnel that never starts.
struct ModelHarness {
    ModelHarness() { AppDefaults::useStore(&defaults); }
    ~ModelHarness() { AppDefaults::useStore(nullptr); }

    // A session cookie of the fake portal; valid unless changed.
    static QNetworkCookie sessionCookie(const QByteArray& value = "secret-session",
                                        const QString& domain = {}) {
        QNetworkCookie cookie(VelmoraModel::authCookieName.toUtf8(), value);
        cookie.setDomain(domain.isEmpty() ? QStringLiteral("127.0.0.1") : domain);
        cookie.setPath(QStringLiteral("/"));
        cookie.setSecure(true);
        return cookie;
    }

    void store(const QNetworkCookie& cookie) { QCoro::waitFor(cookies.setCookie(cookie)); }

    FakePortal portal;
    QTemporaryDir dir;
    MemoryUserDefaults defaults;
    CookieStore cookies{dir.filePath(QStringLiteral("cookies.json"))};
    HttpTransport transport;
    FakeClock clock{QDateTime::currentDateTimeUtc()};
    NoTunnel noTunnel{transport, clock};
    VelmoraModel model{ModelServices{defaults, cookies, transport, clock, noTunnel.tunnel}};
};
