/*
 * Puts the real VPN runner into the model's harness and answers the connectivity check from what
 * the engine was given. A test names a host with reachableThrough, connects, and lets runUntil
 * move virtual time on. The probe's handler then looks for that host in the engine's document,
 * under the lock it shares with reachableThrough. TearDown lets short pauses run out before the
 * base fixture goes.
 */
#include "RootConnectionFixture.h"

#include "Service.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString checkPath = u"/generate_204"_s;

} // namespace

RootConnectionTest::RootConnectionTest()
    : ConnectionTest(HarnessOptions{{}, [this](ModelHarness& harness) -> std::unique_ptr<VPNControl> {
                                        // The harness calls this while ConnectionTest is still
                                        // being built. It may touch only `selective` and
                                        // `helperRoot`, which belong to the earlier base; this
                                        // class's own members do not exist yet.
                                        selective.emplace(harness.defaults);
                                        return std::make_unique<VPNRunner>(harness.seams.entries, *selective,
                                                                           helperRoot.system());
                                    }}) {
    ServiceOrigins origins = Service::origins();
    origins.connectivityCheck = probe.url(checkPath);
    EXPECT_TRUE(Service::configure(origins));
    probe.route(checkPath, [this](const FakeRequest&) {
        QMutexLocker lock(&reachableLock_);
        // The empty host is ruled out first, because every document contains an empty string and
        // the check would pass.
        const bool passes =
            !reachable_.isEmpty() && helperRoot.engineDocument().contains(reachable_.toUtf8());
        return FakeResponse::text({}, passes ? 204 : 503);
    });
    model.vpnMessage.setObserver([this](const QString&) { messages.append(model.vpnMessage()); });
}

void RootConnectionTest::SetUp() {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the helper installs and runs as root";
}

void RootConnectionTest::TearDown() {
    // Checks still pausing run out, and whatever they start with them, so none is left suspended.
    EXPECT_TRUE(runUntil([&] {
        // Pauses longer than 2 seconds may stay pending; waiting for them too could keep this from
        // ending.
        const QList<std::chrono::milliseconds> delays = seams.scheduler.pendingDelays();
        return !model.isBusy() &&
               std::none_of(delays.begin(), delays.end(), [](auto d) { return d <= 2000ms; });
    }));
    ConnectionTest::TearDown();
}

void RootConnectionTest::signInWithServers(const QStringList& links) {
    subscriptionServer.serve(home, body(links));
    signIn();
    model.activateCurrentMac();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.activationConfirmed() && model.nodes().size() == links.size() && settled(); },
        10000));
}

void RootConnectionTest::reachableThrough(const QString& host) {
    QMutexLocker lock(&reachableLock_);
    reachable_ = host;
}

bool RootConnectionTest::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor(
        [&] {
            // Every poll moves the clock by 1.2 seconds, so a pause of 2 seconds ends on the
            // second one.
            seams.scheduler.advance(1200ms);
            return done();
        },
        int(timeout.count()));
}

VPNNode RootConnectionTest::serverNamed(const QString& name) const {
    for (const VPNNode& node : model.nodes())
        if (node.name == name)
            return node;
    // Marks the test as failed and goes on with an empty node; an ASSERT_ cannot stand in a
    // function that returns a value.
    ADD_FAILURE() << "no server " << name.toStdString();
    return {};
}
