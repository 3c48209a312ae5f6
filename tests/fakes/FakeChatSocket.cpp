/*
 * Lets a websocket opening pass in two steps: opening() checks the request and queues the device
 * its token names, then accepted() takes that device off the queue and ties it to the new socket.
 * From there push(), close() and open() work on the connection list through onServerThread(),
 * while frames, close codes, refusals and violations sit behind the mutex so the test's thread can
 * read them. The connection list is not under the mutex, so it must be touched on the server's
 * thread alone.
 */
#include "FakeChatSocket.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrlQuery>
#include <QWebSocket>

FakeChatSocket::FakeChatSocket(FakeHttpServer& http, TokenDevice device)
    : http_(http)
    , device_(std::move(device)) {
    http_.routeSocket(
        path, [this](const FakeRequest& request) { return opening(request); },
        [this](QWebSocket* socket) { accepted(socket); });
}

// The route goes first, so no new opening can reach this object while its sockets are torn down.
// Each socket's handlers are disconnected before the abort because they capture this and would
// otherwise record one more close code.
FakeChatSocket::~FakeChatSocket() {
    http_.routeSocket(path, nullptr, nullptr);
    http_.onServerThread([this] {
        for (const Connection& connection : std::as_const(connections_))
            if (connection.socket) {
                connection.socket->disconnect();
                connection.socket->abort();
            }
    });
}

FakeHttpServer::Opening FakeChatSocket::opening(const FakeRequest& request) {
    {
        QMutexLocker lock(&mutex_);
        // Scripted refusals win over every other check, so a refused opening is neither recorded
        // as a violation nor looked up by its token.
        if (!refusals_.isEmpty())
            return {401, refusals_.takeFirst()};
    }
    const QUrlQuery query(request.url);
    // No query item at all breaks the rule just as two do. A single item with another name passes
    // here and is then looked up as an empty token.
    if (request.method != "GET" || query.queryItems().size() != 1 || !request.header("Cookie").isEmpty() ||
        !request.header("Authorization").isEmpty()) {
        QMutexLocker lock(&mutex_);
        violations_.append(QString::fromLatin1(request.method) + u' ' + request.path() +
                           QStringLiteral(": opening"));
        return {401, true};
    }
    // The mutex is not held during this call, so the callback is free to take a lock of its own.
    const std::optional<QString> device = device_(query.queryItemValue(QStringLiteral("token")));
    if (!device)
        return {401, true};
    QMutexLocker lock(&mutex_);
    // Devices are matched to sockets by order alone: the first opening let through belongs to the
    // first socket that arrives.
    pending_.append(*device);
    return {};
}

void FakeChatSocket::accepted(QWebSocket* socket) {
    QString device;
    {
        QMutexLocker lock(&mutex_);
        device = pending_.isEmpty() ? QString() : pending_.takeFirst();
        ++opened_;
    }
    connections_.append({socket, device});
    // The device is captured by value, since its queue entry is already gone. With the socket as
    // context, the handler ends with the socket.
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, device](const QString& text) {
        QMutexLocker lock(&mutex_);
        received_.append({device, text});
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
        QMutexLocker lock(&mutex_);
        closedWith_.append(socket->closeCode());
    });
}

void FakeChatSocket::refuse(bool closeAtOnce, int count) {
    QMutexLocker lock(&mutex_);
    for (int i = 0; i < count; ++i)
        refusals_.append(closeAtOnce);
}

void FakeChatSocket::push(const QByteArray& frame, bool binary, const QString& device) {
    http_.onServerThread([&] {
        for (const Connection& connection : std::as_const(connections_)) {
            // Ended connections stay in the list, so a null pointer or a socket no longer valid is
            // passed over here.
            if (!connection.socket || !connection.socket->isValid() ||
                (!device.isEmpty() && connection.device != device))
                continue;
            if (binary)
                connection.socket->sendBinaryMessage(frame);
            else
                connection.socket->sendTextMessage(QString::fromUtf8(frame));
        }
    });
}

void FakeChatSocket::pushEvent(const QJsonObject& event, const QString& device) {
    push(QJsonDocument(event).toJson(QJsonDocument::Compact), false, device);
}

void FakeChatSocket::pushCall(qint64 chat, const QString& kind, bool video, bool re, const QString& device) {
    pushEvent({{"type", "call"},
               {"chat_id", chat},
               {"data", QJsonObject{{"kind", kind}, {"video", video}, {"re", re}}}},
              device);
}

// A device listed twice is told twice, and one with several connections gets the event on each.
void FakeChatSocket::messagePosted(qint64 chat, const QStringList& devices, const QString& senderDevice) {
    for (const QString& device : devices)
        if (device != senderDevice)
            pushEvent({{"type", "message"}, {"chat_id", chat}}, device);
}

void FakeChatSocket::close(int code) {
    http_.onServerThread([&] {
        for (const Connection& connection : std::as_const(connections_))
            if (connection.socket && connection.socket->isValid())
                connection.socket->close(QWebSocketProtocol::CloseCode(code));
    });
}

int FakeChatSocket::open() const {
    int count = 0;
    http_.onServerThread([&] {
        for (const Connection& connection : std::as_const(connections_))
            count += connection.socket && connection.socket->isValid();
    });
    return count;
}

int FakeChatSocket::opened() const {
    QMutexLocker lock(&mutex_);
    return opened_;
}

QStringList FakeChatSocket::received(const QString& device) const {
    QMutexLocker lock(&mutex_);
    QStringList frames;
    for (const auto& [from, frame] : received_)
        if (device.isEmpty() || from == device)
            frames.append(frame);
    return frames;
}

QList<int> FakeChatSocket::closedWith() const {
    QMutexLocker lock(&mutex_);
    return closedWith_;
}

QStringList FakeChatSocket::violations() const {
    QMutexLocker lock(&mutex_);
    return violations_;
}
