// The application's DNS-tunnel client: the resolver rules, the choice among probed resolvers, the launch
// with its port wait, the restart schedule while the client is wanted, and stops that restart nothing.
// The client is the stand-in of tests/fakes, which records its command line and listens, dies or never
// listens as the test says.
#include "DNSTunnelResolvers.h"
#include "FakeDnsResponder.h"
#include "RunnerFixture.h"
#include "VPNParser.h"

#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString domain = u"tunnel.test"_s;
const QString key = QString(64, u'a');

// A port on 127.0.0.1 that nothing listens on right now.
quint16 freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Holds a port of 127.0.0.1 bound without listening: connections to it are refused, and no server of a
// parallel test run is given it meanwhile.
class HeldPort {
public:
    explicit HeldPort(quint16 port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~HeldPort() { ::close(fd_); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

private:
    int fd_;
};

bool alive(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == 0;
}

// Child processes of this test that have not ended.
int runningChildren() {
    int count = 0;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (entry.toInt() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its closing parenthesis.
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toInt() == ::getpid())
            ++count;
    }
    return count;
}

} // namespace

TEST(DNSTunnelResolvers, ResolverFileAndClientForm) {
    const QString file = u"# nameserver 10.0.0.1\n"
                         u"nameserver\n"
                         u"nameserver 127.0.0.53\n"
                         u"\tnameserver\t192.0.2.1   # office\n"
                         u"nameserver ::1\n"
                         u"nameserver 172.19.0.2\n"
                         u"nameserver 172.19.1.2\n"
                         u"search example.org\n"
                         u"nameserver 2001:db8::53\n"
                         u"nameserver 192.0.2.1\n"_s;
    EXPECT_EQ(DNSTunnelResolvers::fromResolvConf(file),
              (QStringList{u"192.0.2.1"_s, u"172.19.1.2"_s, u"2001:db8::53"_s, u"192.0.2.1"_s}));
    EXPECT_EQ(DNSTunnelResolvers::clientForm(u"192.0.2.1"_s), u"192.0.2.1:53"_s);
    EXPECT_EQ(DNSTunnelResolvers::clientForm(u"2001:db8::53"_s), u"[2001:db8::53]:53"_s);
    EXPECT_EQ(DNSTunnelResolvers::probeName(4294967295u, domain), u"p4294967295.tunnel.test"_s);
}

TEST(DNSTunnelResolvers, OnlyOurZoneDenyingTheNameCounts) {
    const QString header = u";; ->>HEADER<<- opcode: QUERY, status: %1, id: 7\n"_s;
    const QString soa = u"%1.\t60\tIN\tSOA\tns.%1. hostmaster.%1. 1 7200 900 1209600 60\n"_s;
    const struct {
        const char* status;
        QString zone;
        bool counts;
    } cases[] = {
        {"NXDOMAIN", u"tunnel.test"_s, true},
        {"NXDOMAIN", u"other.test"_s, false},
        {"NXDOMAIN", u"t.tunnel.test"_s, false},          // a subzone's server is not the tunnel server
        {"NXDOMAIN", u"tunnel.test.other.test"_s, false}, // another zone that merely begins alike
        {"SERVFAIL", u"tunnel.test"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.zone.toStdString());
        EXPECT_EQ(
            DNSTunnelResolvers::answersZone(header.arg(QLatin1String(c.status)) + soa.arg(c.zone), domain),
            c.counts);
    }
    EXPECT_FALSE(DNSTunnelResolvers::answersZone(u""_s, domain));
}

