// The VPN button: the decision, the transition through the helper, the status refresh and the repair.
#include "ModelKeys.h"
#include "Translation.h"
#include "VPNError.h"
#include "VPNParser.h"
#include "VPNToggleFixture.h"

#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives the model's VPN button against a scripted helper, a virtual clock and fake portal and
// probe servers, and compares the status text with the ordered log of helper calls. A typical test
// holds the helper, presses the button, checks the state while the call is blocked, releases it,
// moves the clock past the 1200 ms settle time and checks what was read back. Later tests let the
// connectivity probe fail, follow the move from server to server, and interrupt it with the user's
// own actions. The logs of calls, messages and probes grow through a whole test, so many checks
// compare against a count taken beforehand. The last tests cover the choice between two entry
// hosts for one server and the English form of the texts.
const QString chooseFirst = u"Сначала загрузите серверы и выберите страну."_s;
const QString confirming = u"Подтверждаем активацию компьютера на сервере…"_s;
const QString denied = u"Компьютер не активирован или 3x-ui недоступна. Подключение запрещено."_s;
const QString activateFirst = u"Сначала активируйте этот компьютер в подписке через 3x-ui."_s;
const QString connecting = u"Подключаю VPN через системную службу…"_s;
const QString disconnecting = u"Отключаю VPN…"_s;
const QString engineRuns = u"VPN-движок запущен · проверьте внешний IP и DNS"_s;
const QString engineFailed = u"VPN-движок не запустился. Проверьте разрешения и журнал системы."_s;
const QString stillRunning = u"Служба VPN всё ещё работает. Проверьте разрешения системы."_s;
const QString off = u"VPN отключён"_s;
// Close to engineRuns but a different text: this one comes from the status refresh, the other from
// a connect the button made. Comparing whole strings tells the two paths apart.
const QString serviceActive = u"VPN-служба активна · проверьте внешний IP и DNS"_s;
const QString restoring = u"Восстанавливаю системную службу…"_s;
const QString restored = u"Служба восстановлена. Теперь нажмите «Подключить VPN»."_s;

// The arguments follow the move: the server that failed first, then the next one. A second step of
// a run from A reads "B" to "C", so from is the last server tried and not the one where the run
// began.
QString trying(const QString& from, const QString& to) {
    return u"«"_s + from + u"» не отвечает из вашей сети — пробую «"_s + to + u"»…"_s;
}
// The order is the reverse of trying: the server reached comes first, then the server where the
// run started.
QString through(const QString& node, const QString& origin) {
    return u"✅ Подключено через «"_s + node + u"»: сервер «"_s + origin + u"» недоступен из вашей сети."_s;
}
const QString noServerWorks =
    u"⚠️ Интернет через VPN не открывается ни через один сервер. Попробуйте другую сеть или «Vovuz ed ozura»."_s;

} // namespace

