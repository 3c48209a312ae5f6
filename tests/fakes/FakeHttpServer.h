#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;

// One scripted reply of the fake server.
struct FakeResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added unless given here
    QByteArray body;
    std::chrono::milliseconds headerDelay{0}; // pause before the status line
    qsizetype chunkSize = 0;                  // above 0: the body goes out in chunks of this size,
    std::chrono::milliseconds chunkDelay{0};  // with this pause before each one (a slow body)
    qsizetype truncateAfter = -1; // 0 or more: announces the whole length, sends this much, closes
    bool silent = false;          // takes the request and never answers
    bool unannounced = false;     // no Content-Length: the body ends where the connection closes

    static FakeResponse text(const QByteArray& body, int status = 200);
    static FakeResponse json(const QJsonObject& object, int status = 200);
    static FakeResponse redirect(const QByteArray& location, int status = 302);
    // This reply with one Set-Cookie header per value added.
    FakeResponse settingCookies(const QList<QByteArray>& values) const;
};

// A request as the fake server received it.
struct FakeRequest {
    QByteArray method; // "GET", "POST", ...
    QUrl url;          // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QString path() const { return url.path(); }
    QByteArray header(const QByteArray& name) const; // first value, name compared without case
    std::optional<QJsonObject> jsonObject() const;   // the body, when it is one JSON object
};

// An HTTP server on 127.0.0.1 with a port of the system's choice, running on a thread of its own, so
// that tests may block on the transport while it answers. Routes match the path without the query,
// exactly or by a prefix; an unknown path gets 404. Handlers run on the server's thread. Every reply closes
// its connection.
class FakeHttpServer {
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    quint16 port() const { return port_; }
    QString origin() const; // "http://127.0.0.1:PORT"
    QUrl url(const QString& pathAndQuery) const;

    void route(const QString& path, FakeResponse response);
    void route(const QString& path, Handler handler);
    // Answers every path that starts with `prefix` and has no route of its own; the longest prefix wins.
    void routePrefix(const QString& prefix, Handler handler);
    // The route keeps its headers and body but answers with this status.
    void overrideStatus(const QString& path, int status);

    // The gate: replies to requests on `path` (without the query) are made when the request arrives but
    // sent only when the test releases them, so a test sees its caller while the reply is on its way.
    // Other paths are answered meanwhile.
    void hold(const QString& path);
    // Sends the replies held on `path` and lets later ones through.
    void release(const QString& path);
    // Requests on `path` whose replies are held.
    qsizetype held(const QString& path) const;

    QList<FakeRequest> requests() const;
    QList<FakeRequest> requests(const QString& path) const;
    void clearLog();

    // Told of each request as it arrives, on the server's thread, with the reply made for it (a held one
    // included, a web-socket handshake as 101 or its refusal) and whether a route made it rather than the
    // server's own "no route". None by default.
    using Observer = std::function<void(const FakeRequest&, const FakeResponse&, bool routed)>;
    void observe(Observer observer);

    // Web sockets. An opening handshake is accepted, or refused with an HTTP status and then closed at
    // once or kept open.
    struct Opening {
        int refuse = 0;
        bool closeAtOnce = false;
    };
    // Handshakes on `path` go to `open`, which decides; `accepted` gets each accepted connection, which
    // the server owns. Both run on the server's thread. Without `open` the path is no socket route.
    void routeSocket(const QString& path, std::function<Opening(const FakeRequest&)> open,
                     std::function<void(QWebSocket*)> accepted);
    // Runs `work` on the server's thread (where the connections live) and returns once it ran.
    void onServerThread(const std::function<void()>& work);

private:
    class Server;
    FakeResponse answer(const FakeRequest& request);
    // True when the reply was kept for release(); on the server's thread.
    bool keep(const FakeRequest& request, QTcpSocket* socket, const FakeResponse& response);

    QThread thread_;
    QObject* anchor_;
    Server* server_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    std::map<QString, Handler> routes_;
    std::map<QString, Handler> prefixRoutes_;
    std::map<QString, int> statusOverrides_;
    struct Held {
        QPointer<QTcpSocket> socket;
        FakeResponse response;
    };
    std::map<QString, QList<Held>> held_; // a key exists while its path is held
    QList<FakeRequest> log_;
    Observer observer_;
    struct SocketRoute {
        std::function<Opening(const FakeRequest&)> open;
        std::function<void(QWebSocket*)> accepted;
    };
    std::map<QString, SocketRoute> socketRoutes_;
    // Whether to hand on each upgraded connection, in the order of the handshakes; server's thread.
    QList<std::function<void(QWebSocket*)>> upgrades_;
    // True when the request was a web-socket handshake, which it answered; `handled` tells Qt whether to
    // upgrade the connection. On the server's thread.
    bool upgrade(const FakeRequest& request, QTcpSocket* socket, bool& handled);
    void upgraded(std::unique_ptr<QWebSocket> connection);
};
