// The diagnostics upload end to end as root: the bundle the real helper builds, and the tick noticing an
// engine that died.
#include "RawInflate.h"
#include "RootConnectionFixture.h"

#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The user id every server link of the fixture carries.
const QString userID = u"123e4567-e89b-12d3-a456-426614174000"_s;

// Connects through the real helper, then reads back what the model uploads as diagnostics. Each
// test starts with a running engine and a finished connect, so the tunnel's start is already in
// the helper's log. The upload is started by hand or by a tick, and its body is taken from the
// fake portal, decoded and searched for expected and forbidden text. An upload still on its way is
// waited for before the base fixture is torn down.
class DiagnosticsRootTest : public RootConnectionTest {
protected:
    void SetUp() override {
        RootConnectionTest::SetUp();
        // A skip in the base SetUp() returns only from that method, so it has to be checked here
        // before anything is connected.
        if (IsSkipped())
            return;
        portal.answerLogs(FakeResponse::json({{"ok", true}}));
        signInWithServers({server(u"A"_s, u"a.example.com"_s), server(u"B"_s, u"b.example.com"_s)});
        model.chooseServer(serverNamed(u"A"_s).id);
        reachableThrough(u"a.example.com"_s);
        model.toggleVPN();
        // Connected, and the check after the connect has passed.
        ASSERT_TRUE(runUntil([&] {
            const QList<std::chrono::milliseconds> delays = seams.scheduler.pendingDelays();
            // A timer due within two seconds may still belong to the connect, so the wait goes on
            // until only longer ones are pending.
            return model.vpnActive() && !model.isBusy() && !probe.requests().isEmpty() &&
                   std::none_of(delays.begin(), delays.end(), [](auto d) { return d <= 2000ms; });
        }));
        ASSERT_TRUE(helperRoot.engineRuns());
    }

    void TearDown() override {
        if (!IsSkipped()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !model.diagSending(); }, 30000));
        }
        RootConnectionTest::TearDown();
    }

    // The uploads' reasons and their service logs, inflated.
    QStringList reasons() const {
        QStringList list;
        for (const QJsonObject& body : portal.bodies(FakePortal::logsPath))
            list.append(body.value("reason").toString());
        return list;
    }
    QString uploadedLog(qsizetype index) const {
        const QJsonObject body = portal.bodies(FakePortal::logsPath).value(index);
        // The log travels as raw deflate data in base64, so the two layers are undone in reverse
        // order.
        return QString::fromUtf8(
            inflateRaw(QByteArray::fromBase64(body.value("service_log_deflate_b64").toString().toLatin1())));
    }
};

} // namespace

TEST_F(DiagnosticsRootTest, TheUploadCarriesTheHelpersLinesWithoutUserIDs) {
    model.sendDiagnostics(u"manual"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reasons().size() == 1 && !model.diagSending(); }, 30000));
    EXPECT_EQ(portal.bodies(FakePortal::logsPath)[0].value("detail"), u""_s);

    const QString log = uploadedLog(0);
    EXPECT_TRUE(log.contains(u"== status: running=true"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"[svc] starting tunnel: mode smart, server a.example.com:443"_s))
        << log.toStdString();
    EXPECT_TRUE(log.contains(u"[svc] tunnel started"_s));
    // Hexadecimal digits may be written in either case, so the search ignores case.
    EXPECT_FALSE(log.contains(userID, Qt::CaseInsensitive)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"vless://"_s));
}

TEST_F(DiagnosticsRootTest, TheTickNoticesAKilledEngine) {
    ASSERT_EQ(::kill(helperRoot.enginePid(), SIGKILL), 0);
    // The tick must not run before the process is gone, or it would still find the tunnel up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !helperRoot.engineRuns(); }, 10000));

    model.diagnosticsTick();
    // Waits for a reason first: diagSending is also false before the upload has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reasons().isEmpty() && !model.diagSending(); }, 30000));
    EXPECT_FALSE(model.vpnActive());
    EXPECT_EQ(model.vpnMessage(),
              u"VPN отключился. Нажмите «Подключить VPN», чтобы восстановить соединение."_s);
    EXPECT_EQ(reasons(), QStringList{u"unexpected-disconnect"_s});
    EXPECT_TRUE(uploadedLog(0).contains(u"[svc] tunnel started"_s));
}