TEST_F(VPNToggleTest, TheToggleDecides) {
    // One row is a change to a common starting state plus the text, the helper calls and the
    // portal requests that a single press must produce.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        QString message;            // after the toggle has run to its end
        QStringList operations;     // what reached VPN control
        qsizetype activationChecks; // sent by the toggle
    };
    // Written into the message before each press. A row that expects it proves that the press
    // wrote no text at all, which an empty string could not show as plainly.
    const QString untouched = u"untouched"_s;
    // The rows differ in how far the press gets. With subscription 0, for instance, the confirming
    // text is written but no request goes out, so that text stays, with no helper call and a count
    // of 0 checks.
    const Case cases[] = {
        {"busy", [this] { model.isBusy.set(true); }, untouched, {}, 0},
        {"servers loading", [this] { model.isLoadingServers.set(true); }, untouched, {}, 0},
        {"off, no servers", [this] { model.nodes.set({}); }, chooseFirst, {}, 0},
        {"off, selection matches no server",
         [this] { model.selectedNodeID.set(u"vless://gone"_s); },
         chooseFirst,
         {},
         0},
        {"on, no server selected",
         [this] {
             // Besides the missing server, activation is withdrawn too: turning the VPN off must
             // depend on neither, or a user who lost activation could not disconnect.
             model.vpnActive.set(true);
             model.selectedNodeID.set({});
             model.activationConfirmed.set(false);
         },
         off,
         {u"disconnect"_s, u"isRunning"_s},
         0},
        {"DNS-tunnel server: no portal, no re-check",
         [this] { model.selectedNodeID.set(tunnel.id); },
         engineRuns,
         {u"connect"_s, u"isRunning"_s},
         0},
        {"ordinary server, confirmed again", [] {}, engineRuns, {u"connect"_s, u"isRunning"_s}, 1},
        {"ordinary server, the portal now denies", [this] { answerActivation(false); }, denied, {}, 1},
        {"not activated", [this] { model.activationConfirmed.set(false); }, activateFirst, {}, 0},
        {"activation check running, though confirmed before",
         [this] { model.activationBusy.set(true); },
         activateFirst,
         {},
         0},
        {"the check cannot run", [this] { model.selectedSubscriptionID.set(0); }, confirming, {}, 0},
    };
    // All rows share one model, so every field that a setUp may change is put back first. A new
    // row that touches another field needs its reset here as well, or it leaks into the rows after
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VelmoraModel& m = model;
        m.vpnActive.set(false);
        m.isBusy.set(false);
        m.isLoadingServers.set(false);
        m.activationBusy.set(false);
        m.activationConfirmed.set(true);
        m.selectedSubscriptionID.set(home);
        m.nodes.set({a, tunnel});
        m.selectedNodeID.set(a.id);
        // The granting answer is installed before setUp runs, so that the denial row can replace
        // it.
        answerActivation(true);
        seams.vpn.setRunning(m.vpnActive());
        m.vpnMessage.set(untouched);
        // The call log is not cleared between rows. The counts taken here let the checks below
        // look at this row's share alone.
        const qsizetype operationsBefore = operations().size();
        const qsizetype checksBefore = activationChecks();
        c.setUp();
        // The flags are noted before the press because the press raises them itself. Only a flag
        // that the row had set by hand is cleared afterwards; clearing them regardless would wipe
        // the mark of an operation still under way.
        const bool busyBefore = m.isBusy();
        const bool checkBusyBefore = m.activationBusy();
        const bool loadingBefore = m.isLoadingServers();
        // Repeated after setUp, which may have turned vpnActive on: the scripted engine must agree
        // with the model before the press.
        seams.vpn.setRunning(m.vpnActive());

        m.toggleVPN();
        if (busyBefore)
            m.isBusy.set(false);
        if (checkBusyBefore)
            m.activationBusy.set(false);
        if (loadingBefore)
            m.isLoadingServers.set(false);
        ASSERT_TRUE(finish());
        EXPECT_EQ(m.vpnMessage(), c.message);
        // If 6 calls were logged before this row, mid(6) leaves the calls it added, in order. An
        // empty list means the helper was not reached.
        EXPECT_EQ(operations().mid(operationsBefore), c.operations);
        EXPECT_EQ(activationChecks() - checksBefore, c.activationChecks);
    }
    // The table compares operation names, not arguments, so the DNS-tunnel row's connect is looked
    // up afterwards to check that the helper was told which kind of server it starts.
    const QList<FakeVPNControl::Call> all = calls();
    const auto tunnelConnect = std::find_if(all.begin(), all.end(), [&](const FakeVPNControl::Call& call) {
        return call.operation == u"connect"_s && call.node == tunnel.id;
    });
    ASSERT_NE(tunnelConnect, all.end());
    EXPECT_TRUE(tunnelConnect->dnsTunnel);
}

