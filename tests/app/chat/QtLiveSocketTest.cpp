#include "QtLiveSocket.h"

#include "ChatOutcome.h"
#include "FakeChatServer.h"

#include <QTest>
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

// The chat server's socket, with a token it accepts.
struct SocketServer {
    SocketServer() { chat.grant(u"t"_s, u"device-t"_s, 501); }
    QUrl url() const {
        QUrl address(chat.origin() + FakeChatSocket::path + u"?token=t"_s);
        address.setScheme(u"ws"_s);
        return address;
    }
    FakeChatServer chat;
};

TEST(QtLiveSocket, FramesInOrderAndBothWaysOfClosing) {
    SocketServer server;
    FakeChatSocket& peer = server.chat.socket;
    std::shared_ptr<LiveSocket> socket = QtLiveSocket::make();
    ASSERT_TRUE(QCoro::waitFor(socket->open(server.url())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.open() == 1; }, 5000));
    EXPECT_TRUE(socket->sendText(u"idle"_s));
    peer.push("{\"a\":1}");
    peer.push("{\"b\":2}", true);
    const QByteArray largest(LiveSocket::frameLimit + 1, 'x');
    peer.push(largest, true);
    EXPECT_EQ(QCoro::waitFor(socket->receive()), std::optional<QByteArray>("{\"a\":1}"));
    EXPECT_EQ(QCoro::waitFor(socket->receive()), std::optional<QByteArray>("{\"b\":2}"));
    // One byte over the limit still arrives whole, so the client refuses it with its own code.
    EXPECT_EQ(QCoro::waitFor(socket->receive())->size(), largest.size());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return peer.received(u"device-t"_s) == QStringList{u"idle"_s}; }, 5000));

    peer.close(4401);
    EXPECT_EQ(QCoro::waitFor(socket->receive()), std::nullopt);
    EXPECT_EQ(socket->closeCode(), 4401);
    EXPECT_EQ(socket->handshakeStatus(), 0);

    // The client's own close reaches the server with its code, also when the last owner lets go at once.
    std::shared_ptr<LiveSocket> second = QtLiveSocket::make();
    ASSERT_TRUE(QCoro::waitFor(second->open(server.url())));
    second->close(1001);
    second.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.closedWith().contains(1001); }, 5000));
    drain();
}

TEST(QtLiveSocket, ARefusedHandshakeTellsItsStatus) {
    SocketServer server;
    for (const bool closeAtOnce : {true, false}) {
        server.chat.socket.refuse(closeAtOnce);
        std::shared_ptr<LiveSocket> socket = QtLiveSocket::make();
        EXPECT_FALSE(QCoro::waitFor(socket->open(server.url()))) << closeAtOnce;
        EXPECT_EQ(socket->handshakeStatus(), 401) << closeAtOnce;
        EXPECT_EQ(QCoro::waitFor(socket->receive()), std::nullopt);
        socket.reset();
        drain();
    }
    // A token the server does not know is refused the same way.
    std::shared_ptr<LiveSocket> socket = QtLiveSocket::make();
    QUrl unknown = server.url();
    unknown.setQuery(u"token=other"_s);
    EXPECT_FALSE(QCoro::waitFor(socket->open(unknown)));
    EXPECT_EQ(socket->handshakeStatus(), 401);
    EXPECT_EQ(server.chat.socket.opened(), 0);
    socket.reset();
    drain();
}

} // namespace
