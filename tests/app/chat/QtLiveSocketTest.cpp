#include "QtLiveSocket.h"

#include "ChatOutcome.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(QtLiveSocket, ReadsTheStatusOfARefusedHandshakeFromTheErrorText) {
    const std::pair<QString, int> cases[] = {
        {u"Unhandled http status code: 401 (Unauthorized)."_s, 401},
        {u"Unhandled http status code: 503"_s, 503},
        {u"Connection refused"_s, 0},
        {u""_s, 0},
    };
    for (const auto& [text, status] : cases)
        EXPECT_EQ(QtLiveSocket::statusFromError(text), status) << text.toStdString();
}

// Lets sockets that were closing go, so nothing is left when the test ends.
void drain() {
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A web-socket server on loopback that hands every connection to the test.
struct SocketServer {
    SocketServer() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* peer = server.nextPendingConnection();
            QObject::connect(peer, &QWebSocket::textMessageReceived,
                             [this](const QString& text) { received.append(text); });
            QObject::connect(peer, &QWebSocket::disconnected,
                             [this, peer] { closedWith = peer->closeCode(); });
            peers.append(peer);
        });
    }
    ~SocketServer() { qDeleteAll(peers); }
    QUrl url() const { return QUrl(u"ws://127.0.0.1:%1/api/ws?token=t"_s.arg(server.serverPort())); }

    QWebSocketServer server{u"test"_s, QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> peers;
    QStringList received;
    int closedWith = 0;
};

TEST(QtLiveSocket, FramesInOrderAndBothWaysOfClosing) {
    SocketServer server;
    std::shared_ptr<LiveSocket> socket = QtLiveSocket::make();
    ASSERT_TRUE(QCoro::waitFor(socket->open(server.url())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.peers.size() == 1; }, 5000));
    EXPECT_TRUE(socket->sendText(u"idle"_s));
    QWebSocket& peer = *server.peers.first();
    peer.sendTextMessage(u"{\"a\":1}"_s);
    peer.sendBinaryMessage("{\"b\":2}");
    const QByteArray largest(LiveSocket::frameLimit + 1, 'x');
    peer.sendBinaryMessage(largest);
    EXPECT_EQ(QCoro::waitFor(socket->receive()), std::optional<QByteArray>("{\"a\":1}"));
    EXPECT_EQ(QCoro::waitFor(socket->receive()), std::optional<QByteArray>("{\"b\":2}"));
    // One byte over the limit still arrives whole, so the client refuses it with its own code.
    EXPECT_EQ(QCoro::waitFor(socket->receive())->size(), largest.size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.received == QStringList{u"idle"_s}; }, 5000));

    peer.close(QWebSocketProtocol::CloseCode(4401));
    EXPECT_EQ(QCoro::waitFor(socket->receive()), std::nullopt);
    EXPECT_EQ(socket->closeCode(), 4401);
    EXPECT_EQ(socket->handshakeStatus(), 0);

    // The client's own close reaches the server with its code, also when the last owner lets go at once.
    std::shared_ptr<LiveSocket> second = QtLiveSocket::make();
    ASSERT_TRUE(QCoro::waitFor(second->open(server.url())));
    second->close(1001);
    second.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedWith == 1001; }, 5000));
    drain();
}

// A server that answers every opening with 401, then closes at once or keeps the connection.
struct RefusingServer {
    explicit RefusingServer(bool closeAtOnce) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, [this, closeAtOnce] {
            QTcpSocket* peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [peer, closeAtOnce] {
                if (!peer->readAll().contains("\r\n\r\n"))
                    return;
                peer->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
                if (closeAtOnce)
                    peer->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(u"ws://127.0.0.1:%1/api/ws?token=t"_s.arg(server.serverPort())); }
    QTcpServer server;
};

TEST(QtLiveSocket, ARefusedHandshakeTellsItsStatus) {
    for (const bool closeAtOnce : {true, false}) {
        RefusingServer refusing(closeAtOnce);
        std::shared_ptr<LiveSocket> socket = QtLiveSocket::make();
        EXPECT_FALSE(QCoro::waitFor(socket->open(refusing.url()))) << closeAtOnce;
        EXPECT_EQ(socket->handshakeStatus(), 401) << closeAtOnce;
        EXPECT_EQ(QCoro::waitFor(socket->receive()), std::nullopt);
        socket.reset();
        drain();
    }
}

} // namespace