TEST_F(VPNToggleTest, ConnectSettlesThenReadsTheEngineBack) {
    model.routingMode.set(VPNRoutingMode::full);
    // Blocks the next helper call, which makes the state between the request and its result
    // observable.
    seams.vpn.hold();
    model.toggleVPN();
    // The press returns before the portal has answered, so the first text is about activation. The
    // connecting text follows once the answer lets the connect go to the helper.
    EXPECT_EQ(model.vpnMessage(), confirming);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    EXPECT_EQ(model.vpnMessage(), connecting);
    EXPECT_TRUE(model.isBusy());

    // While the helper call blocks, the main thread serves events and the button stays refused.
    bool served = false;
    QTimer::singleShot(0, &model, [&] { served = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return served; }, 1000));
    model.toggleVPN();
    model.repairVPNService();
    // Still 1: neither the second press nor the repair queued another call behind the blocked one.
    EXPECT_EQ(seams.vpn.held(), 1);
    EXPECT_TRUE(model.isBusy());
    EXPECT_EQ(model.vpnMessage(), connecting);

    seams.vpn.release();
    // The settle timer is armed only after the helper's result is back on the main thread.
    // Advancing the virtual clock before the timer is pending would not count towards it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.scheduler.pendingDelays().contains(1200ms); }, 5000));
    EXPECT_EQ(operations(), QStringList{u"connect"_s}) << "the state is read after the settle time";
    // 1199 ms and then 1 ms pin the boundary: at 1199 the model must still be busy, and at 1200 it
    // may read the engine and finish.
    seams.scheduler.advance(1199ms);
    // Gives the event loop real time, so that a read made too early would show up as a cleared
    // busy flag.
    QTest::qWait(20);
    EXPECT_TRUE(model.isBusy());
    seams.scheduler.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 5000));
    EXPECT_TRUE(model.vpnActive());
    EXPECT_EQ(model.vpnMessage(), engineRuns);
    EXPECT_EQ(ConnectedNode::get(model), a.id);
    // Exactly one connect and one state read. The connect carries the routing mode set at the
    // start of the test.
    ASSERT_EQ(calls().size(), 2);
    EXPECT_EQ(calls()[0].node, a.id);
    EXPECT_EQ(calls()[0].mode, VPNRoutingMode::full);
    EXPECT_FALSE(calls()[0].dnsTunnel);

    // The engine refuses to stop: the model shows what the helper answered, not what was asked.
    model.selectedNodeID.set({});
    // Applies to the next disconnect. No server is selected at this point, which also shows that
    // stopping does not need one.
    seams.vpn.failNext(u"disconnect"_s, VPNError::command(u"helper says no"_s));
    seams.vpn.hold();
    model.toggleVPN();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    EXPECT_EQ(model.vpnMessage(), disconnecting);
    seams.vpn.release();
    // The clock is not advanced here. If the failure path waited for the settle time, the model
    // would stay busy and this wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 5000)) << "no settle after a failure";
    EXPECT_EQ(model.vpnMessage(), u"helper says no"_s);
    EXPECT_TRUE(model.vpnActive());
    EXPECT_EQ(ConnectedNode::get(model), a.id) << "kept while the engine runs and no server is named";

    // A stop that returns while the engine still runs.
    seams.vpn.hold();
    model.toggleVPN();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    seams.vpn.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.scheduler.pendingDelays().contains(1200ms); }, 5000));
    // Set after the disconnect has returned and before the clock moves, so this is the state that
    // the read after the settle time finds. Set earlier, it would not describe an engine that
    // outlives its own stop.
    seams.vpn.setRunning(true);
    ASSERT_TRUE(finish());
    EXPECT_TRUE(model.vpnActive());
    EXPECT_EQ(model.vpnMessage(), stillRunning);
}

TEST_F(VPNToggleTest, RefusedAndFailedConnects) {
    // The helper refuses: its own text at once, no settle time.
    seams.vpn.failNext(u"connect"_s, VPNError::command(u"ERR engine refused"_s));
    // The DNS-tunnel server takes the portal check out of the picture, so the failures below can
    // come from the helper alone.
    model.selectedNodeID.set(tunnel.id);
    model.toggleVPN();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 5000));
    EXPECT_EQ(model.vpnMessage(), u"ERR engine refused"_s);
    EXPECT_FALSE(model.vpnActive());
    EXPECT_TRUE(ConnectedNode::get(model).isEmpty());
    // The absent 1200 ms timer shows that a refusal ends the attempt directly instead of waiting
    // for an engine that was not started.
    EXPECT_FALSE(seams.scheduler.pendingDelays().contains(1200ms));

    // The call returned, yet the engine is not running after the settle time.
    seams.vpn.hold();
    model.toggleVPN();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    seams.vpn.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.scheduler.pendingDelays().contains(1200ms); }, 5000));
    // The counterpart of a stop that does not stop: the connect succeeded, but the engine is gone
    // by the time the state is read. No helper text exists in this case, so the model supplies its
    // own.
    seams.vpn.setRunning(false);
    ASSERT_TRUE(finish());
    EXPECT_FALSE(model.vpnActive());
    EXPECT_EQ(model.vpnMessage(), engineFailed);
    EXPECT_TRUE(ConnectedNode::get(model).isEmpty());
}

TEST_F(VPNToggleTest, TheStatusRefreshLeavesTheTextAloneWhileBusy) {
    struct Case {
        bool running;
        bool busy;
        QString message;
    };
    // All four combinations of engine state and busy flag. The engine state is taken over in each
    // of them; the text changes only when no operation owns it.
    const Case cases[] = {
        {true, false, serviceActive},
        {false, false, off},
        {true, true, u"kept"_s},
        {false, true, u"kept"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << c.busy);
        model.vpnMessage.set(u"kept"_s);
        // Starts from the opposite of the expected value. Otherwise the wait below would be met
        // before the refresh had answered, and the text would be checked too soon.
        model.vpnActive.set(!c.running);
        model.isBusy.set(c.busy);
        seams.vpn.setRunning(c.running);
        model.updateVPNStatus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.vpnActive() == c.running; }, 5000));
        EXPECT_EQ(model.vpnMessage(), c.message);
        model.isBusy.set(false);
    }
    EXPECT_TRUE(ConnectedNode::get(model).isEmpty()) << "the refresh does not name a server";
}

