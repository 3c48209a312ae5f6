#include "SocksRelay.h"

#include "StreamSockets.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace StreamSockets;

namespace {

// Reads what arrives within `waitMs`, up to `limit` bytes; stops early at the end of the stream.
QByteArray readSome(int fd, size_t limit, int waitMs = 2000) {
    QByteArray data;
    while (size_t(data.size()) < limit) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, limit - size_t(data.size())), 0);
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

// True when the peer closed the stream (nothing more will come).
bool endOfStream(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
        return false;
    char c;
    return ::recv(fd, &c, 1, 0) <= 0;
}

void sendBytes(int fd, const QByteArray& bytes) {
    ASSERT_TRUE(writeAll(fd, bytes.constData(), size_t(bytes.size()), -1));
}

const QByteArray greeting = QByteArray::fromHex("050100");
const QByteArray methodReply = QByteArray::fromHex("0500");
const QByteArray connectReply = QByteArray::fromHex("05000001000000000000");
// CONNECT to the name "portal.test" port 443.
const QByteArray connectByName =
    QByteArray::fromHex("05010003") + char(11) + "portal.test" + QByteArray::fromHex("01bb");

class SocksRelayTest : public ::testing::Test {
protected:
    SocksRelayTest() {
        upstream = listenLoopback(0);
        relay = std::make_unique<SocksRelay>(0, localPort(upstream));
        EXPECT_TRUE(relay->listen());
    }
    ~SocksRelayTest() override {
        relay.reset();
        ::close(upstream);
    }

    int connectClient() { return connectLoopback(relay->port()); }
    int acceptUpstream() { return acceptStream(upstream, -1); }

    int upstream = -1;
    std::unique_ptr<SocksRelay> relay;
};

} // namespace

TEST_F(SocksRelayTest, ConnectIsJoinedWhateverTheDestinationAndHowTheBytesArrive) {
    // The request in one piece after the greeting, together with the greeting, and split byte by byte.
    const QList<QList<QByteArray>> deliveries = {
        {greeting, connectByName},
        {greeting + connectByName},
        {greeting.left(1), greeting.mid(1), connectByName.left(5), connectByName.mid(5, 4),
         connectByName.mid(9)},
        {greeting, QByteArray::fromHex("05010001cb00710a0050")}, // IPv4 203.0.113.10:80
    };
    for (const QList<QByteArray>& pieces : deliveries) {
        const int client = connectClient();
        ASSERT_GE(client, 0);
        for (const QByteArray& piece : pieces) {
            sendBytes(client, piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(readSome(client, 2 + 10), methodReply + connectReply);
        const int server = acceptUpstream();
        ASSERT_GE(server, 0);
        // Bytes sent right behind the request are not lost.
        sendBytes(client, "hello");
        EXPECT_EQ(readSome(server, 5), "hello");
        sendBytes(server, "world");
        EXPECT_EQ(readSome(client, 5), "world");
        ::close(client);
        EXPECT_TRUE(endOfStream(server));
        ::close(server);
    }
}

TEST_F(SocksRelayTest, RefusedClientsGetNoRequestReply) {
    struct Case {
        const char* name;
        QByteArray sent;
        QByteArray expected;
    };
    const Case cases[] = {
        {"SOCKS4 greeting", QByteArray::fromHex("04010050cb00710a00"), {}},
        {"BIND", greeting + QByteArray::fromHex("05020001cb00710a0050"), methodReply},
        {"UDP ASSOCIATE", greeting + QByteArray::fromHex("05030001cb00710a0050"), methodReply},
        {"unknown address type", greeting + QByteArray::fromHex("05010009cb00710a0050"), methodReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int client = connectClient();
        sendBytes(client, c.sent);
        EXPECT_EQ(readSome(client, 64), c.expected);
        EXPECT_TRUE(endOfStream(client));
        ::close(client);
    }
}

TEST_F(SocksRelayTest, HalfCloseKeepsTheOtherDirectionOpen) {
    const int client = connectClient();
    sendBytes(client, greeting + connectByName);
    ASSERT_EQ(readSome(client, 12), methodReply + connectReply);
    const int server = acceptUpstream();
    sendBytes(client, "request");
    ::shutdown(client, SHUT_WR);
    EXPECT_EQ(readSome(server, 100), "request"); // ends with the end of stream
    EXPECT_TRUE(endOfStream(server));
    sendBytes(server, "late answer");
    EXPECT_EQ(readSome(client, 11), "late answer");
    ::close(server);
    EXPECT_TRUE(endOfStream(client));
    ::close(client);
}

TEST_F(SocksRelayTest, UpstreamDownClosesTheClientWithoutReply) {
    ::close(upstream);
    upstream = -1;
    const int client = connectClient();
    sendBytes(client, greeting + connectByName);
    EXPECT_EQ(readSome(client, 64), methodReply);
    EXPECT_TRUE(endOfStream(client));
    ::close(client);
}

TEST_F(SocksRelayTest, ClosedListenerLeavesOpenConnectionsRunning) {
    const int client = connectClient();
    sendBytes(client, greeting + connectByName);
    ASSERT_EQ(readSome(client, 12), methodReply + connectReply);
    const int server = acceptUpstream();
    const uint16_t port = relay->port();
    relay->closeListener();
    EXPECT_FALSE(relay->listening());
    EXPECT_FALSE(portAnswers(port));
    sendBytes(client, "still");
    EXPECT_EQ(readSome(server, 5), "still");
    ::close(client);
    ::close(server);
}