class DNSTunnel : public RunnerFixture {
protected:
    DNSTunnel() {
        VPNConfig::deployment.dnsTunnelDomain = domain;
        VPNConfig::deployment.dnsTunnelPublicKey = key;
        QFile::link(QStringLiteral(FAKE_DNSTT_CLIENT), resources + u"/dnstt-client"_s);
        qputenv("FAKE_DNSTT_ARGS_FILE", QFile::encodeName(dir.path() + u"/client-args"_s));
        qputenv("FAKE_DNSTT_PID_FILE", QFile::encodeName(dir.path() + u"/client-pid"_s));
        clientMode("serve");
        // dig: the resolvers listed in "answering" reach the tunnel server, which denies a random name
        // right below its domain with the domain's SOA; others fail.
        writeFile(dir.path() + u"/dig"_s,
                  "#!/bin/sh\n"
                  "echo \"$3\" >> '" +
                      QFile::encodeName(dir.path()) +
                      "/probes'\n"
                      "if grep -qx \"${3#@}\" '" +
                      QFile::encodeName(dir.path()) +
                      "/answering' 2>/dev/null && echo \"$4\" | grep -Eqx 'p[0-9]+\\.tunnel\\.test'; then\n"
                      "  printf ';; ->>HEADER<<- opcode: QUERY, status: NXDOMAIN, id: 1\\n"
                      "tunnel.test. 60 IN SOA ns.tunnel.test. hostmaster.tunnel.test. 1 2 3 4 5\\n'\n"
                      "else\n"
                      "  printf ';; connection timed out; no servers could be reached\\n'\n"
                      "fi\n",
                  0755);
        writeFile(dir.path() + u"/resolv.conf"_s, "");
    }

    ~DNSTunnel() override {
        runner_.reset();
        for (const char* name : {"FAKE_DNSTT_ARGS_FILE", "FAKE_DNSTT_PID_FILE", "FAKE_DNSTT_MODE"})
            qunsetenv(name);
    }

    VPNRunnerSystem tunnelSystem() {
        VPNRunnerSystem s = system();
        s.publicResolvers = {u"192.0.2.1"_s, u"192.0.2.2"_s, u"192.0.2.3"_s, u"192.0.2.4"_s};
        s.resolvConf = dir.path() + u"/resolv.conf"_s;
        s.resolvedResolvConf = dir.path() + u"/resolved-resolv.conf"_s;
        s.dig = dir.path() + u"/dig"_s;
        s.tunnelPort = port;
        // The port wait's short pauses pass in real time (the wait ends as soon as the client listens, and a
        // loaded machine may need the whole of it); the longer ones are only recorded.
        s.pause = [this](std::chrono::milliseconds duration) {
            {
                QMutexLocker lock(&mutex);
                pauses.push_back(duration.count());
            }
            if (duration < std::chrono::seconds(1))
                QThread::msleep(ulong(duration.count()));
        };
        return s;
    }
    VPNRunner& tunnelRunner() {
        if (!runner_)
            runner_.emplace(entries, selective, tunnelSystem());
        return *runner_;
    }

