#pragma once

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWebSocket;

// The chat server's live connections, on "/api/ws" of its origin. An opening whose only query item
// "token" is a bearer token the server accepts connects that token's device; any other is refused with
// 401 and closed at once, and one that breaks the rules is also recorded. The test pushes frames and events,
// closes connections with a code, refuses the next openings, and reads the text frames the clients sent and
// the codes they closed with. Calls return once the server's thread carried them out.
class FakeChatSocket {
public:
    static inline const QString path = QStringLiteral("/api/ws");
    // The device of a bearer token, or nothing.
    using TokenDevice = std::function<std::optional<QString>(const QString& token)>;

    FakeChatSocket(FakeHttpServer& http, TokenDevice device);
    ~FakeChatSocket();
    FakeChatSocket(const FakeChatSocket&) = delete;
    FakeChatSocket& operator=(const FakeChatSocket&) = delete;

    // The next `count` openings get 401 whatever their token; the connection is closed at once or kept.
    void refuse(bool closeAtOnce, int count = 1);
    // Sends `frame` to every open connection, or to those of `device`.
    void push(const QByteArray& frame, bool binary = false, const QString& device = {});
    void pushEvent(const QJsonObject& event, const QString& device = {});
    // An incoming call in `chat`, as the server announces it.
    void pushCall(qint64 chat, const QString& kind = QStringLiteral("offer"), bool video = false,
                  bool re = false, const QString& device = {});
    // Tells `devices` but the sender's that a message arrived in `chat`.
    void messagePosted(qint64 chat, const QStringList& devices, const QString& senderDevice);
    // The server closes every open connection with `code`.
    void close(int code);

    // Connections open now, and accepted so far.
    int open() const;
    int opened() const;
    // Text frames the clients sent, in order; of one device when given.
    QStringList received(const QString& device = {}) const;
    // The close codes of connections the clients closed, in order.
    QList<int> closedWith() const;
    // Openings that broke the rules: another method, more query items than the token, a cookie or an
    // authorization header.
    QStringList violations() const;

private:
    struct Connection {
        QPointer<QWebSocket> socket;
        QString device;
    };
    FakeHttpServer::Opening opening(const FakeRequest& request);
    void accepted(QWebSocket* socket);

    FakeHttpServer& http_;
    TokenDevice device_;
    mutable QMutex mutex_;
    QList<bool> refusals_;          // close at once, per refused opening to come
    QStringList pending_;           // devices of accepted openings, until their connections come
    QList<Connection> connections_; // on the server's thread
    int opened_ = 0;
    QList<QPair<QString, QString>> received_; // device, frame
    QList<int> closedWith_;
    QStringList violations_;
};
