/*
 * Plays the HTTP side of a chat service in memory, so that a client can register, list chats, and
 * exchange messages, files and backups without a real backend. Requests enter through the routes
 * set up in the constructor and pass answer, which serves a scripted reply first, then checks
 * headers, then calls the handler. Handlers turn a bearer token into a device id and from that
 * find the user. Malformed requests are recorded as violations with a 400, while a missing or
 * unknown token gets a plain 401. One mutex guards the shared state, and handlers take it
 * themselves, so answer releases it before calling them.
 */
#include "FakeChatServer.h"

#include "FakeChatFeed.h"
#include "FakePortal.h"
#include "Service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrlQuery>

namespace {

const QByteArray jsonType = "application/json";

// Checks the type and length only; the content is not decoded, so a made-up string of 124
// characters passes.
bool isPublicKey(const QJsonValue& value) {
    return value.isString() && value.toString().size() == 124;
}

} // namespace

// Building the server redirects the process-wide chat origin to this instance. The current origins
// are read first and only the chat entry is changed, so the others stay as they were configured.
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
    http.route(QStringLiteral("/api/backup"),
               [this](const FakeRequest& r) { return answer(r.path(), r, &FakeChatServer::backup); });
    http.route(QStringLiteral("/api/files"), [this](const FakeRequest& r) {
        return answer(r.path(), r, &FakeChatServer::upload, "application/octet-stream");
    });
    http.routePrefix(QStringLiteral("/api/files/"),
                     [this](const FakeRequest& r) { return answer(r.path(), r, &FakeChatServer::download); });
    http.routePrefix(QStringLiteral("/api/social/media/"), [this](const FakeRequest& r) {
        return answer(r.path(), r, &FakeChatServer::socialMedia);
    });
    // The prefix has no trailing slash, so both the bare list path and the paths below it reach
    // chats, which sorts them out by their parts.
    http.routePrefix(QStringLiteral("/api/chats"),
                     [this](const FakeRequest& r) { return answer(r.path(), r, &FakeChatServer::chats); });
    feed_ = std::make_unique<FakeChatFeed>(*this);
}

// Puts back the default chat origin, not the one that was set before construction; the other
// origins keep their current values.
FakeChatServer::~FakeChatServer() {
    ServiceOrigins origins = Service::origins();
    origins.chat = ServiceOrigins{}.chat;
    Service::configure(origins);
}

QString FakeChatServer::origin() const {
    return QStringLiteral("http://localhost:%1").arg(http.port());
}

void FakeChatServer::linkPortal(FakePortal& portal, qint64 chatUser) {
    linkPortal(portal, [chatUser](const QByteArray&) { return chatUser; });
}

// Adds the portal's half of the sign-in: a portal session cookie is exchanged for a one-time token
// that sso later accepts. The route captures this server, so the portal must not serve it after
// the server is gone.
void FakeChatServer::linkPortal(FakePortal& portal,
                                std::function<qint64(const QByteArray& session)> chatUser) {
    portal.server.route(QStringLiteral("/api/messenger/sso"), [this, chatUser](const FakeRequest& request) {
        const QByteArray cookie = request.header("Cookie");
        const qsizetype at = cookie.indexOf("velmoravpn_session=");
        if (request.method != "GET" || at < 0)
            return FakeResponse::json({{"ok", false}}, 401);
        // The cookie name with its equals sign is 19 characters long. In a header "a=1;
        // <name>=abc; b=2" the name is found at 5, the rest from 24 is "abc; b=2", and cutting at
        // the semicolon leaves "abc".
        const QByteArray session = cookie.mid(at + 19).split(';').first().trimmed();
        QMutexLocker lock(&mutex_);
        const QString token = QStringLiteral("one-time-%1").arg(++issued_);
        // The callback runs with the lock held, so it should only map the session to a user and
        // not call back into this server.
        oneTime_.insert(token, chatUser(session));
        return FakeResponse::json({{"ok", true}, {"token", token}});
    });
}

