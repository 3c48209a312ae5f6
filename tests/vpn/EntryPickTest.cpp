/*
 * Checks how a server's latency is estimated and when a node may be switched to a second entry. A
 * list fetched over HTTP, or a cached copy of it, supplies ports and the exit time for each port;
 * measure times the main host, and ping adds the exit time of the node's port to that timing.
 * Until measure has run, ping has nothing to give. A hand-moved clock and a replaceable handshake
 * keep the results exact, and only the last test times real connections.
 */
#include "EntryPick.h"

#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "HttpTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Both values are empty until the first store. The fields are public so that a test can make the
// stored list older or compare its bytes directly.
class MemoryCache final : public EntriesCache {
public:
    std::optional<QByteArray> entriesJSON() const override { return json; }
    std::optional<QDateTime> entriesAt() const override { return at; }
    void store(const QByteArray& j, const QDateTime& a) override {
        json = j;
        at = a;
    }
    std::optional<QByteArray> json;
    std::optional<QDateTime> at;
};

// The .invalid ending is reserved and does not resolve, so an accidental real connection to this
// host cannot succeed.
const QString mainHost = QStringLiteral("vpn.test.invalid");

// The link and the separate fields are built from the same arguments, so they agree. An empty
// serverName also leaves the sni item of the link empty.
VPNNode node(const QString& host, int port, const QString& proto = "vless",
             const QString& serverName = "sni") {
    VPNNode n;
    n.id = proto + "://u@" + host + ":" + QString::number(port) + "?sni=" + serverName + "#Москва";
    n.proto = proto;
    n.name = QStringLiteral("Москва");
    n.host = host;
    n.port = port;
    n.serverName = serverName;
    return n;
}

class EntryPickTest : public ::testing::Test {
protected:
    // The addresses are tried in the order given. The default handshake logs each call and answers
    // for mainHost alone; it reads mainTiming when called, so a test can change the value between
    // two calls of measure.
    EntryPick make(EntryPick::Handshake handshake = nullptr) {
        EntryPick::Settings settings;
        settings.entriesURLs = {server.url("/routing/entries.json"), server.url("/alt/entries.json")};
        settings.mainHost = mainHost;
        settings.handshake = handshake ? handshake : [this](const QString& host, int port) {
            handshakes.push_back(host + ":" + QString::number(port));
            return host == mainHost ? mainTiming : std::nullopt;
        };
        return EntryPick(transport, cache, clock, settings);
    }

    FakeHttpServer server;
    HttpTransport transport;
    MemoryCache cache;
    FakeClock clock;
    // Milliseconds reported for the main host; nullopt plays a handshake that got no answer.
    std::optional<int> mainTiming = 30;
    QStringList handshakes;
};

TEST(EntryPickRules, SecondEntryWinsOnlyByMoreThanFifteen) {
    struct Case {
        std::optional<int> main, second;
        bool prefer;
    };
    // A second entry with a timing beats a main one without, and one without a timing does not
    // win. With both known, the lead must exceed 15: 40 against 25 is exactly 15 and stays with
    // main, 40 against 24 switches.
    for (const Case c :
         {Case{std::nullopt, std::nullopt, false}, Case{std::nullopt, 5, true}, Case{40, std::nullopt, false},
          Case{40, 25, false}, Case{40, 24, true}, Case{40, 40, false}}) {
        EXPECT_EQ(EntryPick::preferSecond(c.main, c.second), c.prefer)
            << c.main.value_or(-1) << " " << c.second.value_or(-1);
    }
}

