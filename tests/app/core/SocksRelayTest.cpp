/*
 * Drives a SOCKS5 relay over real loopback sockets: a client speaks the handshake, and the relay
 * joins it to one fixed upstream port whatever destination was asked for. Most tests play both
 * ends by hand, with the fixture's listening socket as the upstream, and compare the exact bytes
 * on each side. The download test puts an HTTP client in front of the relay and a threaded server
 * behind it, and uses promises to fix the order in which they act.
 */
#include "SocksRelay.h"

#include "HttpTransport.h"
#include "StreamSockets.h"

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace StreamSockets;
using namespace std::chrono_literals;

namespace {

// Reads what arrives within `waitMs`, up to `limit` bytes; stops early at the end of the stream.
QByteArray readSome(int fd, size_t limit, int waitMs = 2000) {
    // The wait applies to each poll, not to the whole call. A timeout and an end of stream both
    // return what has arrived so far, so callers use endOfStream() to tell them apart.
    QByteArray data;
    while (size_t(data.size()) < limit) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        char buffer[4096];
        // The size is cut to what is left of `limit`, so later bytes stay in the socket for the
        // next read.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, limit - size_t(data.size())), 0);
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

// True when the peer closed the stream (nothing more will come).
bool endOfStream(int fd) {
    // Takes one byte off the stream if data is waiting, so call it after reading everything
    // expected. Silence for 2 s counts as still open, and a receive error counts as closed.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
        return false;
    char c;
    return ::recv(fd, &c, 1, 0) <= 0;
}

// ASSERT_TRUE needs a function that returns void. On failure it leaves this helper, not the test
// that called it.
void sendBytes(int fd, const QByteArray& bytes) {
    ASSERT_TRUE(writeAll(fd, bytes.constData(), size_t(bytes.size()), -1));
}

// SOCKS5 greeting: version 5, one method offered, method 0 (no authentication). The reply below
// picks that method.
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
        // Port 0 lets the system pick a free port, so clients ask the relay for its port after
        // listen().
        relay = std::make_unique<SocksRelay>(0, localPort(upstream));
        EXPECT_TRUE(relay->listen());
    }
    ~SocksRelayTest() override {
        // The relay goes first, while the upstream descriptor it was set up with is still open.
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
            // The pause makes it likely that the pieces reach the relay in separate reads. The
            // third delivery cuts the request after the name's length byte and again after "port",
            // in the middle of the name.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The reply can come before acceptUpstream() is called, because the system completes
        // connections to a listening socket by itself.
        EXPECT_EQ(readSome(client, 2 + 10), methodReply + connectReply);
        const int server = acceptUpstream();
        ASSERT_GE(server, 0);
        // Bytes sent right behind the request are not lost.
        sendBytes(client, "hello");
        // Getting exactly "hello" also shows that no handshake bytes leaked through to the
        // upstream.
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
    // The second byte of a request is the command: 01 is CONNECT, 02 BIND, 03 UDP ASSOCIATE. The
    // fourth is the address type, where 09 is undefined. The last three cases get past the
    // greeting, hence the method reply; a first byte of 04 gets nothing at all.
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
        // The limit is well above the expected length, so an unwanted request reply would show up
        // here.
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
    // The client has ended only its sending. The relay must pass that on as a half-close, or this
    // answer would have nowhere to go.
    sendBytes(server, "late answer");
    EXPECT_EQ(readSome(client, 11), "late answer");
    ::close(server);
    EXPECT_TRUE(endOfStream(client));
    ::close(client);
}

TEST_F(SocksRelayTest, UpstreamDownClosesTheClientWithoutReply) {
    ::close(upstream);
    // Keeps the destructor from closing the old number again, which may belong to another
    // descriptor by then.
    upstream = -1;
    const int client = connectClient();
    sendBytes(client, greeting + connectByName);
    // The greeting is answered without the upstream. The connect reply would report success, so it
    // must not appear.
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

namespace {

// An HTTP server of one reply whose body goes out in two parts: the head with the first part at once,
// the rest when the test says so. It then ends its sending and waits until the client has closed too.
class TwoPartServer {
public:
    static constexpr size_t firstPart = 1 << 20;
    // Together with the first part this makes a body of 1,048,576 + 16,777,216 = 17,825,792 bytes.
    static constexpr size_t secondPart = 16 << 20;

    TwoPartServer()
        : thread_([this] { serve(); }) {}
    ~TwoPartServer() {
        // The stop signal wakes the socket calls that were given stop_. The descriptors are closed
        // only after the join, since serve() uses them until it returns.
        signalStop(stop_);
        thread_.join();
        ::close(listener_);
        ::close(stop_);
    }

    uint16_t port() const { return localPort(listener_); }
    // A promise hands out its future once, so this and clientClosed() can each be called a single
    // time per server.
    bool firstPartSent() { return firstSent_.get_future().wait_for(30s) == std::future_status::ready; }
    void sendTheRest() { goOn_.set_value(); }
    bool clientClosed() { return clientClosed_.get_future().wait_for(30s) == std::future_status::ready; }

private:
    void serve() {
        const int client = acceptStream(listener_, stop_);
        if (client < 0)
            return;
        QByteArray request;
        char c = 0;
        // Reads byte by byte up to the blank line that ends the request head; a failed read ends
        // the loop too.
        while (!request.endsWith("\r\n\r\n") && readExact(client, &c, 1, stop_))
            request.append(c);
        const QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(qint64(firstPart + secondPart)) +
            "\r\nConnection: close\r\n\r\n";
        const QByteArray first = head + QByteArray(firstPart, 'a');
        const QByteArray second(secondPart, 'b');
        if (writeAll(client, first.constData(), size_t(first.size()), stop_)) {
            firstSent_.set_value();
            // The wait is bounded, so the thread ends even if sendTheRest() is never called.
            if (goOn_.get_future().wait_for(30s) == std::future_status::ready &&
                writeAll(client, second.constData(), second.size(), stop_)) {
                ::shutdown(client, SHUT_WR);
                while (readExact(client, &c, 1, stop_)) {
                }
                clientClosed_.set_value();
            }
        }
        ::close(client);
    }

    int stop_ = makeStopFd();
    int listener_ = listenLoopback(0);
    std::promise<void> firstSent_;
    std::promise<void> goOn_;
    std::promise<void> clientClosed_;
    // Stays the last member: the thread starts in the constructor and uses the descriptors and
    // promises above, which must exist by then.
    std::thread thread_;
};

} // namespace

// A download's reader may stop reading for a while (the file is written on a slow disk, the thread is
// busy) while the rest of the body and the server's end of stream arrive: the file still gets every byte.
TEST(SocksRelayDownloadTest, AReaderThatPausesMidBodyGetsTheWholeBody) {
    TwoPartServer server;
    SocksRelay relay(0, server.port());
    ASSERT_TRUE(relay.listen());
    QTemporaryDir folder;
    std::promise<HttpResult> downloaded;
    std::promise<void> paused;
    std::promise<void> resume;
    // A shared future can be copied, which keeps the lambda that captures it copyable.
    const std::shared_future<void> resumed = resume.get_future().share();
    HttpTransport transport; // goes first, so no completion outlives what it sets

    HttpRequest download;
    download.url = QUrl(QStringLiteral("http://portal.test/file"));
    download.proxy = HttpProxy{QStringLiteral("127.0.0.1"), relay.port()};
    download.downloadToFile = true;
    download.downloadFolder = folder.path();
    download.idleTimeout = 20s;
    transport.start(download, nullptr, [&](const HttpResult& result) { downloaded.set_value(result); });
    ASSERT_TRUE(server.firstPartSent());

    // The reader pauses: another task holds the transport's thread while it makes its upload body.
    HttpRequest holder;
    holder.url = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    holder.method = "PUT";
    // Runs on the transport's thread, reports that it got there and blocks it until the test
    // resumes it. The null body and the outcome of this request do not matter.
    holder.uploadDevice = [&paused, resumed]() -> std::unique_ptr<QIODevice> {
        paused.set_value();
        resumed.wait();
        return nullptr;
    };
    transport.start(holder, nullptr, [](const HttpResult&) {});
    // The rest goes out only once the thread is held. Otherwise the download could read it as it
    // arrives and no pause would be tested.
    paused.get_future().wait();
    server.sendTheRest();
    // The result is kept and the reader resumed before the assertion, because a failed ASSERT
    // leaves the test and would leave the transport's thread blocked.
    const bool closed = server.clientClosed();
    resume.set_value();
    ASSERT_TRUE(closed) << "the client never closed its side";

    std::future<HttpResult> done = downloaded.get_future();
    ASSERT_EQ(done.wait_for(90s), std::future_status::ready);
    const HttpResult result = done.get();
    EXPECT_TRUE(result.isSuccess()) << netErrorName(result.error).toStdString() << ' '
                                    << result.errorDetail.toStdString();
    EXPECT_EQ(QFileInfo(result.file).size(), qint64(TwoPartServer::firstPart + TwoPartServer::secondPart));
}