    void answering(const QByteArray& lines) { writeFile(dir.path() + u"/answering"_s, lines); }
    // Read by each client as it starts.
    static void clientMode(const char* mode) { qputenv("FAKE_DNSTT_MODE", mode); }
    QStringList lines(const char* name) const {
        QFile file(dir.path() + u'/' + QLatin1String(name));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    pid_t clientPid() const {
        const QStringList pid = lines("client-pid");
        return pid.isEmpty() ? 0 : pid.first().toInt();
    }
    QList<qint64> longPauses() {
        QMutexLocker lock(&mutex);
        QList<qint64> list;
        for (qint64 pause : pauses) {
            if (pause >= 1000)
                list << pause;
        }
        return list;
    }

    void connectThroughTunnel() {
        tunnelRunner().connect(
            *VPNParser::parseLink(
                u"vless://123e4567-e89b-12d3-a456-426614174000@w.example.com:465?security=tls#W"_s),
            VPNRoutingMode::smart, true);
    }

    const quint16 port = freePort();
};

TEST_F(DNSTunnel, ResolverChoice) {
    struct Case {
        const char* name;
        QByteArray answering;
        QByteArray resolvConf;
        QString resolvers, zone;
        QStringList probed;
        // systemd-resolved's list of the servers behind its stub; read only when the resolver file names
        // nothing but loopback addresses.
        QByteArray resolvedConf = "nameserver 192.0.2.99\n";
    };
    const QStringList publicOnes{u"@192.0.2.1"_s, u"@192.0.2.2"_s, u"@192.0.2.3"_s, u"@192.0.2.4"_s};
    for (const Case& c : {
             Case{"two public", "192.0.2.2\n192.0.2.4\n", "nameserver 192.0.2.53\n",
                  u"192.0.2.2:53,192.0.2.4:53"_s, u"t.tunnel.test"_s, publicOnes},
             Case{"system", "192.0.2.53\n",
                  "nameserver 127.0.0.1\nnameserver 172.19.0.2\nnameserver 192.0.2.53\n", u"192.0.2.53:53"_s,
                  u"o.tunnel.test"_s, publicOnes + QStringList{u"@192.0.2.53"_s}},
             Case{"system IPv6", "2001:db8::53\n", "nameserver 2001:db8::53\n", u"[2001:db8::53]:53"_s,
                  u"o.tunnel.test"_s, publicOnes + QStringList{u"@2001:db8::53"_s}},
             Case{"nothing", "", "nameserver 192.0.2.53\n", u"192.0.2.1:53"_s, u"t.tunnel.test"_s,
                  publicOnes + QStringList{u"@192.0.2.53"_s}},
             Case{"resolved stub", "192.0.2.54\n",
                  "nameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n", u"192.0.2.54:53"_s,
                  u"o.tunnel.test"_s, publicOnes + QStringList{u"@192.0.2.53"_s, u"@192.0.2.54"_s},
                  "nameserver 192.0.2.53\nnameserver 192.0.2.54\n"},
             Case{"stub without upstream list", "", "nameserver 127.0.0.53\nnameserver ::1\n",
                  u"192.0.2.1:53"_s, u"t.tunnel.test"_s, publicOnes, ""},
         }) {
        SCOPED_TRACE(c.name);
        answering(c.answering);
        writeFile(dir.path() + u"/resolv.conf"_s, c.resolvConf);
        writeFile(dir.path() + u"/resolved-resolv.conf"_s, c.resolvedConf);
        QFile::remove(dir.path() + u"/probes"_s);
        QFile::remove(dir.path() + u"/client-args"_s);
        sent.clear();
        connectThroughTunnel();
        EXPECT_EQ(lines("client-args"), QStringList{u"-udp "_s + c.resolvers + u" -pubkey "_s + key + u' ' +
                                                    c.zone + u" 127.0.0.1:"_s + QString::number(port)});
        QStringList probed = lines("probes");
        probed.sort();
        EXPECT_EQ(probed, c.probed);
        // Through the tunnel: no entry choice, the flag, and no selective list.
        EXPECT_EQ(sent.last().value(u"dnstt"_s), u"1"_s);
        EXPECT_FALSE(sent.last().contains(u"selective"_s));
    }
}

TEST_F(DNSTunnel, RealDigFindsTheResolverThatReachesOurZone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the stand-in resolvers listen on port 53";
    // Each answers only for names in its own domain, as an authoritative server does.
    FakeDnsResponder ours(u"127.53.0.1"_s, domain);
    FakeDnsResponder other(u"127.53.0.2"_s, u"other.test"_s);
    ASSERT_TRUE(ours.listening() && other.listening());
    VPNRunnerSystem s = tunnelSystem();
    s.dig = u"/usr/bin/dig"_s;
    s.publicResolvers = {u"127.53.0.2"_s, u"127.53.0.1"_s};
    VPNRunner runner(entries, selective, s);
    runner.connect(*VPNParser::parseLink(
                       u"vless://123e4567-e89b-12d3-a456-426614174000@w.example.com:465?security=tls#W"_s),
                   VPNRoutingMode::smart, true);
    EXPECT_TRUE(lines("client-args").first().startsWith(u"-udp 127.53.0.1:53 -pubkey"_s));
    EXPECT_EQ(ours.queries(), 1);
    EXPECT_EQ(other.queries(), 1);
}

TEST_F(DNSTunnel, EndedClientIsStartedAgainAfterASecond) {
    connectThroughTunnel();
    const pid_t first = clientPid();
    ASSERT_TRUE(alive(first));
    ::kill(first, SIGKILL);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return lines("client-args").size() == 2 && clientPid() != first; }, 5000));
    EXPECT_EQ(longPauses(), QList<qint64>{1000});
    EXPECT_NE(clientPid(), first);
    EXPECT_TRUE(alive(clientPid()));
}