TEST(EntryPickRules, ListsAndExits) {
    // Without a port reader the port member is ignored. The empty set means a usable list that
    // names no ports, which differs from the nullopt given for a refused list.
    EXPECT_EQ(EntryPick::parsePorts(R"({"entries":[{"port":443},{}]})"), std::set<int>{});
    EXPECT_EQ(EntryPick::parsePorts(R"({"entries":[]})"), std::set<int>{});
    // A member named as the port reader says; nonsense ports are dropped.
    const EntryPick::EntryPort port = [](const QJsonObject& entry) -> std::optional<int> {
        return entry.contains("port") ? std::optional<int>(entry.value("port").toInt()) : std::nullopt;
    };
    EXPECT_EQ(EntryPick::parsePorts(R"({"entries":[{"port":443},{},{"port":70000},{"port":0}]})", port),
              std::set<int>{443});
    // A single entry that is not an object refuses the whole list, as does a missing or wrongly
    // typed entries member.
    for (const char* refused : {R"({"entries":[443]})", R"({"entries":{}})", R"({})", "[]", "{"})
        EXPECT_EQ(EntryPick::parsePorts(refused), std::nullopt) << refused;

    // Bad members are skipped one by one and do not spoil the rest. "+8443" is read as 8443, while
    // 0, 70000, "x" and "-85" are no ports. Of the times, 4999 is kept and 5000 is not; negative,
    // text and fractional values are dropped.
    const QByteArray list = R"({"exits":{"443":12,"+8443":7,"84":4999,"0":1,"70000":1,"80":5000,"81":-1,
        "82":"3","83":1.5,"x":3,"-85":2},"exits_nsk":{"443":3}})";
    EXPECT_EQ(EntryPick::parseExits(list), (QMap<int, int>{{443, 12}, {8443, 7}, {84, 4999}}));
    EXPECT_EQ(EntryPick::parseExits(list, "exits_nsk"), (QMap<int, int>{{443, 3}}));
    EXPECT_TRUE(EntryPick::parseExits("{", "exits").isEmpty());
    EXPECT_TRUE(EntryPick::parseExits(R"({"exits":[1]})").isEmpty());

    // All 200 members are valid, so the result shows a cap of 128 ports. Which of them are kept is
    // not checked.
    QJsonObject many;
    for (int port = 1; port <= 200; ++port)
        many[QString::number(port)] = 1;
    EXPECT_EQ(EntryPick::parseExits(QJsonDocument(QJsonObject{{"exits", many}}).toJson()).size(), 128);
}

TEST_F(EntryPickTest, ListComesFromTheFirstUsableAddressOrAYoungCache) {
    EntryPick pick = make();
    const QByteArray good = R"({"entries":[{}],"exits":{"443":12}})";
    // The body is good but the status is 503, so the status alone sends the search on to the
    // second address.
    server.route("/routing/entries.json", FakeResponse::text(good, 503));
    server.route("/alt/entries.json", FakeResponse::text(good));
    EXPECT_EQ(pick.ports(), std::set<int>{});
    EXPECT_EQ(cache.json, good);
    EXPECT_EQ(cache.at, clock.now());
    EXPECT_EQ(server.requests("/alt/entries.json").value(0).header("User-Agent"), "VelmoraVPN-macOS");

    // Too large, or refused by its form: neither stored nor used.
    server.route("/routing/entries.json", FakeResponse::text(QByteArray(16384, ' ') + good));
    server.route("/alt/entries.json", FakeResponse::text(R"({"entries":[1]})"));
    struct Case {
        qint64 ageDays;
        bool used;
    };
    // A list six days old still serves and one eight days old does not. Neither run may overwrite
    // the stored bytes.
    for (const Case c : {Case{6, true}, Case{8, false}}) {
        cache.at = clock.now().addDays(-c.ageDays);
        EXPECT_EQ(pick.ports().has_value(), c.used) << c.ageDays;
        EXPECT_EQ(cache.json, good);
    }
}

TEST_F(EntryPickTest, PingAddsTheExitToTheMainTiming) {
    EntryPick pick = make();
    server.route("/routing/entries.json",
                 FakeResponse::text(R"({"entries":[],"exits":{"443":12,"8443":4}})"));
    EXPECT_EQ(pick.ping(node(mainHost, 443)), std::nullopt);
    pick.measure();
    // Both handshakes come from the single measure call; the ping before it caused none.
    EXPECT_EQ(handshakes, (QStringList{mainHost + ":443", mainHost + ":443"}));

    // 30 for the main host plus 12 for the exit of port 443.
    EXPECT_EQ(pick.ping(node(mainHost, 443)), 42);
    // The whole composed text goes to translation at once.
    EXPECT_EQ(pick.label(node(mainHost, 443)), QStringLiteral("‹Москва  ·  42 мс›"));
    // The protocol does not matter here, and the timing taken on 443 also serves port 8443: 30 +
    // 4.
    EXPECT_EQ(pick.ping(node(mainHost, 8443, "trojan")), 34);
    // A node with a bundle gets no latency, even though its host and port match. The same goes for
    // a port without an exit time and for a foreign host.
    VPNNode bundled = node(mainHost, 443);
    bundled.whitelistBundle = "direct";
    EXPECT_EQ(pick.ping(bundled), std::nullopt);
    EXPECT_EQ(pick.ping(node(mainHost, 2096)), std::nullopt);
    EXPECT_EQ(pick.ping(node("other.test.invalid", 443)), std::nullopt);
    EXPECT_EQ(pick.label(node("other.test.invalid", 443)), QStringLiteral("Москва")); // untranslated

    // An old cached list gives no ports but still its exits; no main timing, no latency.
    server.overrideStatus("/routing/entries.json", 500);
    clock.advance(8 * 86400);
    mainTiming = std::nullopt;
    pick.measure();
    EXPECT_EQ(pick.ping(node(mainHost, 443)), std::nullopt);
    // The exit time of 12 still comes from the cached list, hence 5 + 12 = 17.
    mainTiming = 5;
    pick.measure();
    EXPECT_EQ(pick.ping(node(mainHost, 443)), 17);
}

