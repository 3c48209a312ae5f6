/*
 * Runs a small HTTP and web-socket server on its own thread and answers from tables the test
 * fills. A plain request goes through answer(), which logs it and makes the reply, then through
 * keep(), which may park it until release(), and last through writeReply(), which sends head and
 * body with their delays. A handshake leaves this path at upgrade(), and its connection comes back
 * later through upgraded(). The mutex guards the tables and the log, shared with the test's
 * thread; sockets and `upgrades_` are touched on the server's thread alone.
 */
#include "FakeHttpServer.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <memory>

namespace {

// Shared by the delayed steps of one reply, which outlive the call that started them. The pointer
// turns null when the socket is destroyed, and the response is this reply's own copy, so cutting
// its body leaves the route as it was.
struct ReplyState {
    QPointer<QTcpSocket> socket;
    FakeResponse response;
    qsizetype sent = 0;
};

// The socket is the timer's context, so a step still waiting when the socket is destroyed is
// dropped. Without a delay the step runs before this returns.
void afterDelay(QTcpSocket* socket, std::chrono::milliseconds delay, std::function<void()> step) {
    if (delay.count() == 0)
        step();
    else
        QTimer::singleShot(delay, socket, std::move(step));
}

// Sends one piece and calls itself until the body is used up, then closes. A body of 10 bytes with
// chunkSize 4 goes out as 4, 4 and 2 bytes; `sent` then stands at 12, which ends it. An empty body
// closes at once.
void writeBody(const std::shared_ptr<ReplyState>& state) {
    if (!state->socket)
        return;
    const FakeResponse& r = state->response;
    if (state->sent >= r.body.size()) {
        state->socket->disconnectFromHost();
        return;
    }
    const qsizetype size = r.chunkSize > 0 ? r.chunkSize : r.body.size();
    afterDelay(state->socket, r.chunkSize > 0 ? r.chunkDelay : std::chrono::milliseconds(0), [state, size] {
        if (!state->socket)
            return;
        state->socket->write(state->response.body.mid(state->sent, size));
        state->sent += size;
        writeBody(state);
    });
}

// A silent reply returns here without closing, so the client is left waiting on an open
// connection.
void writeHead(const std::shared_ptr<ReplyState>& state) {
    FakeResponse& r = state->response;
    if (!state->socket || r.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Fake\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : r.headers) {
        // A length given by the test replaces the computed one, so a reply can announce a length
        // that differs from its body.
        hasLength |= name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    // Must come before the truncation below: with a body of 100 bytes and truncateAfter 10, the
    // head says 100 and 10 bytes follow.
    if (!hasLength && !r.unannounced)
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    state->socket->write(head);
    if (r.truncateAfter >= 0)
        r.body.truncate(r.truncateAfter);
    writeBody(state);
}

void writeReply(QTcpSocket* socket, FakeResponse response) {
    auto state = std::make_shared<ReplyState>(ReplyState{socket, std::move(response)});
    afterDelay(socket, state->response.headerDelay, [state] { writeHead(state); });
}

} // namespace

FakeResponse FakeResponse::text(const QByteArray& body, int status) {
    FakeResponse r;
    r.status = status;
    r.body = body;
    r.headers = {{"Content-Type", "text/plain"}};
    return r;
}

FakeResponse FakeResponse::json(const QJsonObject& object, int status) {
    FakeResponse r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    r.headers = {{"Content-Type", "application/json"}};
    return r;
}

FakeResponse FakeResponse::redirect(const QByteArray& location, int status) {
    FakeResponse r;
    r.status = status;
    r.headers = {{"Location", location}};
    return r;
}

// Appends separate entries, since several cookies need several headers of the same name; the reply
// it is called on stays unchanged.
FakeResponse FakeResponse::settingCookies(const QList<QByteArray>& values) const {
    FakeResponse r = *this;
    for (const QByteArray& value : values)
        r.headers.append({"Set-Cookie", value});
    return r;
}

// A missing header and one with an empty value both give an empty result.
QByteArray FakeRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::optional<QJsonObject> FakeRequest::jsonObject() const {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Connects Qt's server to its owner: requests go to upgrade(), answer() and keep(), finished web
// sockets to upgraded().
class FakeHttpServer::Server : public QAbstractHttpServer {
public:
    explicit Server(FakeHttpServer* owner)
        : owner_(owner) {
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (hasPendingWebSocketConnections())
                owner_->upgraded(nextPendingWebSocketConnection());
        });
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        FakeRequest received;
        // The enum's key is in mixed case, such as "Get", hence the upper-casing; a value without
        // a key gives null.
        const char* method =
            QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
        received.method = QByteArray(method ? method : "UNKNOWN").toUpper();
        received.url = request.url();
        received.headers = request.headers();
        received.body = request.body();
        bool handled = false;
        // Handshakes are sorted out first, so they never reach the HTTP routes or the gate.
        if (owner_->upgrade(received, socket, handled))
            return handled;
        FakeResponse response = owner_->answer(received);
        // keep() copies the response, so it is still whole here when the path is not held.
        if (!owner_->keep(received, socket, response))
            writeReply(socket, std::move(response));
        return true;
    }

