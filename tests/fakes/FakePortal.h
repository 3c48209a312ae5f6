#pragma once

#include "FakeHttpServer.h"
#include "Service.h"

#include <QJsonObject>

// The portal on loopback: a fake HTTP server with the portal's routes, and the service's addresses
// pointed at it for as long as it lives. Tests add the routes their calls need; every request is logged.
class FakePortal {
public:
    FakePortal() {
        ServiceOrigins origins;
        origins.portal = QUrl(server.origin());
        Service::configure(origins);
    }
    ~FakePortal() { Service::configure(ServiceOrigins{}); }

    static inline const QString overviewPath = QStringLiteral("/api/miniapp/vpn/v2/overview");

    // The overview of a signed-in account with no subscriptions.
    void answerOverview(const QJsonObject& reply = {{"ok", true}, {"user", QJsonObject{{"name", "Test"}}}}) {
        server.route(overviewPath, FakeResponse::json(reply));
    }

    FakeHttpServer server;
};