// Queues a reply for one request to this path. Several calls for the same path are served in the
// order they were made, after which the usual handling returns.
void FakeChatServer::scriptOnce(const QString& path, const FakeResponse& response) {
    QMutexLocker lock(&mutex_);
    scripted_[path].append(response);
}

// Forgets the token but keeps its device, so later requests with it get 401 while the device still
// counts as a chat member's device and still needs message keys.
void FakeChatServer::expire(const QString& token) {
    QMutexLocker lock(&mutex_);
    tokens_.remove(token);
}

// Gives a path a fixed reply without the header checks that answer makes. Replies queued with
// scriptOnce for the same path still come first.
void FakeChatServer::serve(const QString& path, const FakeResponse& usual) {
    http.route(path, [this, path, usual](const FakeRequest&) {
        QMutexLocker lock(&mutex_);
        QList<FakeResponse>& queue = scripted_[path];
        return queue.isEmpty() ? usual : queue.takeFirst();
    });
}

// Signs a device in without the sso exchange, so registrations does not count it. The device gets
// no public key and is therefore left out of devicesOf: senders need no key for it. Granting an id
// that exists replaces that device, including its keys.
void FakeChatServer::grant(const QString& token, const QString& deviceId, qint64 user) {
    QMutexLocker lock(&mutex_);
    devices_.insert(deviceId, Device{deviceId, user, {}, 0, {}});
    tokens_.insert(token, deviceId);
}

// Sets only the flag that me reports. Setting it true without setBackup makes me announce a backup
// that the backup path answers with 404.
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

// HTTP violations come first and the socket's follow, so the list does not show how the two were
// interleaved in time.
QStringList FakeChatServer::violations() const {
    QMutexLocker lock(&mutex_);
    return violations_ + socket.violations();
}

int FakeChatServer::registrations() const {
    QMutexLocker lock(&mutex_);
    return registered_;
}

FakeResponse FakeChatServer::answer(const QString& path, const FakeRequest& request,
                                    FakeResponse (FakeChatServer::*handler)(const FakeRequest&),
                                    const QByteArray& type) {
    return answer(
        path, request, [this, handler](const FakeRequest& r) { return (this->*handler)(r); }, type);
}

// The scripted queue is consulted before the headers are checked, so a scripted reply is used up
// even by a request that would otherwise be refused. It is keyed by path alone, whatever the
// method or query.
FakeResponse FakeChatServer::answer(const QString& path, const FakeRequest& request,
                                    const std::function<FakeResponse(const FakeRequest&)>& handler,
                                    const QByteArray& type) {
    {
        QMutexLocker lock(&mutex_);
        QList<FakeResponse>& queue = scripted_[path];
        if (!queue.isEmpty())
            return queue.takeFirst();
    }
    // This applies to GET requests too: they must carry the expected content type although they
    // have no body. A cookie is refused because this service identifies callers by bearer token
    // alone.
    if (request.header("Content-Type") != type || !request.header("Cookie").isEmpty())
        return refuse(request, QStringLiteral("headers"));
    return handler(request);
}

// Records the request as a violation and gives the 400 reply to return. It takes the lock itself,
// so callers must not hold it.
FakeResponse FakeChatServer::refuse(const FakeRequest& request, const QString& why) {
    QMutexLocker lock(&mutex_);
    violations_.append(QString::fromLatin1(request.method) + u' ' + request.path() + QStringLiteral(": ") +
                       why);
    return FakeResponse::json({{"error", "bad request"}}, 400);
}

// Gives the device id behind the token, not the user. Nothing is returned both for a missing
// header and for an unknown token, so callers that treat the two differently must look at the
// header themselves.
std::optional<QString> FakeChatServer::bearer(const FakeRequest& request) const {
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    return tokenDevice(QString::fromUtf8(authorization.mid(7)));
}

std::optional<QString> FakeChatServer::tokenDevice(const QString& token) const {
    QMutexLocker lock(&mutex_);
    const auto it = tokens_.constFind(token);
    if (it == tokens_.constEnd())
        return std::nullopt;
    return *it;
}