TEST_F(VPNToggleTest, Repair) {
    // Two refusals, each with one reason in force: first the VPN is on, then it is off but the
    // model is busy. The empty log after both covers them together.
    model.vpnActive.set(true);
    model.repairVPNService();
    model.vpnActive.set(false);
    model.isBusy.set(true);
    model.repairVPNService();
    model.isBusy.set(false);
    EXPECT_TRUE(operations().isEmpty()) << "refused while on or busy";

    seams.vpn.failNext(u"repair"_s, VPNError::command(u"install refused"_s));
    seams.vpn.hold();
    model.repairVPNService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    EXPECT_TRUE(model.isBusy());
    EXPECT_EQ(model.vpnMessage(), restoring);
    seams.vpn.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 5000));
    // The state is read after a failed repair too, as the full log at the end shows, yet that read
    // must not replace the helper's text with a general one.
    EXPECT_EQ(model.vpnMessage(), u"install refused"_s);

    // vpnActive is false here, so it can turn true only through the state read after the repair.
    seams.vpn.setRunning(true);
    model.repairVPNService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 5000));
    EXPECT_EQ(model.vpnMessage(), restored);
    EXPECT_TRUE(model.vpnActive()) << "the state read after the repair";
    // The first pair belongs to the failed repair and the second to the successful one: a failure
    // does not skip the read.
    EXPECT_EQ(operations(), (QStringList{u"repair"_s, u"isRunning"_s, u"repair"_s, u"isRunning"_s}));
}

// A repair started while the toggle waits for the portal: the check's answer must not start a connect
// beside it.
TEST_F(VPNToggleTest, TheReCheckDoesNotConnectBesideARepair) {
    // The delay keeps the portal's answer outstanding long enough for the repair to start first.
    answerActivation(true, 300ms);
    model.toggleVPN();
    EXPECT_EQ(model.vpnMessage(), confirming);
    seams.vpn.hold();
    // Accepted although the toggle has begun: while the toggle waits for the portal it does not
    // yet hold the busy flag. That gap is why the answer has to look at the state again before it
    // connects.
    model.repairVPNService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.activationBusy(); }, 5000));
    // With the repair still blocked, a wrongly started connect gets time to reach the helper's log
    // before anything is released.
    QTest::qWait(20);
    seams.vpn.release();
    ASSERT_TRUE(finish());
    EXPECT_EQ(operations(), (QStringList{u"repair"_s, u"isRunning"_s}));
    EXPECT_EQ(model.vpnMessage(), restored);
}

TEST_F(VPNToggleTest, ChoosingAServer) {
    // A port of its own makes the stored address distinguishable: the host and 8443 are saved
    // joined by a colon, next to the name.
    const VPNNode b = node(u"B"_s, 8443);
    model.nodes.set({a, b, tunnel});
    model.chooseServer(a.id);
    EXPECT_FALSE(defaults.stringValue(ModelKeys::lastServerName)) << "the selected server: nothing stored";

    // The VPN off: the choice is selected and remembered, nothing is sent.
    model.chooseServer(b.id);
    EXPECT_EQ(model.selectedNodeID(), b.id);
    EXPECT_EQ(defaults.stringValue(ModelKeys::lastServerName), u"B"_s);
    EXPECT_EQ(defaults.stringValue(ModelKeys::lastServerAddr), u"B.example.com:8443"_s);
    EXPECT_TRUE(operations().isEmpty());
}

TEST_F(VPNToggleTest, SwitchingARunningVPN) {
    const VPNNode b = node(u"B"_s);
    const VPNNode c = node(u"C"_s);
    model.nodes.set({a, b, c, tunnel});
    model.vpnActive.set(true);
    // Builds a running VPN without going through a connect. The active flag, the connected server
    // and the scripted engine have to be set together, or the switch would start from a state that
    // contradicts itself.
    ConnectedNode::set(model, a.id);
    seams.vpn.setRunning(true);

    // A third choice while the switch runs is taken up when it ends.
    seams.vpn.hold();
    model.chooseServer(b.id);
    EXPECT_TRUE(model.isBusy());
    EXPECT_EQ(model.vpnMessage(), u"Переключаю на «B»…"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    // The switch to B holds the helper, so this choice cannot be sent now. It is kept and starts a
    // second connect once B's has settled.
    model.chooseServer(c.id);
    EXPECT_EQ(seams.vpn.held(), 1);
    seams.vpn.release();
    ASSERT_TRUE(finish());
    EXPECT_EQ(operations(), (QStringList{u"connect"_s, u"isRunning"_s, u"connect"_s, u"isRunning"_s}))
        << "ordinary servers replace the running engine without a stop";
    // Calls alternate between connect and isRunning, so the two connects sit at indexes 0 and 2.
    EXPECT_EQ(calls()[0].node, b.id);
    EXPECT_EQ(calls()[2].node, c.id);
    EXPECT_EQ(ConnectedNode::get(model), c.id);
    EXPECT_EQ(model.vpnMessage(), u"Подключено: C"_s);
    EXPECT_TRUE(model.vpnActive());

    // To and from a DNS-tunnel server the engine is stopped first.
    for (const VPNNode& next : {tunnel, a}) {
        SCOPED_TRACE(next.name.toStdString());
        const qsizetype before = operations().size();
        model.chooseServer(next.id);
        ASSERT_TRUE(finish());
        EXPECT_EQ(operations().mid(before), (QStringList{u"disconnect"_s, u"connect"_s, u"isRunning"_s}));
        EXPECT_EQ(ConnectedNode::get(model), next.id);
    }

    // A refused switch shows the helper's text; the engine state read at once decides the rest.
    const qsizetype before = operations().size();
    seams.vpn.failNext(u"connect"_s, VPNError::command(u"refused B"_s));
    // The refused switch also leaves no engine behind, so the read must clear both the active flag
    // and the connected server while the refusal stays on screen.
    seams.vpn.setRunning(false);
    model.chooseServer(b.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isBusy(); }, 5000));
    EXPECT_EQ(operations().mid(before), (QStringList{u"connect"_s, u"isRunning"_s}));
    EXPECT_EQ(model.vpnMessage(), u"refused B"_s);
    EXPECT_FALSE(model.vpnActive());
    EXPECT_TRUE(ConnectedNode::get(model).isEmpty());
}

