#pragma once

#include "FakeDeviceRegistry.h"
#include "FakeHttpServer.h"
#include "Service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <memory>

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
    static inline const QString redeemPath = QStringLiteral("/api/desktop/v1/redeem");
    static inline const QString directGroupPath = QStringLiteral("/api/desktop/v1/whitelist-bundle");
    static inline const QString devicesPrefix = QStringLiteral("/api/miniapp/vpn/v6/subscriptions/");

    static QString linkPath(qint64 subscription) {
        return QStringLiteral("/api/miniapp/vpn/v2/subscriptions/%1/link").arg(subscription);
    }
    static QString devicesPath(qint64 subscription) {
        return devicesPrefix + QString::number(subscription) + "/devices";
    }
    static QString activationPath(qint64 subscription) { return devicesPath(subscription) + "/current"; }

    // The overview of a signed-in account with no subscriptions.
    void answerOverview(const QJsonObject& reply = {{"ok", true}, {"user", QJsonObject{{"name", "Test"}}}}) {
        server.route(overviewPath, FakeResponse::json(reply));
    }

    // One subscription of the overview, as the portal sends it (snake_case keys); `extra` adds or
    // replaces keys.
    static QJsonObject subscription(qint64 id, const QString& email, bool active = true, bool link = true,
                                    const QJsonObject& extra = {}) {
        QJsonObject object{{"id", id}, {"email", email}, {"active", active}, {"has_connection_link", link}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    }
    // A good overview with these subscriptions.
    static QJsonObject overview(const QList<QJsonObject>& subscriptions,
                                const QString& name = QStringLiteral("Test"), bool max = false) {
        QJsonArray list;
        for (const QJsonObject& s : subscriptions)
            list.append(s);
        return {{"ok", true},
                {"user", QJsonObject{{"name", name}}},
                {"max", QJsonObject{{"active", max}}},
                {"subscriptions", list}};
    }

    // A Set-Cookie value of the portal's session cookie: secure, for the whole portal.
    static QByteArray sessionSetCookie(const QByteArray& value, const QByteArray& attributes = {}) {
        return "velmoravpn_session=" + value + "; Path=/; Secure; HttpOnly" + attributes;
    }

    // The redeem endpoint: `code` signs in once, answered with `reply` (by default 200 setting the
    // session `cookieValue`); a used or unknown code gets 401. A request that breaks the rules of the
    // exchange (headers, body) gets 400, so a test sees it as an HTTP failure.
    void acceptCode(const QString& code, const QByteArray& cookieValue = "code-session",
                    std::optional<FakeResponse> reply = std::nullopt) {
        auto state = std::make_shared<CodeState>();
        const FakeResponse success = reply.value_or(
            FakeResponse::json({{"ok", true}}).settingCookies({sessionSetCookie(cookieValue)}));
        server.route(redeemPath, [state, code, success](const FakeRequest& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const bool wellFormed =
                request.method == "POST" && request.header("Content-Type") == "application/json" &&
                !request.header("X-HWID").isEmpty() && request.header("Cookie").isEmpty() &&
                request.header("Origin").isEmpty() && body.size() == 2 && body.value("code").isString() &&
                body.value("request_id").isString();
            if (!wellFormed)
                return FakeResponse::json({{"ok", false}}, 400);
            QMutexLocker lock(&state->mutex);
            if (body.value("code").toString() != code || state->used)
                return FakeResponse::json({{"ok", false}}, 401);
            state->used = true;
            return success;
        });
    }

    // The subscription's link reply: "ok" with `url`.
    void answerLink(qint64 subscription, const QUrl& url) {
        server.route(linkPath(subscription), FakeResponse::json({{"ok", true}, {"url", url.toString()}}));
    }

    // The device routes of every subscription, answered from `registry`: the activation check of the
    // device named by X-HWID, the device list and the removal of one device. A request without the
    // session cookie gets 401; one that breaks the rules of its route (a missing X-HWID, a removal
    // without the portal's Origin headers) gets 400.
    void serveDevices(FakeDeviceRegistry& registry) {
        server.routePrefix(devicesPrefix, [&registry](const FakeRequest& request) {
            if (!request.header("Cookie").contains("velmoravpn_session="))
                return FakeResponse::json({{"ok", false}}, 401);
            const QStringList pieces = request.path().mid(devicesPrefix.size()).split(u'/');
            bool ok = false;
            const qint64 subscription = pieces.value(0).toLongLong(&ok);
            if (!ok || pieces.value(1) != u"devices" || pieces.size() > 3)
                return FakeResponse::text("no route", 404);
            if (pieces.size() == 2 && request.method == "GET")
                return FakeResponse::json(registry.inventory(subscription));
            if (pieces.value(2) == u"current" && request.method == "GET") {
                const QByteArray hwid = request.header("X-HWID");
                if (hwid.isEmpty())
                    return FakeResponse::json({{"ok", false}}, 400);
                return FakeResponse::json(
                    {{"ok", true}, {"activated", registry.holds(subscription, QString::fromUtf8(hwid))}});
            }
            const qint64 device = pieces.value(2).toLongLong(&ok);
            if (ok && request.method == "DELETE") {
                if (request.header("X-Requested-With") != "VelmoraVPN-MiniApp" ||
                    request.header("Origin").isEmpty())
                    return FakeResponse::json({{"ok", false}}, 400);
                return registry.remove(subscription, device) ? FakeResponse::json({{"ok", true}})
                                                             : FakeResponse::json({{"ok", false}}, 404);
            }
            return FakeResponse::text("no route", 404);
        });
    }

    FakeHttpServer server;

private:
    struct CodeState {
        QMutex mutex;
        bool used = false;
    };
};
