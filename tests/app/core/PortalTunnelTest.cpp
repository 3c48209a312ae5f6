/*
 * Checks how PortalTunnel puts its resolver list together and how it starts, keeps, replaces and
 * ends the client process behind its relay port. The environment object records each launch and
 * the last process id, and the tests compare these with which local ports answer after
 * ensureAsync. Most run in real time; the one about a silent client moves a fake clock instead.
 */
#include "PortalTunnel.h"

#include "FakeScheduler.h"
#include "StreamSockets.h"
#include "TestTunnel.h"
#include "TunnelEnvironment.h"

#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList fixed = {u"192.0.2.1:53"_s, u"192.0.2.2:53"_s};

PortalTunnelSettings settingsWith(const QString& resolverFile) {
    PortalTunnelSettings settings = testTunnelSettings().tunnel;
    settings.resolverFile = resolverFile;
    return settings;
}

} // namespace

TEST(PortalTunnelResolvers, SystemResolversFollowTheFixedOnes) {
    struct Case {
        const char* name;
        std::optional<QString> file;
        QStringList expected;
    };
    // The last piece of a nameserver line is taken as the address, so "# office" leaves "office",
    // which is dropped for having no dot. A line with leading spaces is not recognised at all.
    const Case cases[] = {
        {"loopback, no dot and repeats are left out",
         u"nameserver 127.0.0.1\nnameserver 198.51.100.7\nnameserver fe80::1\nnameserver 198.51.100.7\n"_s,
         fixed + QStringList{u"198.51.100.7:53"_s}},
        {"a trailing comment is the last piece", u"nameserver 203.0.113.1 # office\n"_s, fixed},
        {"leading spaces and other keys", u"  nameserver 203.0.113.2\nsearch a.b\n"_s, fixed},
        {"a tab separates", u"nameserver\t203.0.113.3\n"_s, fixed + QStringList{u"203.0.113.3:53"_s}},
        {"a fixed resolver is not repeated", u"nameserver 192.0.2.1\n\n\nnameserver   203.0.113.4  \n"_s,
         fixed + QStringList{u"203.0.113.4:53"_s}},
        {"no readable file", std::nullopt, fixed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalTunnel::resolverList(fixed, c.file), c.expected) << c.name;
}

class PortalTunnelTest : public ::testing::Test {
protected:
    bool ensure(PortalTunnel& tunnel) { return QCoro::waitFor(tunnel.ensureAsync()); }

    // Tunnels are locals of the test bodies, so they are gone before this environment and the
    // scheduler are destroyed.
    TunnelEnvironment env;
    SystemScheduler scheduler;
};

TEST_F(PortalTunnelTest, StartsTheClientWithItsCommandLineAndKeepsIt) {
    const QString resolvers = env.dir.filePath(u"resolv.conf"_s);
    QFile file(resolvers);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("nameserver 198.51.100.7\n");
    file.close();
    PortalTunnel tunnel(scheduler, settingsWith(resolvers));

    const quint16 client = tunnel.settings().clientPort;
    const quint16 relay = tunnel.settings().relayPort;

    EXPECT_TRUE(ensure(tunnel));
    EXPECT_EQ(env.launches(),
              QStringList{u"-udp 192.0.2.1:53,192.0.2.2:53,198.51.100.7:53 -pubkey "_s + QString(64, u'a') +
                          u" a.tunnel.test 127.0.0.1:"_s + QString::number(client)});
    EXPECT_TRUE(StreamSockets::portAnswers(relay));
    EXPECT_TRUE(ensure(tunnel));
    EXPECT_EQ(env.launches().size(), 1) << "a running client is kept";

    // Ended from outside (as the VPN's own tunnel start does): the next use starts a new one.
    ASSERT_EQ(::kill(env.lastPid(), SIGKILL), 0);
    // kill returns before the process has ended. Without this wait the next call could still find
    // the old client answering and keep it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !StreamSockets::portAnswers(client); }));
    EXPECT_TRUE(ensure(tunnel));
    EXPECT_EQ(env.launches().size(), 2);
    EXPECT_TRUE(StreamSockets::portAnswers(client));
    EXPECT_TRUE(StreamSockets::portAnswers(relay));
}

TEST_F(PortalTunnelTest, EndsItsClientWhenItGoes) {
    const PortalTunnelSettings settings = settingsWith({});
    {
        PortalTunnel tunnel(scheduler, settings);
        ASSERT_TRUE(ensure(tunnel));
    }
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
    // nobody has waited for still exists, so this also requires the tunnel to have reaped it.
    EXPECT_NE(::kill(env.lastPid(), 0), 0) << "the client is gone";
    EXPECT_FALSE(StreamSockets::portAnswers(settings.relayPort));
}

TEST_F(PortalTunnelTest, MissingClientMeansNoTunnel) {
    PortalTunnelSettings settings = settingsWith({});
    settings.program = env.dir.filePath(u"absent/dnstt-client"_s);
    PortalTunnel tunnel(scheduler, settings);
    EXPECT_FALSE(ensure(tunnel));
    EXPECT_FALSE(StreamSockets::portAnswers(settings.relayPort));
}

TEST_F(PortalTunnelTest, AClientThatNeverListensStillGetsTheRelayAfterTenSeconds) {
    // A child process inherits the environment, so this must be set before the client starts.
    qputenv("FAKE_DNSTT_MODE", "never-listen");
    FakeClock clock;
    FakeScheduler virtualTime(clock);
    const QDateTime start = clock.now();
    PortalTunnel tunnel(virtualTime, settingsWith({}));
    auto task = tunnel.ensureAsync();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Each poll fires the next virtual timer, while qWaitFor keeps handling real events such
        // as the process start.
        virtualTime.runNext();
        return task.isReady();
    }));
    EXPECT_TRUE(QCoro::waitFor(std::move(task)));
    // The first try comes at once, so 40 tries have 39 gaps: 9,750 ms of virtual time.
    EXPECT_EQ(start.msecsTo(clock.now()), 39 * 250) << "40 tries, 0.25 s apart";
    EXPECT_TRUE(StreamSockets::portAnswers(tunnel.settings().relayPort));
    EXPECT_FALSE(StreamSockets::portAnswers(tunnel.settings().clientPort));
}