TEST_F(VPNToggleTest, TheProbeAfterAConnect) {
    struct Case {
        const char* what;
        // HTTP statuses given out in turn, one for each probe request.
        QList<int> answers;
        qsizetype probes;
    };
    // Both 204 and 200 count as working. A check makes up to two attempts, so a single 503 does
    // not move the user to another server.
    const Case cases[] = {
        {"204 at once", {204}, 1},
        {"one failed attempt, then 200", {503, 200}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answerNextProbes(c.answers);
        // Each row must begin switched off, or the second press would disconnect instead of
        // connecting.
        model.vpnActive.set(false);
        seams.vpn.setRunning(false);
        const qsizetype before = probes();
        model.toggleVPN();
        ASSERT_TRUE(waitForProbes(before + c.probes));
        ASSERT_TRUE(finish());
        // Leaves time for a surplus probe to arrive before the exact count is compared.
        QTest::qWait(50);
        EXPECT_EQ(probes() - before, c.probes);
        EXPECT_EQ(model.vpnMessage(), engineRuns) << "a first connect that works keeps its text";
        EXPECT_EQ(ConnectedNode::get(model), a.id);
    }
    EXPECT_EQ(connected(), (QStringList{u"A"_s, u"A"_s}));
    // The probe request must carry no cookies.
    EXPECT_TRUE(probe.requests(probePath)[0].header("Cookie").isEmpty());

    // No check after a DNS-tunnel connect.
    const qsizetype before = probes();
    model.vpnActive.set(false);
    model.selectedNodeID.set(tunnel.id);
    model.toggleVPN();
    ASSERT_TRUE(finish());
    // Moves well past the settle time, so that a probe scheduled for later would have come due
    // before the count is compared.
    seams.scheduler.advance(5000ms);
    QTest::qWait(50);
    EXPECT_EQ(probes(), before);
}

TEST_F(VPNToggleTest, FailoverTriesFourMoreServersThenWarns) {
    QList<VPNNode> servers;
    // Six servers against a limit of five connects: the first choice and four replacements. F
    // exists to show that the run ends by count and not because the list is exhausted.
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s})
        servers.append(node(name));
    model.nodes.set(servers);
    answerProbes(503);
    model.toggleVPN();
    ASSERT_TRUE(runUntil(noServerWorks));
    EXPECT_EQ(connected(), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s})) << "F is never tried";
    QStringList steps;
    // Other texts, such as the connecting one, are mixed into the log, so only moves and the final
    // warning are kept. Five servers give four moves and one warning.
    for (const QString& m : messages)
        if (m.contains(u"не отвечает"_s) || m == noServerWorks)
            steps.append(m);
    EXPECT_EQ(steps, (QStringList{trying(u"A"_s, u"B"_s), trying(u"B"_s, u"C"_s), trying(u"C"_s, u"D"_s),
                                  trying(u"D"_s, u"E"_s), noServerWorks}));
    EXPECT_TRUE(model.vpnActive()) << "the VPN stays on the last server tried";
    EXPECT_EQ(ConnectedNode::get(model), servers[4].id);
    // The selection and the remembered name follow the run to E, so the interface and the next
    // start agree with the server in use.
    EXPECT_EQ(model.selectedNodeID(), servers[4].id);
    EXPECT_EQ(defaults.stringValue(ModelKeys::lastServerName), u"E"_s);
}