// Exchanges a one-time token and a device's public key for a bearer token. The size checks make
// extra fields in the body or in the device object a violation, not something silently ignored. A
// token that is used or unknown is a 401 and not a violation.
FakeResponse FakeChatServer::sso(const FakeRequest& request) {
    const std::optional<QJsonObject> body = request.jsonObject();
    const QJsonObject device = body ? body->value("device").toObject() : QJsonObject();
    if (request.method != "POST" || !request.header("Authorization").isEmpty() || !body ||
        body->size() != 2 || !body->value("token").isString() || device.size() != 2 ||
        device.value("name").toString() != QStringLiteral("VelmoraHub · Linux") ||
        !isPublicKey(device.value("pub")))
        return refuse(request, QStringLiteral("registration"));
    QMutexLocker lock(&mutex_);
    const auto user = oneTime_.constFind(body->value("token").toString());
    if (user == oneTime_.constEnd())
        return FakeResponse::json({{"error", "token used or unknown"}}, 401);
    // The number comes from the devices already known, including granted ones: with one granted
    // device the first registration becomes "device-2". The bearer token below uses the same
    // number, so it has to be built before the device is inserted.
    Device registered{
        QStringLiteral("device-%1").arg(devices_.size() + 1), *user, device.value("pub").toString(), 0, {}};
    // Erasing the entry makes the token single-use. It must come after the user was copied into
    // the new device, since the iterator is invalid from here on.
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

// GET reports the id of the stored prekey, 0 when none was uploaded, and POST replaces it. A GET
// with a body falls through to the POST checks and is refused there. For POST the body is checked
// before the token, so a malformed upload counts as a violation even when the token is wrong.
FakeResponse FakeChatServer::prekey(const FakeRequest& request) {
    const std::optional<QString> id = bearer(request);
    if (request.method == "GET" && request.body.isEmpty()) {
        if (!id)
            return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
        QMutexLocker lock(&mutex_);
        return FakeResponse::json({{"id", devices_.value(*id).prekeyId}});
    }
    const std::optional<QJsonObject> body = request.jsonObject();
    // The id must lie between 1 and the largest signed 32-bit value. Zero is excluded because
    // chatDevices takes it to mean that the device has no prekey.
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

void FakeChatServer::addDevice(const Device& device) {
    QMutexLocker lock(&mutex_);
    devices_.insert(device.id, device);
}

qint64 FakeChatServer::addChat(const QList<qint64>& members, const QString& title, bool plain) {
    QMutexLocker lock(&mutex_);
    // Ids start at 5 and then follow the highest one in use, so the first two chats are 5 and 6.
    const qint64 id = chats_.isEmpty() ? 5 : chats_.lastKey() + 1;
    chats_.insert(id, Chat{title, members, plain, {}});
    return id;
}

// Stores the message under the next server-wide id, overwriting any id the caller set. Ids are
// shared by all chats, so they need not be consecutive within one. The socket is not told;
// postMessage does that itself.
qint64 FakeChatServer::deliver(qint64 chat, Message message) {
    QMutexLocker lock(&mutex_);
    message.id = nextMessage_++;
    chats_[chat].messages.append(message);
    return message.id;
}

// Applies the change in place under the lock, so the callback must not call back into this server.
// An unknown message id changes nothing.
void FakeChatServer::edit(qint64 chat, qint64 id, const std::function<void(Message&)>& change) {
    QMutexLocker lock(&mutex_);
    for (Message& message : chats_[chat].messages)
        if (message.id == id)
            change(message);
}

QList<FakeChatServer::Message> FakeChatServer::messages(qint64 chat) const {
    QMutexLocker lock(&mutex_);
    return chats_.value(chat).messages;
}

QList<FakeChatServer::Device> FakeChatServer::devices(qint64 chat) const {
    QMutexLocker lock(&mutex_);
    return devicesOf(chat);
}

// Lists the devices of a chat's members that have a public key; the caller must hold the lock. The
// result holds copies, so it stays valid after the lock is released.
QList<FakeChatServer::Device> FakeChatServer::devicesOf(qint64 chat) const {
    QList<Device> found;
    const QList<qint64> members = chats_.value(chat).members;
    for (const Device& device : devices_)
        if (members.contains(device.user) && !device.pub.isEmpty())
            found.append(device);
    // Ids are compared as text, so "device-10" comes before "device-2". The sort gives a fixed
    // order whatever order the container has.
    std::sort(found.begin(), found.end(), [](const Device& a, const Device& b) { return a.id < b.id; });
    return found;
}

// Checks in the order token, chat, membership, then action, so an outsider gets 403 for a chat
// that exists and 404 for one that does not, whatever action was asked for.
FakeResponse FakeChatServer::chats(const FakeRequest& request) {
    const std::optional<QString> device = bearer(request);
    if (!device)
        return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
    // Relies on a token naming a stored device; grant and sso keep this true by inserting both
    // under one lock.
    const qint64 user = this->device(*device)->user;
    const QStringList parts = request.path().split(u'/'); // "", "api", "chats", ...
    if (parts.size() == 3 && request.method == "GET" && request.body.isEmpty() &&
        request.url.query().isEmpty())
        return chatList(user);
    if (parts.size() == 4 && parts[3] == u"direct" && request.method == "POST")
        return direct(request, user);
    // "/api/chats/5/messages" splits into five parts with "5" at index 3. With any other number of
    // parts numeric stays false and the request ends in the 404 below, which is what makes reading
    // parts[4] further down valid.
    bool numeric = false;
    const qint64 chat = parts.size() == 5 ? parts[3].toLongLong(&numeric) : 0;
    {
        QMutexLocker lock(&mutex_);
        if (!numeric || !chats_.contains(chat))
            return FakeResponse::json({{"detail", "Not found"}}, 404);
        if (!chats_[chat].members.contains(user))
            return FakeResponse::json({{"detail", "Forbidden"}}, 403);
    }
    if (parts[4] == u"messages" && request.method == "GET" && request.body.isEmpty())
        return chatMessages(request, chat, *device);
    if (parts[4] == u"messages" && request.method == "POST")
        return postMessage(request, chat, *device);
    if (parts[4] == u"devices" && request.method == "GET" && request.body.isEmpty() &&
        request.url.query().isEmpty())
        return chatDevices(chat);
    return refuse(request, QStringLiteral("chats"));
}

FakeResponse FakeChatServer::chatList(qint64 user) const {
    QMutexLocker lock(&mutex_);
    QJsonArray list;
    for (auto it = chats_.constBegin(); it != chats_.constEnd(); ++it)
        if (it->members.contains(user))
            list.append(QJsonObject{{"id", it.key()}, {"title", it->title}, {"plain", it->plain}});
    return FakeResponse::json({{"chats", list}});
}

// Returns the existing encrypted two-member chat of the pair or creates one, so asking again gives
// the same id. Plain chats and larger groups are not reused. The search lock ends before addChat,
// which takes it again.
FakeResponse FakeChatServer::direct(const FakeRequest& request, qint64 user) {
    const std::optional<QJsonObject> body = request.jsonObject();
    if (!body || body->size() != 1 || !body->value("user_id").isDouble())
        return refuse(request, QStringLiteral("direct"));
    const qint64 other = body->value("user_id").toInteger();
    {
        QMutexLocker lock(&mutex_);
        for (auto it = chats_.constBegin(); it != chats_.constEnd(); ++it)
            if (!it->plain && it->members.size() == 2 && it->members.contains(user) &&
                it->members.contains(other))
                return FakeResponse::json({{"chat", QJsonObject{{"id", it.key()}}}});
    }
    const qint64 id = addChat({user, other}, QStringLiteral("Direct %1").arg(other));
    return FakeResponse::json({{"chat", QJsonObject{{"id", id}}}});
}

// Returns the newest messages, oldest of them first, as seen by one device. The limit must be the
// sole query item and at least 1.
FakeResponse FakeChatServer::chatMessages(const FakeRequest& request, qint64 chat, const QString& device) {
    bool numeric = false;
    const qsizetype limit =
        QUrlQuery(request.url).queryItemValue(QStringLiteral("limit")).toLongLong(&numeric);
    if (!numeric || limit < 1 || QUrlQuery(request.url).queryItems().size() != 1)
        return refuse(request, QStringLiteral("messages query"));
    QMutexLocker lock(&mutex_);
    const QList<Message>& stored = chats_[chat].messages;
    QJsonArray list;
    // With 5 stored messages and a limit of 2 the loop starts at index 3 and returns the last two.
    // A limit above the number stored would give a negative start, which is raised to 0.
    for (qsizetype i = std::max<qsizetype>(0, stored.size() - limit); i < stored.size(); ++i) {
        const Message& m = stored[i];
        QJsonObject row{{"id", m.id},
                        {"iv", m.iv},
                        {"ct", m.ct},
                        {"sender", m.sender},
                        {"edited", m.edited},
                        {"sender_device", m.senderDevice},
                        {"sender_pub", m.senderPub}};
        // A device receives only the key wrapped for itself. The field is absent when the message
        // has none for it, as in plain chats or for a device that joined later.
        if (m.keys.contains(device))
            row.insert("wrapped", m.keys.value(device));
        list.append(row);
    }
    return FakeResponse::json({{"messages", list}});
}

FakeResponse FakeChatServer::chatDevices(qint64 chat) const {
    QMutexLocker lock(&mutex_);
    QJsonArray list;
    for (const Device& device : devicesOf(chat)) {
        QJsonObject row{{"id", device.id}, {"pub", device.pub}};
        // A device that has not uploaded a prekey is still listed, but without the two prekey
        // fields.
        if (device.prekeyId > 0) {
            row.insert("prekey_id", device.prekeyId);
            row.insert("prekey_pub", device.prekeyPub);
        }
        list.append(row);
    }
    return FakeResponse::json({{"devices", list}});
}

// Checks a message against the chat's kind, stores it and announces it on the socket. Sender,
// device and public key come from the token's device and not from the body, and are copied, so
// later changes to the device leave old messages as they were.
FakeResponse FakeChatServer::postMessage(const FakeRequest& request, qint64 chat, const QString& device) {
    const std::optional<QJsonObject> body = request.jsonObject();
    if (!body)
        return refuse(request, QStringLiteral("message body"));
    Message message;
    {
        QMutexLocker lock(&mutex_);
        const Device& sender = devices_[device];
        message.sender = sender.user;
        message.senderDevice = sender.id;
        message.senderPub = sender.pub;
    }
    bool plain = false;
    {
        QMutexLocker lock(&mutex_);
        plain = chats_[chat].plain;
    }
    if (plain) {
        if (body->size() != 1 || !body->value("plain").isObject())
            return refuse(request, QStringLiteral("plain message"));
        // A plain message is stored in the same shape as an encrypted one: the marker "p" as iv
        // and the compact JSON in base64 as ct. The object {"a":1} becomes "eyJhIjoxfQ==". It has
        // no keys, so readers get no wrapped field.
        message.iv = QStringLiteral("p");
        message.ct = QString::fromLatin1(
            QJsonDocument(body->value("plain").toObject()).toJson(QJsonDocument::Compact).toBase64());
    } else {
        const QJsonObject keys = body->value("keys").toObject();
        if (body->size() != 3 || !body->value("iv").isString() || !body->value("ct").isString() ||
            !body->value("keys").isObject())
            return refuse(request, QStringLiteral("encrypted message"));
        message.iv = body->value("iv").toString();
        message.ct = body->value("ct").toString();
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
            message.keys.insert(it.key(), it.value().toString());
        QMutexLocker lock(&mutex_);
        // Each listed device of the chat needs a key, the sender's own included. One missing key
        // rejects the whole message before anything is stored; keys for other devices are kept
        // without complaint.
        for (const Device& member : devicesOf(chat))
            if (!message.keys.contains(member.id)) {
                // refuse takes the lock itself, so it has to be released here. The call is made
                // only to record the violation; its 400 is dropped and the client sees a 409,
                // which tells it that its device list is out of date.
                lock.unlock();
                refuse(request, QStringLiteral("no key for ") + member.id);
                return FakeResponse::json({{"error", "missing device"}}, 409);
            }
    }
    // The message is stored before the socket announces it, so a client that fetches at once finds
    // it. deliver and devices lock for themselves, so no lock may be held here.
    const qint64 id = deliver(chat, message);
    QStringList members;
    for (const Device& member : devices(chat))
        members.append(member.id);
    socket.messagePosted(chat, members, message.senderDevice);
    return FakeResponse::json({{"id", id}});
}

QByteArray FakeChatServer::file(const QString& id) const {
    QMutexLocker lock(&mutex_);
    return files_.value(id);
}

QStringList FakeChatServer::files() const {
    QMutexLocker lock(&mutex_);
    return files_.keys();
}

void FakeChatServer::addMedia(const QString& id, const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    media_.insert(id, bytes);
}

// Stores the raw body and returns an id numbered from the files held so far, starting with
// "file-1-abcdef". Bodies under 16 bytes are a violation, checked before the token.
FakeResponse FakeChatServer::upload(const FakeRequest& request) {
    if (request.method != "POST" || request.body.size() < 16)
        return refuse(request, QStringLiteral("upload"));
    if (!bearer(request))
        return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
    QMutexLocker lock(&mutex_);
    const QString id = QStringLiteral("file-%1-abcdef").arg(files_.size() + 1);
    files_.insert(id, request.body);
    return FakeResponse::json({{"file_id", id}});
}

FakeResponse FakeChatServer::download(const FakeRequest& request) {
    if (request.method != "GET" || !request.body.isEmpty())
        return refuse(request, QStringLiteral("download"));
    if (!bearer(request))
        return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
    QMutexLocker lock(&mutex_);
    // The id is everything after the prefix, so a path with further slashes is looked up as a
    // whole and ends in a 404.
    const auto found = files_.constFind(request.path().mid(QStringLiteral("/api/files/").size()));
    if (found == files_.constEnd())
        return FakeResponse::json({{"detail", "Not found"}}, 404);
    FakeResponse response = FakeResponse::text(*found);
    response.headers = {{"Content-Type", "application/octet-stream"}};
    return response;
}

FakeResponse FakeChatServer::socialMedia(const FakeRequest& request) {
    if (request.method != "GET" || !request.body.isEmpty())
        return refuse(request, QStringLiteral("media"));
    // Public: a token may come along but is not needed; a wrong one is still refused.
    if (!request.header("Authorization").isEmpty() && !bearer(request))
        return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
    QMutexLocker lock(&mutex_);
    const auto found = media_.constFind(request.path().mid(QStringLiteral("/api/social/media/").size()));
    if (found == media_.constEnd())
        return FakeResponse::json({{"detail", "Not found"}}, 404);
    return FakeResponse::text(*found);
}

// Stores the box and raises the flag together, so me and the backup path agree.
void FakeChatServer::setBackup(const QByteArray& box) {
    QMutexLocker lock(&mutex_);
    backup_ = box;
    hasBackup_ = true;
}

FakeResponse FakeChatServer::backup(const FakeRequest& request) {
    if (request.method != "GET" || !request.body.isEmpty())
        return refuse(request, QStringLiteral("backup"));
    if (!bearer(request))
        return FakeResponse::json({{"detail", "Unauthorized"}}, 401);
    QMutexLocker lock(&mutex_);
    // This tests whether a box was set, not whether it has content: an empty box is served as an
    // empty body, and only an unset one gives 404.
    if (!backup_)
        return FakeResponse::json({{"detail", "Not found"}}, 404);
    FakeResponse response = FakeResponse::text(*backup_);
    response.headers = {{"Content-Type", "application/octet-stream"}};
    return response;
}
