/*
 * Sends chat requests through the tunnel and turns the replies into JSON objects or thrown
 * failures. A call runs from json() through raw() and rawCarrying() to the network, and its Reply
 * comes back to parse(), which throws for a status outside 2xx. The token and account in state_
 * can change while a call is suspended, so json() keeps a copy of the token it sent and checks an
 * account guard before using a signed-in reply. A refused token is dropped, and only a GET is then
 * tried again, once.
 */
#include "ApiTunnel.h"
#include "ChatAddress.h"
#include "ChatFailure.h"
#include "ChatPaths.h"
#include "NativeChatStore.h"
#include "NetError.h"
#include "ReplyLimits.h"
#include "SiteRoute.h"
#include "Translation.h"

#include <QJsonDocument>

namespace {

ChatFailure badReply() {
    return ChatFailure(502, L(QStringLiteral("Неверный ответ VelmoraChat.")));
}

ChatFailure badAddress() {
    return ChatFailure(400, L(QStringLiteral("Недопустимый адрес чата.")));
}

} // namespace

QCoro::Task<NativeChatStore::Reply> NativeChatStore::raw(QString path, QString method,
                                                         std::optional<QByteArray> body, QString type,
                                                         QString token, ReplyKind kind) {
    HttpRequest carrier;
    if (body)
        carrier.body = *body;
    // The rate floor is set for ReplyKind::Call only; for another kind the request keeps its
    // default.
    if (kind == ReplyKind::Call)
        carrier.rateFloor = services_.replyFloor;
    QCoro::Task<Reply> sending = rawCarrying(std::move(path), std::move(method), std::move(carrier),
                                             std::move(type), std::move(token));
    co_return co_await std::move(sending);
}

QCoro::Task<NativeChatStore::Reply>
NativeChatStore::rawCarrying(QString path, QString method, HttpRequest carrier, QString type, QString token) {
    // Path and method are checked before any address is built, so a refused request never reaches
    // the route or the tunnel.
    if (!allowed(path, method))
        throw ChatFailure(400, L(QStringLiteral("Недопустимый запрос чата.")));
    const QUrl address = chatAddress(path);
    if (!address.isValid())
        throw badAddress();
    ApiTunnel& tunnel = services_.tunnel;
    const QUrl picked = co_await services_.siteRoute.pick(address);
    // The route may return another address than the one asked for, so its choice is checked too,
    // before the token is attached below.
    if (!chatAddressAllowed(picked))
        throw badAddress();

    HttpRequest request = std::move(carrier);
    request.url = picked;
    request.method = method.toLatin1();
    request.setHeader("Content-Type", type.toUtf8());
    if (!token.isEmpty())
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
    request.idleTimeout = std::chrono::seconds(60);
    request.maxBodyBytes = ReplyLimits::json;
    const HttpResult result = co_await tunnel.data(request, QString(), true);
    // An unusable server reply becomes a ChatFailure with code 502, while other transport errors
    // keep their own code and detail in a NetFailure.
    if (result.error == NetError::BadServerResponse)
        throw badReply();
    if (!result.ok())
        throw NetFailure{result.error, result.errorDetail};
    // Only a reply from exactly the picked address counts, and redirects are refused: a 302 ends
    // as badReply(), while 401 or 500 pass this check and are left to the caller.
    if (result.status == 0 || result.url != picked || (result.status >= 300 && result.status <= 399) ||
        result.body.size() > ReplyLimits::json)
        throw badReply();
    co_return Reply{result.status, result.body};
}

QJsonObject NativeChatStore::parse(const Reply& reply) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    // A body that is no JSON object throws even under status 200, and the failure then carries
    // that 200 as its code.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ChatFailure(reply.status, L(QStringLiteral("Не удалось прочитать ответ чата.")));
    const QJsonObject object = document.object();
    if (reply.status >= 200 && reply.status <= 299)
        return object;
    // The message is taken from "error" first, then "detail", then the fixed text.
    const QString detail = text(object, QStringLiteral("detail"), L(QStringLiteral("Запрос не выполнен.")));
    throw ChatFailure(reply.status, text(object, QStringLiteral("error"), detail));
}

QCoro::Task<QJsonObject> NativeChatStore::json(QString path, QString method, std::optional<QJsonObject> body,
                                               bool publicRead) {
    const QString type = QStringLiteral("application/json");
    // Without a sign-in, a public read goes out with no token and skips ensure() and the account
    // guard. Once signed in, the same call takes the ordinary path below.
    if (publicRead && !authenticated()) {
        if (method != u"GET" || !ChatPaths::publicRead(path))
            throw ChatFailure(400, L(QStringLiteral("Недопустимый запрос.")));
        const Reply reply =
            co_await raw(path, QStringLiteral("GET"), std::nullopt, type, QString(), ReplyKind::Call);
        co_return parse(reply);
    }
    co_await ensure();
    // Taken after ensure() and before the request, so that a change of account during the request
    // is noticed at requireAccount().
    const AccountGuard guard = accountGuard();
    const QString sent = state_.token;
    std::optional<QByteArray> bytes;
    if (body)
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    const Reply reply = co_await raw(path, method, bytes, type, sent, ReplyKind::Call);
    // Comes before the reply is looked at: a reply meant for another account must neither be
    // returned nor clear the present token.
    requireAccount(guard);
    if (reply.status != 401)
        co_return parse(reply);

    // Only the token that was refused is forgotten: another sign-in may have replaced it meanwhile.
    if (state_.token == sent) {
        state_.token.clear();
        authenticated.set(false);
        co_await persist();
    }
    // A write is not repeated; parse() throws here, since 401 lies outside 2xx.
    if (method != u"GET")
        co_return parse(reply);
    co_await ensure();
    const AccountGuard retryGuard = accountGuard();
    const Reply again =
        co_await raw(path, QStringLiteral("GET"), std::nullopt, type, state_.token, ReplyKind::Call);
    // The second reply goes straight to parse(), so another 401 throws instead of starting a
    // further round.
    requireAccount(retryGuard);
    co_return parse(again);
}