TEST_F(EntryPickTest, ApplyNeverRewritesWithoutASecondEntry) {
    EntryPick pick = make();
    server.route("/routing/entries.json", FakeResponse::text(R"({"entries":[{}]})"));
    // Each node misses one condition: the main host, the VLESS protocol or a server name. The
    // empty request log shows that apply returns before it asks for the list.
    for (const VPNNode& passing : {node("other.test.invalid", 443), node(mainHost, 443, "trojan"),
                                   node(mainHost, 443, "hysteria2"), node(mainHost, 443, "vless", "")}) {
        EXPECT_EQ(pick.apply(passing), passing);
    }
    EXPECT_TRUE(server.requests().isEmpty());

    const VPNNode ours = node(mainHost, 443);
    // This node qualifies, so the list is fetched once, but it names no port for a second entry
    // and the node comes back unchanged.
    EXPECT_EQ(pick.apply(ours), ours);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(pick.lastAlt());

    // While the block lasts, apply does not even fetch the list. After 1801 seconds it has ended,
    // and the next call sends a request again.
    pick.block();
    server.clearLog();
    EXPECT_EQ(pick.apply(ours), ours);
    EXPECT_TRUE(server.requests().isEmpty());
    clock.advance(1801);
    pick.apply(ours);
    EXPECT_EQ(server.requests().size(), 1);
}

// A listener whose accept queue is full: the kernel drops further handshakes, so they never answer.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and the kernel picks a free one. getsockname then writes that
        // port back into address, which the fillers need in order to connect.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Nothing accepts these connections, so with a backlog of 0 they use up the queue. They
        // are non-blocking because a connect whose handshake is dropped would otherwise hold up
        // the constructor; the pause afterwards gives the kernel time to settle them.
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
        }
        ::usleep(50'000);
    }
    ~SilentListener() {
        for (int filler : fillers_)
            ::close(filler);
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
    int fillers_[3];
};

TEST_F(EntryPickTest, HandshakeTimingAgainstLoopback) {
    // No accept is needed: the kernel completes the handshake for a listening socket by itself.
    QTcpServer answering;
    ASSERT_TRUE(answering.listen(QHostAddress::LocalHost, 0));
    const auto timed = EntryPick::handshake("127.0.0.1", answering.serverPort(), 300ms);
    ASSERT_TRUE(timed.has_value());
    EXPECT_LT(*timed, 300);

    SilentListener silent;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EntryPick::handshake("127.0.0.1", silent.port(), 300ms), std::nullopt);
    // The lower bound shows that the call waited for its limit instead of failing at once; 10 ms
    // are left for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);

    quint16 closed = 0;
    {
        // Takes a free port and gives it back at the end of the block, so a connection to it meets
        // no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed = probe.serverPort();
    }
    EXPECT_EQ(EntryPick::handshake("127.0.0.1", closed, 300ms), std::nullopt);
    EXPECT_EQ(EntryPick::handshake("", 443, 300ms), std::nullopt);

    // The real timing feeds the latency of a server on the main host.
    EntryPick::Settings settings;
    // The handshake setting stays unset, so the pick makes real connections, and fallbackPort
    // directs them to the answering listener.
    settings.entriesURLs = {server.url("/routing/entries.json")};
    settings.mainHost = "127.0.0.1";
    settings.fallbackPort = answering.serverPort();
    settings.handshakeWait = 300ms;
    server.route(
        "/routing/entries.json",
        FakeResponse::text(
            QJsonDocument(QJsonObject{{"entries", QJsonArray{}},
                                      {"exits", QJsonObject{{QString::number(answering.serverPort()), 100}}}})
                .toJson()));
    EntryPick pick(transport, cache, clock, settings);
    pick.measure();
    const auto latency = pick.ping(node("127.0.0.1", answering.serverPort()));
    ASSERT_TRUE(latency.has_value());
    // The exit adds 100 to a real timing that stays below the 300 ms wait, so the sum lies from
    // 100 to 399.
    EXPECT_GE(*latency, 100);
    EXPECT_LT(*latency, 400);
}

} // namespace
