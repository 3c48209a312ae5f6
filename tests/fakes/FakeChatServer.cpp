#include "FakeChatServer.h"

#include "FakePortal.h"
#include "Service.h"

#include <QJsonDocument>
#include <QMutexLocker>

namespace {

const QByteArray jsonType = "application/json";

std::optional<QJsonObject> jsonBody(const FakeRequest& request) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool isPublicKey(const QJsonValue& value) {
    return value.isString() && value.toString().size() == 124;
}

} // namespace

FakeChatServer::FakeChatServer() {
    ServiceOrigins origins = Service::origins();
    origins.chat = QUrl(origin());
    Service::configure(origins);
    http.route(QStringLiteral("/api/sso"), [this](const FakeRequest& r) {
        return answer(QStringLiteral("/api/sso"), r, &FakeChatServer::sso);
    });
    http.route(QStringLiteral("/api/me"), [this](const FakeRequest& r) {
        return answer(QStringLiteral("/api/me"), r, &FakeChatServer::me);
    });
    http.route(QStringLiteral("/api/prekey"), [this](const FakeRequest& r) {
        return answer(QStringLiteral("/api/prekey"), r, &FakeChatServer::prekey);
    });
}

FakeChatServer::~FakeChatServer() {
    ServiceOrigins origins = Service::origins();
    origins.chat = ServiceOrigins{}.chat;
    Service::configure(origins);
}

QString FakeChatServer::origin() const {
    return QStringLiteral("http://localhost:%1").arg(http.port());
}

void FakeChatServer::linkPortal(FakePortal& portal, qint64 chatUser) {
    portal.server.route(QStringLiteral("/api/messenger/sso"), [this, chatUser](const FakeRequest& request) {
        if (request.method != "GET" || !request.header("Cookie").contains("velmoravpn_session="))
            return FakeResponse::json({{"ok", false}}, 401);
        QMutexLocker lock(&mutex_);
        const QString token = QStringLiteral("one-time-%1").arg(++issued_);
        oneTime_.insert(token, chatUser);
        return FakeResponse::json({{"ok", true}, {"token", token}});
    });
}

void FakeChatServer::scriptOnce(const QString& path, const FakeResponse& response) {
    QMutexLocker lock(&mutex_);
    scripted_[path].append(response);
}

void FakeChatServer::expire(const QString& token) {
    QMutexLocker lock(&mutex_);
    tokens_.remove(token);
}

void FakeChatServer::serve(const QString& path, const FakeResponse& usual) {
    http.route(path, [this, path, usual](const FakeRequest&) {
        QMutexLocker lock(&mutex_);
        QList<FakeResponse>& queue = scripted_[path];
        return queue.isEmpty() ? usual : queue.takeFirst();
    });
}

void FakeChatServer::grant(const QString& token, const QString& deviceId, qint64 user) {
    QMutexLocker lock(&mutex_);
    devices_.insert(deviceId, Device{deviceId, user, {}, 0, {}});
    tokens_.insert(token, deviceId);
}

void FakeChatServer::setHasBackup(bool hasBackup) {
    QMutexLocker lock(&mutex_);
    hasBackup_ = hasBackup;
}

std::optional<FakeChatServer::Device> FakeChatServer::device(const QString& id) const {
    QMutexLocker lock(&mutex_);
    const auto it = devices_.constFind(id);
    if (it == devices_.constEnd())
        return std::nullopt;
    return *it;
}

QStringList FakeChatServer::violations() const {
    QMutexLocker lock(&mutex_);
    return violations_;
}

int FakeChatServer::registrations() const {
    QMutexLocker lock(&mutex_);
    return registered_;
}

FakeResponse FakeChatServer::answer(const QString& path, const FakeRequest& request,
                                    FakeResponse (FakeChatServer::*handler)(const FakeRequest&)) {
    {
        QMutexLocker lock(&mutex_);
        QList<FakeResponse>& queue = scripted_[path];
        if (!queue.isEmpty())
            return queue.takeFirst();
    }
    if (request.header("Content-Type") != jsonType || !request.header("Cookie").isEmpty())
        return refuse(request, QStringLiteral("headers"));
    return (this->*handler)(request);
}

FakeResponse FakeChatServer::refuse(const FakeRequest& request, const QString& why) {
    QMutexLocker lock(&mutex_);
    violations_.append(QString::fromLatin1(request.method) + u' ' + request.path() + QStringLiteral(": ") +
                       why);
    return FakeResponse::json({{"error", "bad request"}}, 400);
}

std::optional<QString> FakeChatServer::bearer(const FakeRequest& request) const {
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    QMutexLocker lock(&mutex_);
    const auto it = tokens_.constFind(QString::fromUtf8(authorization.mid(7)));
    if (it == tokens_.constEnd())
        return std::nullopt;
    return *it;
}

FakeResponse FakeChatServer::sso(const FakeRequest& request) {
    const std::optional<QJsonObject> body = jsonBody(request);
    const QJsonObject device = body ? body->value("device").toObject() : QJsonObject();
    if (request.method != "POST" || !request.header("Authorization").isEmpty() || !body ||
        body->size() != 2 || !body->value("token").isString() || device.size() != 2 ||
        device.value("name").toString() != QStringLiteral("VelmoraHub · Mac") ||
        !isPublicKey(device.value("pub")))
        return refuse(request, QStringLiteral("registration"));
    QMutexLocker lock(&mutex_);
    const auto user = oneTime_.constFind(body->value("token").toString());
    if (user == oneTime_.constEnd())
        return FakeResponse::json({{"error", "token used or unknown"}}, 401);
    Device registered{
        QStringLiteral("device-%1").arg(devices_.size() + 1), *user, device.value("pub").toString(), 0, {}};
    oneTime_.erase(user);
    const QString token = QStringLiteral("bearer-%1-0123456789abcdef").arg(devices_.size() + 1);
    devices_.insert(registered.id, registered);
    tokens_.insert(token, registered.id);
    ++registered_;
    return FakeResponse::json(
        {{"user", QJsonObject{{"id", registered.user}}}, {"token", token}, {"device_id", registered.id}});
}

FakeResponse FakeChatServer::me(const FakeRequest& request) {
    if (request.method != "GET" || !request.body.isEmpty())
        return refuse(request, QStringLiteral("me"));
    const std::optional<QString> id = bearer(request);
    if (!id)
        return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
    QMutexLocker lock(&mutex_);
    return FakeResponse::json(
        {{"user", QJsonObject{{"id", devices_.value(*id).user}}}, {"has_backup", hasBackup_}});
}

FakeResponse FakeChatServer::prekey(const FakeRequest& request) {
    const std::optional<QString> id = bearer(request);
    if (request.method == "GET" && request.body.isEmpty()) {
        if (!id)
            return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
        QMutexLocker lock(&mutex_);
        return FakeResponse::json({{"id", devices_.value(*id).prekeyId}});
    }
    const std::optional<QJsonObject> body = jsonBody(request);
    if (request.method != "POST" || !body || body->size() != 2 || !body->value("id").isDouble() ||
        body->value("id").toInteger() < 1 || body->value("id").toInteger() > 2147483647 ||
        !isPublicKey(body->value("pub")))
        return refuse(request, QStringLiteral("prekey"));
    if (!id)
        return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
    QMutexLocker lock(&mutex_);
    Device& device = devices_[*id];
    device.prekeyId = body->value("id").toInteger();
    device.prekeyPub = body->value("pub").toString();
    return FakeResponse::json({{"ok", true}});
}
