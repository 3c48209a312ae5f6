// The diagnostics tick and upload, in virtual time.
#include "ConnectionFixture.h"
#include "ModelKeys.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString stopped = u"VPN отключился. Нажмите «Подключить VPN», чтобы восстановить соединение."_s;

class DiagnosticsTest : public ConnectionTest {
protected:
    DiagnosticsTest() {
        signIn();
        seams.vpn.setLogs(u"bundle"_s);
        baseline = seams.vpn.operations().size();
    }

    void TearDown() override {
        seams.vpn.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.diagSending(); }, 5000));
        ConnectionTest::TearDown();
    }

    // The portal answers the uploads with this status from now on.
    void answerUploads(int status) { portal.answerLogs(FakeResponse::json({}, status)); }

    // One tick, run to its end with the upload it is expected to start, or given the time to start one.
    void tick(bool uploads) {
        const qsizetype before = reasons().size();
        model.diagnosticsTick();
        if (uploads) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return reasons().size() > before && !model.diagSending(); }, 5000));
        } else {
            QThreadPool::globalInstance()->waitForDone(5000);
            QTest::qWait(100);
        }
        EXPECT_TRUE(settled());
    }

    QStringList reasons() const {
        QStringList list;
        for (const QJsonObject& body : portal.bodies(FakePortal::logsPath))
            list.append(body.value("reason").toString());
        return list;
    }
    std::optional<double> lastDaily() const { return defaults.doubleValue(ModelKeys::diagDaily); }
    double now() const { return double(clock.now().toMSecsSinceEpoch()) / 1000; }
    QStringList operations() const { return seams.vpn.operations().mid(baseline); }

    qsizetype baseline = 0;
};

} // namespace

TEST_F(DiagnosticsTest, TickSkipsItsTurn) {
    answerUploads(200);
    model.vpnActive.set(true);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"signed out", [&] { model.isAuthenticated.set(false); }, [&] { model.isAuthenticated.set(true); }},
        {"a transition runs", [&] { model.isBusy.set(true); }, [&] { model.isBusy.set(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        tick(false);
        c.undo();
    }

    // An upload on its way: the tick neither asks the helper nor uploads.
    seams.vpn.hold();
    model.sendDiagnostics(u"manual"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    model.diagnosticsTick();
    seams.vpn.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.diagSending(); }, 5000));
    EXPECT_TRUE(settled());

    EXPECT_EQ(operations(), QStringList{u"logs"_s});
    EXPECT_EQ(reasons(), QStringList{u"manual"_s});
    EXPECT_TRUE(model.vpnActive());
}

TEST_F(DiagnosticsTest, UnexpectedStop) {
    answerUploads(200);
    defaults.setDouble(ModelKeys::diagDaily, now()); // nothing else is due
    model.vpnActive.set(true);
    seams.vpn.setRunning(true);
    tick(false);
    EXPECT_TRUE(model.vpnActive());
    EXPECT_TRUE(reasons().isEmpty());

    seams.vpn.setRunning(false);
    seams.scheduler.advance(600s);
    tick(true);
    EXPECT_FALSE(model.vpnActive());
    EXPECT_EQ(model.vpnMessage(), stopped);
    EXPECT_EQ(reasons(), QStringList{u"unexpected-disconnect"_s});
    // Accepted, it starts the daily period again.
    EXPECT_EQ(lastDaily(), now());

    // An engine that runs while the model believes it off changes nothing.
    seams.vpn.setRunning(true);
    model.vpnMessage.set(u"VPN отключён"_s);
    tick(false);
    EXPECT_FALSE(model.vpnActive());
    EXPECT_EQ(model.vpnMessage(), u"VPN отключён"_s);
    EXPECT_EQ(reasons().size(), 1);
}

TEST_F(DiagnosticsTest, DailyUploadAndItsRetries) {
    struct Step {
        const char* what;
        qint64 advance; // seconds of virtual time before the tick
        int status;     // the portal's answer to an upload
        QStringList reasons;
        bool stored; // the upload's time was kept
    };
    const Step steps[] = {
        {"never uploaded", 0, 500, {u"daily"_s}, false},
        {"the failure is tried again", 600, 429, {u"daily"_s, u"daily"_s}, true},
        {"a day exactly", 86400, 200, {u"daily"_s, u"daily"_s}, false},
        {"a second more", 1, 200, {u"daily"_s, u"daily"_s, u"daily"_s}, true},
    };
    std::optional<double> expected;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        clock.advance(s.advance);
        answerUploads(s.status);
        tick(s.reasons.size() > reasons().size());
        if (s.stored)
            expected = now();
        EXPECT_EQ(reasons(), s.reasons);
        EXPECT_EQ(lastDaily(), expected);
    }
    const QJsonObject upload = portal.bodies(FakePortal::logsPath).value(0);
    EXPECT_EQ(upload.value("service_log_deflate_b64"), u"bundle"_s);
    EXPECT_EQ(upload.value("detail"), u""_s);
    EXPECT_TRUE(upload.value("os").toString().startsWith(u"macOS "_s));
}