TEST_F(DNSTunnel, FailingRestartsBackOffThenGiveUp) {
    clientMode("die");
    // The client dies at once: the launch fails, and the client's end starts the restarts.
    EXPECT_THROW(connectThroughTunnel(), VPNError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return longPauses().contains(32'000); }, 10000));
    // 1 s after the end, five attempts with pauses of 2, 4, 8 and 16 s between them and 32 s after the
    // last; then the job gives up. (Every ended client's job waits its 1 s too, and then finds its
    // client replaced; only the client the last attempt left starts a job that acts.)
    QList<qint64> schedule = longPauses();
    EXPECT_EQ(schedule.first(), 1000);
    schedule.removeAll(1000);
    EXPECT_EQ(schedule.mid(0, 5), (QList<qint64>{2000, 4000, 8000, 16000, 32000}));
    EXPECT_FALSE(actions().contains(u"start"_s));
}

TEST_F(DNSTunnel, DisconnectDuringRestartsWaitsForOneStepOnly) {
    clientMode("die");
    std::atomic<bool> inLongPause = false, release = false;
    VPNRunnerSystem s = tunnelSystem();
    s.pause = [&](std::chrono::milliseconds duration) {
        {
            QMutexLocker lock(&mutex);
            pauses.push_back(duration.count());
        }
        if (duration.count() == 4000) {
            inLongPause = true;
            while (!release)
                QThread::msleep(1);
        }
    };
    runner_.emplace(entries, selective, s);
    EXPECT_THROW(connectThroughTunnel(), VPNError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inLongPause.load(); }, 10000));
    std::thread disconnect([&] { runner_->disconnect(); });
    QThread::msleep(50); // the disconnect now waits for the tunnel's lock
    release = true;
    disconnect.join();
    // The job gave way after its pause: no further attempt, no longer pause.
    EXPECT_FALSE(longPauses().contains(8000));
    EXPECT_EQ(runningChildren(), 0);
}

TEST_F(DNSTunnel, StopsRestartNothing) {
    connectThroughTunnel();
    const pid_t first = clientPid();
    // A new launch ends the earlier client first; its end is no longer the kept client's.
    connectThroughTunnel();
    EXPECT_FALSE(alive(first));
    EXPECT_EQ(runningChildren(), 1);
    // A failed start stops the client.
    replies[u"start"_s] = u"ERROR Не удалось запустить VPN."_s;
    EXPECT_THROW(connectThroughTunnel(), VPNError);
    EXPECT_EQ(runningChildren(), 0);
    replies.remove(u"start"_s);
    connectThroughTunnel();
    EXPECT_EQ(runningChildren(), 1);
    tunnelRunner().disconnect();
    EXPECT_EQ(runningChildren(), 0);
    // The ends of the stopped clients run their restart jobs, which find the client unwanted.
    QTest::qWait(300);
    EXPECT_EQ(runningChildren(), 0);
    EXPECT_GE(longPauses().size(), 1);
}

TEST_F(DNSTunnel, MissingClientOrSilentPort) {
    clientMode("never-listen");
    const HeldPort silent(port);
    try {
        connectThroughTunnel();
        ADD_FAILURE();
    } catch (const VPNError& error) {
        EXPECT_EQ(error.text(), u"Не удалось запустить режим «Vovuz ed ozura»."_s);
    }
    EXPECT_EQ(pauses.count(100), 50);
    EXPECT_FALSE(actions().contains(u"start"_s));
    QFile::remove(resources + u"/dnstt-client"_s);
    try {
        connectThroughTunnel();
        ADD_FAILURE();
    } catch (const VPNError& error) {
        EXPECT_EQ(error.text(), u"В приложении отсутствует клиент режима «Vovuz ed ozura»."_s);
    }
}

// The client is found as the engine is: a copy that others may change is passed over for the next place.
TEST_F(DNSTunnel, ClientComesFromATrustedFileOnly) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the client is taken only from root's files";
    const QString application = resources + u"/dnstt-client"_s;
    const QString local = root + u"/usr/local/bin/dnstt-client"_s;
    QFile::remove(application);
    QDir().mkpath(root + u"/usr/local/bin"_s);
    for (const QString& place : {application, local}) {
        QFile::copy(QStringLiteral(FAKE_DNSTT_CLIENT), place);
        ::chmod(QFile::encodeName(place).constData(), 0755);
    }
    ::chmod(QFile::encodeName(application).constData(), 0775);
    connectThroughTunnel();
    EXPECT_EQ(QFileInfo(u"/proc/"_s + QString::number(clientPid()) + u"/exe"_s).symLinkTarget(), local);
    tunnelRunner().stopDNSTunnel();

    ASSERT_EQ(::chown(QFile::encodeName(local).constData(), 4242, 4242), 0);
    EXPECT_EQ(errorOf([&] { connectThroughTunnel(); }),
              u"В приложении отсутствует клиент режима «Vovuz ed ozura»."_s);
}