    // Empty because replies, the 404 for an unknown path included, are written from
    // handleRequest().
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    FakeHttpServer* owner_;
};

// The server is created on its thread so that it and its sockets belong there. The blocking call
// makes sure `port_` is set before the constructor returns, so it can be read without the lock.
FakeHttpServer::FakeHttpServer()
    : anchor_(new QObject) {
    anchor_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("FakeHttpServer"));
    thread_.start();
    QMetaObject::invokeMethod(
        anchor_,
        [this] {
            server_ = new Server(this);
            port_ = server_->listen(QHostAddress::LocalHost, 0);
        },
        Qt::BlockingQueuedConnection);
}

// The objects are deleted on their own thread while its event loop still runs; then the loop is
// ended and joined. Destroying this from the server's thread would deadlock on the blocking call.
FakeHttpServer::~FakeHttpServer() {
    QMetaObject::invokeMethod(
        anchor_,
        [this] {
            delete server_;
            delete anchor_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString FakeHttpServer::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QUrl FakeHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(origin() + pathAndQuery);
}

// The handler keeps a copy and returns a fresh one for each request.
void FakeHttpServer::route(const QString& path, FakeResponse response) {
    route(path, [response](const FakeRequest&) { return response; });
}

void FakeHttpServer::route(const QString& path, Handler handler) {
    QMutexLocker lock(&mutex_);
    routes_[path] = std::move(handler);
}

void FakeHttpServer::routePrefix(const QString& prefix, Handler handler) {
    QMutexLocker lock(&mutex_);
    prefixRoutes_[prefix] = std::move(handler);
}

// Kept apart from the routes, so replacing a route leaves the status in force, and a path without
// a route gets it in place of 404.
void FakeHttpServer::overrideStatus(const QString& path, int status) {
    QMutexLocker lock(&mutex_);
    statusOverrides_[path] = status;
}

// Holding a path twice keeps the replies already gathered.
void FakeHttpServer::hold(const QString& path) {
    QMutexLocker lock(&mutex_);
    held_.try_emplace(path);
}

// Call it from another thread than the server's: the blocking call would deadlock there, so a
// handler must not use it.
void FakeHttpServer::release(const QString& path) {
    // Written on the server's thread, where the sockets live.
    QMetaObject::invokeMethod(
        anchor_,
        [this, path] {
            QList<Held> replies;
            {
                // Taking the replies and opening the gate are one step under the lock, so a reply
                // is either in this batch or sent directly. Writing happens after the lock is
                // dropped.
                QMutexLocker lock(&mutex_);
                if (const auto it = held_.find(path); it != held_.end()) {
                    replies = std::move(it->second);
                    held_.erase(it);
                }
            }
            for (Held& reply : replies)
                if (reply.socket)
                    writeReply(reply.socket, std::move(reply.response));
        },
        Qt::BlockingQueuedConnection);
}

// Gives 0 both for a path that is not held and for a held one with nothing waiting.
qsizetype FakeHttpServer::held(const QString& path) const {
    QMutexLocker lock(&mutex_);
    const auto it = held_.find(path);
    return it == held_.end() ? 0 : it->second.size();
}

bool FakeHttpServer::keep(const FakeRequest& request, QTcpSocket* socket, const FakeResponse& response) {
    QMutexLocker lock(&mutex_);
    const auto it = held_.find(request.path());
    if (it == held_.end())
        return false;
    it->second.append(Held{socket, response});
    return true;
}

QList<FakeRequest> FakeHttpServer::requests() const {
    QMutexLocker lock(&mutex_);
    return log_;
}

// Filters a copy of the log, so the lock is not held meanwhile.
QList<FakeRequest> FakeHttpServer::requests(const QString& path) const {
    QList<FakeRequest> matching;
    for (const FakeRequest& r : requests()) {
        if (r.path() == path)
            matching.append(r);
    }
    return matching;
}

void FakeHttpServer::clearLog() {
    QMutexLocker lock(&mutex_);
    log_.clear();
}

void FakeHttpServer::observe(Observer observer) {
    QMutexLocker lock(&mutex_);
    observer_ = std::move(observer);
}

// Copies handler, status and observer under the lock and calls them after it, so a handler may
// itself add routes or read the log; the mutex is not recursive.
FakeResponse FakeHttpServer::answer(const FakeRequest& request) {
    Handler handler;
    Observer observer;
    std::optional<int> status;
    {
        QMutexLocker lock(&mutex_);
        log_.append(request);
        // An exact route wins. Otherwise the prefixes are tried backwards, so "/api/v1/" is met
        // before "/api/".
        if (const auto it = routes_.find(request.path()); it != routes_.end()) {
            handler = it->second;
        } else {
            // Keys sort so that a longer prefix comes after the shorter ones it extends.
            for (auto it = prefixRoutes_.rbegin(); it != prefixRoutes_.rend(); ++it)
                if (request.path().startsWith(it->first)) {
                    handler = it->second;
                    break;
                }
        }
        if (const auto it = statusOverrides_.find(request.path()); it != statusOverrides_.end())
            status = it->second;
        observer = observer_;
    }
    FakeResponse response = handler ? handler(request) : FakeResponse::text("no route", 404);
    if (status)
        response.status = *status;
    // Comes after the override, so the observer sees the status that will be sent.
    if (observer)
        observer(request, response, bool(handler));
    return response;
}

void FakeHttpServer::routeSocket(const QString& path, std::function<Opening(const FakeRequest&)> open,
                                 std::function<void(QWebSocket*)> accepted) {
    QMutexLocker lock(&mutex_);
    if (open)
        socketRoutes_[path] = SocketRoute{std::move(open), std::move(accepted)};
    else
        socketRoutes_.erase(path);
}

// A blocking call to the current thread would deadlock, so work asked for by a handler runs
// directly.
void FakeHttpServer::onServerThread(const std::function<void()>& work) {
    if (QThread::currentThread() == &thread_)
        work();
    else
        QMetaObject::invokeMethod(anchor_, work, Qt::BlockingQueuedConnection);
}

// False means an ordinary request, not yet logged, which answer() then takes over.
bool FakeHttpServer::upgrade(const FakeRequest& request, QTcpSocket* socket, bool& handled) {
    if (request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        return false;
    SocketRoute route;
    Observer observer;
    {
        QMutexLocker lock(&mutex_);
        log_.append(request);
        if (const auto it = socketRoutes_.find(request.path()); it != socketRoutes_.end())
            route = it->second;
        observer = observer_;
    }
    // A path without a socket route is refused with 404 and closed at once.
    const Opening opening = route.open ? route.open(request) : Opening{404, true};
    if (observer) {
        FakeResponse reply;
        reply.status = opening.refuse > 0 ? opening.refuse : 101;
        observer(request, reply, bool(route.open));
    }
    if (opening.refuse > 0) {
        socket->write("HTTP/1.1 " + QByteArray::number(opening.refuse) +
                      " Refused\r\nContent-Length: 0\r\n\r\n");
        // Qt closes a handshake left unhandled and upgrades a handled one, whose connection is then only
        // kept open, never used.
        handled = !opening.closeAtOnce;
        // A kept-open refusal also arrives in upgraded(), so it needs an empty entry; otherwise
        // the next accepted connection's callback would be spent on it.
        if (handled)
            upgrades_.append(nullptr);
        return true;
    }
    upgrades_.append(route.accepted);
    handled = true;
    return true;
}

// Takes over the connection: the server becomes its parent and it deletes itself after
// disconnecting, so a test's pointer to it must not be used beyond that. The oldest entry of
// `upgrades_` belongs to it, as both follow the order of the handshakes.
void FakeHttpServer::upgraded(std::unique_ptr<QWebSocket> connection) {
    QWebSocket* socket = connection.release();
    socket->setParent(server_);
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    const std::function<void(QWebSocket*)> accepted = upgrades_.isEmpty() ? nullptr : upgrades_.takeFirst();
    if (accepted)
        accepted(socket);
}