TEST_F(VPNToggleTest, FailoverReachesAWorkingServer) {
    const VPNNode b = node(u"B"_s);
    model.nodes.set({a, b});
    // Two 503 answers use up both of A's attempts. B's probe then gets an ordinary, passing
    // answer.
    answerNextProbes({503, 503});
    model.toggleVPN();
    ASSERT_TRUE(runUntil(through(u"B"_s, u"A"_s)));
    EXPECT_EQ(connected(), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_TRUE(messages.contains(trying(u"A"_s, u"B"_s)));
}

TEST_F(VPNToggleTest, FailoverCandidates) {
    struct Case {
        const char* what;
        QList<VPNNode> others;
        QString next; // empty: the final warning
    };
    // The list order is chosen to work against the ranking. Y stands last and must still win; in
    // the second row Home stands first and is passed over for the first reserve server, whose name
    // is matched in upper case too. The third row holds no usable server, so the warning follows
    // at once.
    const Case cases[] = {
        {"unavailable, home, DNS-tunnel and reserve servers come after an ordinary one",
         {node(u"🔴 Red"_s), node(u"Home"_s, 31443), node(u"Tunnel"_s, 465), node(u"Резервный"_s),
          node(u"Y"_s)},
         u"Y"_s},
        {"only reserve servers: the first of them",
         {node(u"Home"_s, 31443), node(u"сервер РЕЗЕРВ"_s), node(u"резерв 2"_s)},
         u"сервер РЕЗЕРВ"_s},
        {"nothing to try", {node(u"🔴 Red"_s), node(u"Tunnel"_s, 465)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connectFailingA(c.others);
        const QString expected = c.next.isEmpty() ? noServerWorks : through(c.next, u"A"_s);
        ASSERT_TRUE(runUntil(expected));
        // The run has to end completely before the next row reuses the model.
        ASSERT_TRUE(finish());
    }
}

TEST_F(VPNToggleTest, TheUsersOwnConnectStartsANewRun) {
    const VPNNode b = node(u"B"_s);
    const VPNNode c = node(u"C"_s);
    model.nodes.set({a, b, c});
    answerProbes(503);
    // The switch to B fails: the run is left open with A and B tried.
    model.toggleVPN();
    // Stops at the moment A's connect has settled but its probe has not yet failed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seams.scheduler.advance(1200ms);
            return model.vpnMessage() == engineRuns;
        },
        5000));
    // Armed only now because it hits the next connect. Armed before the first press, it would have
    // refused A and no run would have begun.
    seams.vpn.failNext(u"connect"_s, VPNError::command(u"switch refused"_s));
    ASSERT_TRUE(runUntil(u"switch refused"_s));
    ASSERT_TRUE(finish());

    // The user turns the VPN off and on again, on A.
    model.toggleVPN();
    ASSERT_TRUE(finish());
    EXPECT_FALSE(model.vpnActive());
    // With the VPN off this only selects A; the press after it makes the connection.
    model.chooseServer(a.id);
    model.toggleVPN();
    // Tells a fresh run from a resumed one. If A and B were still marked as tried, the next server
    // would be C and the text would name C instead of B.
    ASSERT_TRUE(runUntil(trying(u"A"_s, u"B"_s))) << model.vpnMessage().toStdString();
}

// While A's probe is held, the user turns the VPN off: whether the disconnect has ended or still runs
// at the helper when the probe fails, the late failure moves to no server and says nothing.
TEST_F(VPNToggleTest, ADisconnectDuringTheProbeDropsTheCheck) {
    const VPNNode b = node(u"B"_s);
    for (const bool disconnectRuns : {false, true}) {
        SCOPED_TRACE(disconnectRuns ? "the disconnect still runs" : "the disconnect has ended");
        const qsizetype probed = probes();
        // Set before connecting, so that A's first probe is caught when it arrives. The loop below
        // keeps moving the clock until that happens.
        probe.hold(probePath);
        connectFailingA({b});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                seams.scheduler.advance(1200ms);
                return probe.held(probePath) == 1;
            },
            5000));
        // Both marks are taken after A's connect, so the checks at the end see only what follows
        // the user's disconnect.
        const qsizetype fromMessage = messages.size();
        const qsizetype fromCall = calls().size();
        if (disconnectRuns)
            seams.vpn.hold();
        model.toggleVPN();
        if (disconnectRuns)
            ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
        else
            ASSERT_TRUE(finish());
        probe.release(probePath);
        // Both of A's attempts must have been made, since the check gives its verdict after the
        // second. Waiting for one would end the test before the late failure exists.
        ASSERT_TRUE(QTest::qWaitFor([&] { return probes() == probed + 2; }, 5000));
        QTest::qWait(50); // the failed probe reaches the check
        seams.vpn.release();
        ASSERT_TRUE(finish());

        // The late verdict must start no connect: the user's decision to stop outranks the run.
        EXPECT_EQ(connected(fromCall), QStringList());
        for (const QString& m : messages.mid(fromMessage))
            EXPECT_FALSE(m.contains(u"не отвечает"_s)) << m.toStdString();
        EXPECT_EQ(model.vpnMessage(), off);
        EXPECT_FALSE(model.vpnActive());
        EXPECT_EQ(model.selectedNodeID(), a.id);
    }
}

