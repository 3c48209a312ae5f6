#pragma once

#include "FakeDeviceRegistry.h"
#include "FakeHttpServer.h"
#include "Service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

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

    // A confirmation in the bot: `base` is "/api/desktop/v2/login" or "/api/phone/v1". The start
    // answers `start`; the polls answer `polls` in turn, the last one again and again. Requests that are
    // not JSON posts with string members and without a cookie get 400.
    void scriptConfirmation(const QString& base, FakeResponse start, QList<FakeResponse> polls) {
        scriptPolls(base, std::move(start), std::move(polls), wellFormedSignIn, wellFormedSignIn);
    }
    // A start reply of a confirmation that passes every check.
    static FakeResponse confirmationStart(const QJsonObject& changes = {}) {
        QJsonObject reply{{"request_id", QString(32, u'r')},
                          {"poll_secret", QString(40, u's')},
                          {"verification_code", "AB2C"}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            reply.insert(it.key(), it.value());
        return FakeResponse::json(reply, 201);
    }

    // A one-time login link: the first hop sets the session and leads on, the second leads to the
    // cabinet, which answers 200 (with `cabinet`) only to a request carrying that session. A used link
    // gets 401.
    QUrl serveLoginLink(const QString& token, const QByteArray& cookieValue,
                        const FakeResponse& cabinet = FakeResponse::text("<html>cabinet</html>")) {
        auto used = std::make_shared<std::atomic<bool>>(false);
        const QString first = QStringLiteral("/login/") + token;
        server.route(first, [used, cookieValue](const FakeRequest&) {
            if (used->exchange(true))
                return FakeResponse::text("used", 401);
            return FakeResponse::redirect("/welcome").settingCookies({sessionSetCookie(cookieValue)});
        });
        server.route(QStringLiteral("/welcome"), FakeResponse::redirect("/cabinet"));
        server.route(QStringLiteral("/cabinet"), [cookieValue, cabinet](const FakeRequest& request) {
            return request.header("Cookie").contains("velmoravpn_session=" + cookieValue)
                       ? cabinet
                       : FakeResponse::text("sign in first", 403);
        });
        return server.url(first);
    }

    // ---- remote settings, promo codes and update download
    static inline const QString configPath = QStringLiteral("/api/desktop/v1/config");
    static inline const QString promoCheckPath = QStringLiteral("/api/miniapp/vpn/v7/promo/check");
    static inline const QString promoRedeemPath = QStringLiteral("/api/miniapp/vpn/v7/promo/redeem");
    static QString redemptionPath(qint64 id) {
        return QStringLiteral("/api/miniapp/vpn/v7/promo/redemptions/") + QString::number(id);
    }
    static QString downloadPath(const QString& name) { return QStringLiteral("/downloads/") + name; }

    // The settings document, to a GET that asks for JSON and sends no cookie.
    void answerConfig(const FakeResponse& response) {
        server.route(configPath, [response](const FakeRequest& r) {
            if (r.method != "GET" || r.header("Accept") != "application/json" ||
                !r.header("Cookie").isEmpty())
                return refused("the settings are fetched by a plain GET asking for JSON, without a cookie");
            return response;
        });
    }
    void answerConfig(const QJsonObject& document) { answerConfig(FakeResponse::json(document)); }

    // The check of one code, posted as JSON with the session.
    void answerPromoCheck(const QString& code, const FakeResponse& response) {
        server.route(promoCheckPath, [code, response](const FakeRequest& r) {
            if (const QString why = portalPostRefusal(r); !why.isEmpty())
                return refused(why);
            if (jsonBody(r) != QJsonObject{{"code", code}})
                return refused("the check sends exactly the trimmed code");
            return response;
        });
    }

    // The redeem request: code, mode, source "macos", and a target only for an extension.
    void answerPromoRedeem(const FakeResponse& response) {
        server.route(promoRedeemPath, [response](const FakeRequest& r) {
            if (const QString why = portalPostRefusal(r); !why.isEmpty())
                return refused(why);
            const QJsonObject body = jsonBody(r);
            QSet<QString> expected{"code", "mode", "source"};
            if (body.value("mode") == QJsonValue("extend"))
                expected.insert("target");
            const QStringList keys = body.keys();
            if (QSet<QString>(keys.begin(), keys.end()) != expected || !body.value("code").isString() ||
                body.value("source") != QJsonValue("macos") ||
                (body.contains("target") && !body.value("target").isString()))
                return refused(
                    "a redeem names the code, the mode, the source and only an extension's target");
            return response;
        });
    }

    // The polls of one redemption get these replies in turn; the last one repeats.
    void scriptRedemption(qint64 id, QList<FakeResponse> replies) {
        auto next = std::make_shared<qsizetype>(0); // the server's thread alone counts
        server.route(redemptionPath(id), [replies, next](const FakeRequest& r) {
            if (r.method != "GET" || r.header("Cookie").isEmpty())
                return refused("a poll is a GET with the session");
            return replies.value(std::min((*next)++, replies.size() - 1));
        });
    }

    // A package under /downloads/, to a plain GET without a cookie.
    void serveDownload(const QString& name, const FakeResponse& response) {
        server.route(downloadPath(name), [response](const FakeRequest& r) {
            if (r.method != "GET" || !r.header("Cookie").isEmpty())
                return refused("the update is fetched by a plain GET without a cookie");
            return response;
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

    // ---- sharing, invitations, subscription links, problem reports and diagnostics
    static inline const QString sharePath = QStringLiteral("/api/miniapp/shares/invite");
    static inline const QString sharesPath = QStringLiteral("/api/miniapp/shares");
    static inline const QString referralPath = QStringLiteral("/api/miniapp/referral");
    static inline const QString protectLinkPath = QStringLiteral("/api/miniapp/protect/link");
    static inline const QString problemPath = QStringLiteral("/api/desktop/v1/problem");
    static inline const QString logsPath = QStringLiteral("/api/desktop/v1/logs");
    static QString leavePath(qint64 share) {
        return QStringLiteral("/api/miniapp/shares/%1/leave").arg(share);
    }
    static QString titlePath(qint64 subscription) {
        return QStringLiteral("/api/miniapp/vpn/subscriptions/%1/title").arg(subscription);
    }

    // The JSON type a member of a request body must have.
    enum class Member { String, Integer, Booleans /* an object of booleans */ };
    using Shape = QList<QPair<QString, Member>>;

    // An invitation: "subscription_id" an integer and "username" only when a nickname was given.
    void answerShare(const FakeResponse& reply) {
        server.route(sharePath, [reply](const FakeRequest& r) {
            const QJsonObject body = jsonBody(r);
            const Shape shape = body.contains("username") ? Shape{{"subscription_id", Member::Integer},
                                                                  {"username", Member::String}}
                                                          : Shape{{"subscription_id", Member::Integer}};
            if (const QString why = portalPostRefusal(r); !why.isEmpty())
                return refused(why);
            if (!hasShape(body, shape) || body.value("username") == QJsonValue(QString()))
                return refused("a share names the subscription and only a given nickname");
            return reply;
        });
    }
    // The shares list, to a GET with the session.
    void answerShares(const FakeResponse& reply) { answerGet(sharesPath, reply); }
    // Leaving the share `share`: an empty object posted.
    void answerLeave(qint64 share, const FakeResponse& reply) { answerPost(leavePath(share), {}, reply); }
    void answerReferral(const FakeResponse& reply) { answerGet(referralPath, reply); }
    // A new name: exactly a "title" string, empty or not.
    void answerTitle(qint64 subscription, const FakeResponse& reply) {
        answerPost(titlePath(subscription), {{"title", Member::String}}, reply);
    }
    // The subscription's link, to a GET with the session.
    void answerLink(qint64 subscription, const FakeResponse& reply) {
        answerGet(linkPath(subscription), reply);
    }
    // The protection page of an option: its name and the selected subscription.
    void answerProtectLink(const FakeResponse& reply) {
        answerProtectLink([reply](const QJsonObject&) { return reply; });
    }
    // The same, with the reply made from the body.
    void answerProtectLink(std::function<FakeResponse(const QJsonObject&)> reply) {
        answerPost(protectLinkPath, {{"open", Member::String}, {"subscription_id", Member::Integer}},
                   std::move(reply));
    }
    // A problem report: the nine members with their types.
    void answerProblem(const FakeResponse& reply) {
        answerPost(problemPath,
                   {{"platform", Member::String},
                    {"app_version", Member::String},
                    {"os", Member::String},
                    {"vpn_state", Member::String},
                    {"server", Member::String},
                    {"last_error", Member::String},
                    {"client_time_ms", Member::Integer},
                    {"checks", Member::Booleans},
                    {"service_status", Member::String}},
                   reply);
    }
    // A diagnostics upload: the five string members.
    void answerLogs(const FakeResponse& reply) {
        answerPost(logsPath,
                   {{"reason", Member::String},
                    {"app_version", Member::String},
                    {"os", Member::String},
                    {"service_log_deflate_b64", Member::String},
                    {"detail", Member::String}},
                   reply);
    }
    // The body of each request that reached `path`, in order.
    QList<QJsonObject> bodies(const QString& path) const {
        QList<QJsonObject> list;
        for (const FakeRequest& r : server.requests(path))
            list.append(jsonBody(r));
        return list;
    }

    FakeHttpServer server;

    static inline const QString accountLoginPath = QStringLiteral("/api/account/login");
    static inline const QString accountRegisterPath = QStringLiteral("/api/account/register");
    static inline const QString accountLinkBase = QStringLiteral("/api/account/telegram/link");
    // The path of a recovery mode: "resend", "forgot" or "reset".
    static QString recoveryPath(const QString& mode) {
        return mode == QLatin1String("resend")   ? QStringLiteral("/api/account/verify/resend")
               : mode == QLatin1String("forgot") ? QStringLiteral("/api/account/password/forgot")
                                                 : QStringLiteral("/api/account/password/reset");
    }

    // How the portal refuses an e-mail account request.
    static FakeResponse accountRefusal(const QString& code, int status) {
        return FakeResponse::json({{"error", code}}, status);
    }

    // The e-mail sign-in or registration (`path` one of the two above) answers `reply` to a request as
    // the portal's own pages send it: a JSON post with the portal's Origin and X-Requested-With, without
    // Accept and Cookie, whose body is exactly "email" and "password" as strings. Anything else gets 400.
    void answerAccount(const QString& path, FakeResponse reply) {
        const QString origin = server.origin();
        server.route(path, [origin, reply](const FakeRequest& request) {
            return accountRequest(request, origin, false, std::nullopt, {"email", "password"})
                       ? reply
                       : badAccountRequest();
        });
    }

    // A recovery request of `mode` answers `reply` when it is a sign-in post with the account headers,
    // its body exactly that mode's string members, and a Cookie of exactly the session `session` (none
    // without it). Anything else gets 400.
    void answerRecovery(const QString& mode, FakeResponse reply,
                        std::optional<QByteArray> session = std::nullopt) {
        const QStringList members = mode == QLatin1String("resend") ? QStringList{"email", "password"}
                                    : mode == QLatin1String("forgot")
                                        ? QStringList{"email"}
                                        : QStringList{"code", "email", "password"};
        const QString origin = server.origin();
        server.route(recoveryPath(mode), [origin, reply, members, session](const FakeRequest& request) {
            return accountRequest(request, origin, true, session, members) ? reply : badAccountRequest();
        });
    }

    // The Telegram link of the account with the session `session`: the start (an empty object) answers
    // `start`, the polls ("request_id" and "poll_secret") answer `polls` in turn, the last one again and
    // again. Requests without the account headers and that session get 400.
    void scriptAccountLink(FakeResponse start, QList<FakeResponse> polls, const QByteArray& session) {
        const QString origin = server.origin();
        scriptPolls(
            accountLinkBase, std::move(start), std::move(polls),
            [origin, session](const FakeRequest& request) {
                return accountRequest(request, origin, true, session, {});
            },
            [origin, session](const FakeRequest& request) {
                return accountRequest(request, origin, true, session, {"poll_secret", "request_id"});
            });
    }

    // `path` answers with a redirect to the same path on `other`.
    void redirectTo(const QString& path, const FakeHttpServer& other, int status = 307) {
        server.route(path, FakeResponse::redirect(other.url(path).toEncoded(), status));
    }

private:
    // A start answering `start` and a poll answering `polls` in turn, each to requests `startValid` and
    // `pollValid` accept; 400 to others.
    void scriptPolls(const QString& base, FakeResponse start, QList<FakeResponse> polls,
                     std::function<bool(const FakeRequest&)> startValid,
                     std::function<bool(const FakeRequest&)> pollValid) {
        auto next = std::make_shared<std::atomic<int>>(0);
        server.route(base + QStringLiteral("/start"), [start, startValid](const FakeRequest& request) {
            return startValid(request) ? start : FakeResponse::json({{"ok", false}}, 400);
        });
        server.route(base + QStringLiteral("/poll"), [polls, next, pollValid](const FakeRequest& request) {
            if (!pollValid(request))
                return FakeResponse::json({{"ok", false}}, 400);
            return polls.value(std::min<int>((*next)++, int(polls.size()) - 1));
        });
    }

    static FakeResponse badAccountRequest() { return accountRefusal(QStringLiteral("bad_request"), 400); }

    // A JSON post of an e-mail account request from `origin`, with "Accept" when `accept`, a Cookie of
    // exactly the session `session` or none, and a body of exactly these string `members`.
    static bool accountRequest(const FakeRequest& request, const QString& origin, bool accept,
                               const std::optional<QByteArray>& session, QStringList members) {
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        const QByteArray cookie = session ? "velmoravpn_session=" + *session : QByteArray();
        if (request.method != "POST" || request.header("Content-Type") != "application/json" ||
            request.header("Origin") != origin.toUtf8() ||
            request.header("X-Requested-With") != "VelmoraVPN-Portal" ||
            request.header("Accept") != (accept ? QByteArray("application/json") : QByteArray()) ||
            request.header("Cookie") != cookie || !body.isObject())
            return false;
        const QJsonObject object = body.object();
        members.sort();
        return object.keys() == members &&
               std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return v.isString(); });
    }

    static bool wellFormedSignIn(const FakeRequest& request) {
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        if (request.method != "POST" || request.header("Content-Type") != "application/json" ||
            request.header("Accept") != "application/json" || !request.header("Cookie").isEmpty() ||
            !body.isObject())
            return false;
        const QJsonObject object = body.object();
        return std::all_of(object.begin(), object.end(), [](const QJsonValue& v) { return v.isString(); });
    }

    struct CodeState {
        QMutex mutex;
        bool used = false;
    };

    // Exactly these members, each of its type; an integer is a whole number.
    static bool hasShape(const QJsonObject& body, const Shape& shape) {
        if (body.size() != shape.size())
            return false;
        return std::all_of(shape.begin(), shape.end(), [&](const QPair<QString, Member>& member) {
            const QJsonValue value = body.value(member.first);
            switch (member.second) {
            case Member::String:
                return value.isString();
            case Member::Integer:
                return value.isDouble() && value.toDouble() == double(value.toInteger());
            case Member::Booleans: {
                const QJsonObject object = value.toObject();
                return value.isObject() && std::all_of(object.begin(), object.end(),
                                                       [](const QJsonValue& v) { return v.isBool(); });
            }
            }
            return false;
        });
    }
    void answerGet(const QString& path, const FakeResponse& reply) {
        server.route(path, [reply](const FakeRequest& r) {
            if (r.method != "GET" || !r.header("Cookie").contains("velmoravpn_session=") || !r.body.isEmpty())
                return refused("a plain GET with the session");
            return reply;
        });
    }
    void answerPost(const QString& path, const Shape& shape, const FakeResponse& reply) {
        answerPost(path, shape, [reply](const QJsonObject&) { return reply; });
    }
    void answerPost(const QString& path, const Shape& shape,
                    std::function<FakeResponse(const QJsonObject&)> reply) {
        server.route(path, [shape, reply](const FakeRequest& r) {
            if (const QString why = portalPostRefusal(r); !why.isEmpty())
                return refused(why);
            const QJsonObject body = jsonBody(r);
            if (!hasShape(body, shape))
                return refused("the body has exactly its members, each of its type");
            return reply(body);
        });
    }

    static FakeResponse refused(const QString& why) {
        return FakeResponse::text("fake portal refused the request: " + why.toUtf8(), 400);
    }
    static QJsonObject jsonBody(const FakeRequest& r) { return QJsonDocument::fromJson(r.body).object(); }
    // What the portal's JSON API asks of a POST: the session, a JSON object and the caller's marks.
    static QString portalPostRefusal(const FakeRequest& r) {
        if (r.method != "POST" || r.header("Content-Type") != "application/json" ||
            !QJsonDocument::fromJson(r.body).isObject())
            return "a JSON object is posted";
        if (!r.header("Cookie").contains("velmoravpn_session=") ||
            r.header("X-Requested-With") != "VelmoraVPN-MiniApp")
            return "the portal call sends the session and its marks";
        return {};
    }
};
