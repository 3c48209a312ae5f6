#pragma once

// The model with scripted VPN control, a probe fake answering the post-connect check, and the status
// lines it showed, for the tests of the VPN button, the switch and the failover.
#include "ConnectionFixture.h"
#include "FakeHttpServer.h"
#include "Service.h"

#include <QMutex>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The server the engine runs with, as the model keeps it.
struct ConnectedNode : VelmoraModel {
    static QString get(const VelmoraModel& model) { return model.*(&ConnectedNode::connectedNodeID_); }
    static void set(VelmoraModel& model, const QString& id) {
        model.*(&ConnectedNode::connectedNodeID_) = id;
    }
};

inline VPNNode node(const QString& name, int port = 443) {
    VPNNode n;
    n.id = u"vless://id@"_s + name + u".example.com:"_s + QString::number(port) + u"#"_s + name;
    n.name = name;
    n.host = name + u".example.com"_s;
    n.port = port;
    return n;
}

class VPNToggleTest : public ConnectionTest {
protected:
    explicit VPNToggleTest(const HarnessOptions& options = {})
        : ConnectionTest(options) {
        signIn();
        model.nodes.set({a, tunnel});
        model.selectedNodeID.set(a.id);
        model.activationConfirmed.set(true);
        answerActivation(true);
        baseline = seams.vpn.operations().size();
        // The post-connect check asks the probe fake, which lets the Internet through unless told.
        ServiceOrigins origins = Service::origins();
        origins.connectivityCheck = probe.url(probePath);
        EXPECT_TRUE(Service::configure(origins));
        probe.route(probePath, [this](const FakeRequest&) {
            QMutexLocker lock(&probeMutex);
            return FakeResponse::text({}, probeAnswers.isEmpty() ? probeDefault : probeAnswers.takeFirst());
        });
        model.vpnMessage.setObserver([this](const QString&) { messages.append(model.vpnMessage()); });
    }

    void TearDown() override {
        seams.vpn.release();
        probe.release(probePath);
        // Checks still waiting or probing run out, and whatever they start with them; a probe that
        // passes starts no further switch. The probes must stay still for a few rounds, as a reply
        // may take a while to reach its check on a loaded machine.
        answerNextProbes({});
        answerProbes(204);
        qsizetype probed = -1;
        for (int round = 0, still = 0; round < 40 && still < 3; ++round) {
            still = probed == probes() ? still + 1 : 0;
            probed = probes();
            EXPECT_TRUE(finish());
            QTest::qWait(30);
        }
        EXPECT_TRUE(finish());
        // A text shown while the harness goes no longer reaches the list, which goes first.
        model.vpnMessage.setObserver({});
        ConnectionTest::TearDown();
    }

    qsizetype probes() const { return probe.requests(probePath).size(); }
    void answerProbes(int status) {
        QMutexLocker lock(&probeMutex);
        probeDefault = status;
    }
    // The next probes answer these, in turn; then the default again.
    void answerNextProbes(const QList<int>& statuses) {
        QMutexLocker lock(&probeMutex);
        probeAnswers = statuses;
    }
    // From a stopped engine, connects A listed first before `others`; A's check fails, so the failover
    // picks among them.
    void connectFailingA(const QList<VPNNode>& others) {
        model.vpnActive.set(false);
        seams.vpn.setRunning(false);
        model.nodes.set(QList<VPNNode>{a} + others);
        model.selectedNodeID.set(a.id);
        answerNextProbes({503, 503});
        model.toggleVPN();
    }
    // Runs transitions and checks until `probeCount` probes were answered in all.
    bool waitForProbes(qsizetype probeCount) {
        return QTest::qWaitFor(
            [&] {
                seams.scheduler.advance(1200ms);
                return probes() >= probeCount && !model.isBusy();
            },
            10000);
    }

    void answerActivation(bool activated, std::chrono::milliseconds delay = 0ms) {
        FakeResponse reply = FakeResponse::json({{"ok", true}, {"activated", activated}});
        reply.headerDelay = delay;
        portal.server.route(FakePortal::activationPath(home), reply);
    }

    // Lets whatever runs end: helper calls return, settle times and check pauses pass in virtual time.
    bool finish() {
        const bool done = QTest::qWaitFor(
            [&] {
                seams.scheduler.advance(1200ms);
                const QList<std::chrono::milliseconds> delays = seams.scheduler.pendingDelays();
                const bool pausing =
                    std::any_of(delays.begin(), delays.end(), [](auto d) { return d <= 2000ms; });
                return !model.isBusy() && !model.activationBusy() && !pausing;
            },
            5000);
        return done && settled();
    }

    // What reached VPN control since the sign-in (whose refresh reads the engine state).
    QStringList operations() const { return seams.vpn.operations().mid(baseline); }
    QList<FakeVPNControl::Call> calls() const { return seams.vpn.calls().mid(baseline); }

    qsizetype activationChecks() const { return portalRequests(FakePortal::activationPath(home)); }

    const VPNNode a = node(u"A"_s);
    const VPNNode tunnel = node(u"T"_s, 465);
    qsizetype baseline = 0;
    static inline const QString probePath = u"/generate_204"_s;
    FakeHttpServer probe;
    QMutex probeMutex;
    QList<int> probeAnswers;
    int probeDefault = 204;
    QStringList messages;

    // Runs transitions and checks until the status line has shown `message` (from this call on).
    bool runUntil(const QString& message) {
        const qsizetype from = messages.size();
        return QTest::qWaitFor(
            [&] {
                seams.scheduler.advance(1200ms);
                return messages.mid(from).contains(message);
            },
            15000);
    }
    // The servers of the connects since call `fromCall`, named as the server list names them now.
    QStringList connected(qsizetype fromCall = 0) const {
        QStringList names;
        for (const FakeVPNControl::Call& call : calls().mid(fromCall))
            if (call.operation == u"connect"_s)
                for (const VPNNode& n : model.nodes())
                    if (n.id == call.node)
                        names.append(n.name);
        return names;
    }
};