// While A's probe is held, the user switches to C, which works: A's late failure leaves C connected.
TEST_F(VPNToggleTest, ASwitchDuringTheProbeDropsTheCheck) {
    const VPNNode b = node(u"B"_s);
    const VPNNode c = node(u"C"_s);
    const qsizetype probed = probes();
    probe.hold(probePath);
    connectFailingA({b, c});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seams.scheduler.advance(1200ms);
            return probe.held(probePath) == 1;
        },
        5000));
    model.chooseServer(c.id);
    // The switch has a settle time of its own, so the clock is moved until the model is free
    // again, while A's probe stays held.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seams.scheduler.advance(1200ms);
            return !model.isBusy();
        },
        5000));
    ASSERT_EQ(probe.held(probePath), 1) << "C's own check has not probed yet";
    probe.release(probePath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes() == probed + 2; }, 5000));
    QTest::qWait(50);                       // the failed probe reaches A's check
    // The first two requests belong to A, the third to C. Counting them keeps A's failure and C's
    // success apart, although both go to the same address.
    ASSERT_TRUE(waitForProbes(probed + 3)); // C's check passes
    ASSERT_TRUE(finish());

    // B is the server a failover from A would have taken. Its absence shows that A's check was
    // dropped and not merely overtaken.
    EXPECT_EQ(connected(), (QStringList{u"A"_s, u"C"_s}));
    for (const QString& m : messages)
        EXPECT_FALSE(m.contains(u"не отвечает"_s)) << m.toStdString();
    EXPECT_EQ(model.vpnMessage(), u"Подключено: C"_s);
    EXPECT_EQ(model.selectedNodeID(), c.id);
    EXPECT_EQ(ConnectedNode::get(model), c.id);
}

// The failover run as the model keeps it.
struct FailoverRun : VelmoraModel {
    // The member pointer is named through the derived struct, which gives access to protected
    // members, but its type belongs to VelmoraModel. It can therefore be applied to a plain model,
    // and no FailoverRun object is ever created.
    static QSet<QString> tried(const VelmoraModel& model) { return model.*(&FailoverRun::failoverTried_); }
    static bool going(const VelmoraModel& model) { return model.*(&FailoverRun::failingOver_); }
};

const QString mainEntry = u"vpn.test.invalid"_s;
const QString secondEntry = u"second.test.invalid"_s;
const QString entriesPath = u"/routing/entries.json"_s;

// The service's entries with a second host that answers clearly faster, and a list on the portal that
// names the port of its servers.
EntryPick::Settings secondEntryFaster(const FakePortal& portal) {
    EntryPick::Settings settings;
    settings.entriesURLs = {portal.server.url(entriesPath)};
    settings.mainHost = mainEntry;
    settings.ourEntry = secondEntry;
    // A fixed measurement in place of a real connection: 10 for the second host and 40 for others,
    // where the lower value is the faster host.
    settings.handshake = [](const QString& host, int) -> std::optional<int> {
        return host == secondEntry ? 10 : 40;
    };
    settings.entryPort = [](const QJsonObject& entry) -> std::optional<int> {
        return entry.value(u"port"_s).toInt();
    };
    return settings;
}

// The real entry choice between the model and the scripted control, as the runner makes it.
class AlternativeEntryTest : public VPNToggleTest {
protected:
    AlternativeEntryTest()
        : VPNToggleTest(HarnessOptions{secondEntryFaster, {}}) {
        portal.server.route(entriesPath,
                            FakeResponse::json({{"entries", QJsonArray{QJsonObject{{"port", 443}}}}}));
        // Runs the real entry choice on the server of a connect, so the log records the host
        // actually used and not the one in the server list.
        seams.vpn.chooseEntriesWith([this](const VPNNode& n) {
            const VPNNode server = seams.entries.apply(n);
            // Three conditions single out the retry: the main host, no time recorded yet, and a
            // stop already logged. Without the last, an ordinary first start through the main
            // entry would be taken for it.
            if (server.host == mainEntry && !mainAgainAt.isValid() &&
                seams.vpn.operations().contains(u"disconnect"_s))
                mainAgainAt = clock.now();
            return server;
        });
    }
    QStringList hosts() const {
        QStringList list;
        for (const FakeVPNControl::Call& call : calls())
            if (call.operation == u"connect"_s)
                list.append(call.host);
        return list;
    }
    // A full toggle off and on again, the probe passing.
    void reconnect() {
        // A failed assertion returns from this helper only, not from the calling test. The check
        // that the VPN is off between the presses ensures that the second one connects.
        model.toggleVPN();
        ASSERT_TRUE(finish());
        ASSERT_FALSE(model.vpnActive());
        model.toggleVPN();
        ASSERT_TRUE(finish());
        ASSERT_TRUE(model.vpnActive());
    }

