#pragma once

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

    FakeHttpServer server;

private:
    struct CodeState {
        QMutex mutex;
        bool used = false;
    };
};