    // The link's host must equal mainEntry: the hosts recorded below are compared with that
    // constant when this server is started without the second entry.
    const VPNNode ours = *VPNParser::parseLink(
        u"vless://123e4567-e89b-12d3-a456-426614174000@vpn.test.invalid:443?security=tls&sni=s.test.invalid#Ours"_s);
    QDateTime mainAgainAt; // when the same server was started through the main entry
};

// A run from A reaches the service's own server through the second entry, whose probe fails: the same
// server again through the main entry, as part of the same run, and the second entry barred for 1800 s.
TEST_F(AlternativeEntryTest, AFailedProbeThroughTheSecondEntryRetriesTheMainEntry) {
    const VPNNode c = node(u"C"_s);
    model.nodes.set({a, ours, c});
    // Two failures for A and two for Ours through the second entry. The fifth probe, through the
    // main entry, passes.
    answerNextProbes({503, 503, 503, 503});
    const QDateTime start = clock.now();
    model.toggleVPN();
    ASSERT_TRUE(runUntil(through(u"Ours"_s, u"A"_s))) << model.vpnMessage().toStdString();
    EXPECT_EQ(hosts(), (QStringList{a.host, secondEntry, mainEntry}));
    // A to Ours replaces the running engine directly. The disconnect appears before the retry
    // alone, where the server stays the same and just its entry changes.
    EXPECT_EQ(operations(), (QStringList{u"connect"_s, u"isRunning"_s, u"connect"_s, u"isRunning"_s,
                                         u"disconnect"_s, u"connect"_s, u"isRunning"_s}))
        << "the engine is stopped before the same server starts again";
    EXPECT_EQ(connected(), (QStringList{u"A"_s, u"Ours"_s, u"Ours"_s})) << "C is never tried";
    EXPECT_TRUE(messages.contains(trying(u"A"_s, u"Ours"_s)));
    // The retry adds no third member: it is the same server, so it does not count as another one
    // tried.
    EXPECT_EQ(FailoverRun::tried(model), (QSet<QString>{a.id, ours.id}));
    EXPECT_FALSE(FailoverRun::going(model));
    EXPECT_FALSE(seams.entries.lastAlt());
    ASSERT_TRUE(mainAgainAt.isValid());

    // Barred for 1800 s from the failed probe on, then taken again. Virtual time runs on while the engine
    // stops and starts on a worker, so the bar is read, not inferred from the retry's time, and the
    // reconnect within it starts well inside it.
    const QDateTime barredUntil = seams.entries.blockedUntil();
    // Subtracting 1800 s gives the moment the bar was set. It must lie between the start of the
    // test and the retry, because a bar set after the retry could not have steered it to the main
    // entry.
    EXPECT_GE(barredUntil.addSecs(-1800), start);
    EXPECT_LE(barredUntil.addSecs(-1800), mainAgainAt) << "barred before the retry";
    answerProbes(204);
    // Halfway through: for a bar set at T the clock reads T+900, which leaves room for the time
    // the reconnect itself uses up.
    clock.set(barredUntil.addSecs(-900));
    reconnect();
    EXPECT_EQ(hosts().last(), mainEntry);
    // One second past the end, at T+1801, the faster second entry must be chosen again.
    clock.set(barredUntil.addSecs(1));
    reconnect();
    EXPECT_EQ(hosts().last(), secondEntry);
    EXPECT_TRUE(seams.entries.lastAlt());
}

// The composed status texts read whole in English, server names kept.
TEST(VPNTextsTest, ComposedTextsReadWholeInEnglish) {
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    // The Cyrillic server name inside the first two texts must come through unchanged, while the
    // words and the quotation marks around it turn English. The trying and through rows use the
    // same builders as the tests above, so a change of wording there must be matched in the
    // translations.
    const std::pair<QString, QString> cases[] = {
        {u"Переключаю на «Германия»…"_s, u"Switching to “Германия”…"_s},
        {u"Подключено: Германия"_s, u"Connected: Германия"_s},
        {trying(u"A"_s, u"B"_s), u"“A” does not answer from your network — trying “B”…"_s},
        {through(u"B"_s, u"A"_s),
         u"✅ Connected through “B”: the server “A” is unreachable from your network."_s},
        {restored, u"The service is restored. Now press “Connect VPN”."_s},
    };
    for (const auto& [russian, expected] : cases)
        EXPECT_EQ(english.translate(russian), expected);
}
