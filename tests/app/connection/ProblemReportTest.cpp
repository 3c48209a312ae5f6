// The problem report: its checks, its body, the verdict dialog and what it leaves in the status line.
#include "ConnectionFixture.h"
#include "Service.h"

#include <QMutex>
#include <QWaitCondition>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Stands in the status line while a report runs.
const QString checking = u"Проверяем подключение, подписку и серверы…"_s;
// Ends the dialog's text when the portal's reply carries no ticket number, or 0.
const QString dailyLimit =
    u"Отчёт не отправлен в поддержку (лимит на сегодня) — напишите нам, если проблема осталась."_s;

// A reachability-check host on a server of its own, so one that holds its answer holds no other check.
struct CheckHost {
    explicit CheckHost(int status)
        : status(status) {
        // The request is counted before it waits, so a test can see a check arrive while its
        // answer is still held. The wait gives up the mutex, which lets count() and open() in
        // meanwhile, and ends after 5 seconds even if nobody opens the gate.
        server.route(u"/"_s, [this](const FakeRequest&) {
            QMutexLocker lock(&mutex);
            ++arrived;
            arrivals.wakeAll();
            if (gated)
                opened.wait(&mutex, 5000);
            return reply;
        });
        answer(status);
    }
    void answer(int code) {
        QMutexLocker lock(&mutex);
        reply = FakeResponse::text("check", code);
    }
    void answer(FakeResponse response) {
        QMutexLocker lock(&mutex);
        reply = std::move(response);
    }
    int count() {
        QMutexLocker lock(&mutex);
        return arrived;
    }
    void open() {
        QMutexLocker lock(&mutex);
        // The gate is cleared before the waiting handler wakes, so requests that come later pass
        // straight through as well.
        gated = false;
        opened.wakeAll();
    }
    QUrl url() const { return server.url(u"/"_s); }

    int status;
    FakeHttpServer server;
    QMutex mutex;
    QWaitCondition arrivals;
    QWaitCondition opened;
    FakeResponse reply;
    int arrived = 0;
    // Shared with the request handler, so it is changed under `mutex`, also by tests that set it
    // directly.
    bool gated = false;
};

// Runs reports against three local check hosts and the fake portal. The constructor sets replies
// that let a report succeed, a test changes what it needs, and report() presses the button and
// waits for the end.
class ProblemReportTest : public ConnectionTest {
protected:
    ProblemReportTest() {
        signIn();
        // The three hosts are members, so they are already listening and have their addresses when
        // the constructor's body runs.
        pointChecksAt(internet.url(), search.url(), bot.url());
        portal.answerProblem(FakeResponse::json({{"verdict", QJsonArray()}, {"ticket", 5}}));
        portal.answerLogs(FakeResponse::json({{"ok", true}}));
        seams.vpn.setLogs(u"bundle"_s);
    }

    // A test that stopped halfway may have left checks or the helper held. They are let go first
    // and the report is waited out, so that nothing still uses the hosts or the model when the
    // fixture is taken apart.
    void TearDown() override {
        for (CheckHost* host : {&internet, &search, &bot})
            host->open();
        seams.vpn.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.problemChecking() && !model.diagSending(); }, 10000));
        ConnectionTest::TearDown();
    }

    // Starts from the current origins and replaces just the three checks, so the portal's address
    // stays as configured. It is a void function of its own because ASSERT_ macros cannot be used
    // in a constructor.
    static void pointChecksAt(const QUrl& internetCheck, const QUrl& searchCheck, const QUrl& botCheck) {
        ServiceOrigins origins = Service::origins();
        origins.connectivityCheck = internetCheck;
        origins.searchCheck = searchCheck;
        origins.botApiCheck = botCheck;
        ASSERT_TRUE(Service::configure(origins));
    }

    // Presses the button and waits for the result dialog and the upload it started.
    DialogRequest report() {
        // Counted before the press, so a dialog from an earlier report in the same test is not
        // taken for this one.
        const qsizetype shown = seams.dialogs.requests.size();
        model.reportProblem();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return seams.dialogs.requests.size() > shown && !model.problemChecking() &&
                       !model.diagSending();
            },
            15000));
        EXPECT_TRUE(settled());
        // value() gives an empty request when no dialog came, so the test fails on its
        // expectations instead of reading past the list.
        return seams.dialogs.requests.value(shown);
    }

    // Takes the first body in the portal's log, or an empty object when there is none. A test that
    // reads it after several reports has to clear the log between them.
    QJsonObject lastProblem() const { return portal.bodies(FakePortal::problemPath).value(0); }

    void answerProblem(const QJsonObject& reply, int status = 200) {
        portal.answerProblem(FakeResponse::json(reply, status));
    }

    // All three defaults are below 500 and count as reachable, the bot's 404 included.
    CheckHost internet{204};
    CheckHost search{200};
    CheckHost bot{404};
};

} // namespace

TEST_F(ProblemReportTest, BodyWithTheVPNOffAndOn) {
    VPNNode germany;
    germany.id = u"vless://id@de.example.com:443#de"_s;
    germany.name = u"Германия"_s;
    model.nodes.set({germany});
    model.selectedNodeID.set(germany.id);
    struct Case {
        bool active;
        QJsonObject checks;
        QString state;
        QString service;
    };
    // The same host is reported as "internet" with the VPN off and as "through_vpn" with it on.
    // The "telegram" key appears only in the second case.
    const Case cases[] = {
        {false, {{"internet", true}, {"yandex", true}}, u"отключён"_s, u"stopped"_s},
        {true, {{"through_vpn", true}, {"yandex", true}, {"telegram", true}}, u"подключён"_s, u"running"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        // Leaves this case's report at index 0 and makes the upload count below start from zero.
        portal.server.clearLog();
        model.vpnActive.set(c.active);
        // The model's flag and the engine's state are set alike here, so the VPN state and the
        // service status in the body agree.
        seams.vpn.setRunning(c.active);
        model.vpnMessage.set(u"последняя ошибка"_s);
        report();

        const QJsonObject body = lastProblem();
        EXPECT_EQ(body.value("checks").toObject(), c.checks);
        EXPECT_EQ(body.value("vpn_state"), c.state);
        EXPECT_EQ(body.value("service_status"), c.service);
        EXPECT_EQ(body.value("platform"), u"macOS"_s);
        EXPECT_TRUE(body.value("os").toString().startsWith(u"macOS "_s));
        EXPECT_EQ(body.value("app_version"), VelmoraModel::installedVersion());
        EXPECT_EQ(body.value("server"), u"Германия"_s);
        EXPECT_EQ(body.value("last_error"), u"последняя ошибка"_s);
        // The body takes its time from the fixture's clock, so the value can be compared exactly.
        EXPECT_EQ(body.value("client_time_ms").toInteger(), clock.now().toMSecsSinceEpoch());

        // The report also uploads the service log.
        const QList<QJsonObject> uploads = portal.bodies(FakePortal::logsPath);
        ASSERT_EQ(uploads.size(), 1);
        EXPECT_EQ(uploads[0].value("reason"), u"manual"_s);
        EXPECT_EQ(uploads[0].value("service_log_deflate_b64"), u"bundle"_s);
        // The detail is empty when the helper gave its log; NoLogsFromTheHelper shows the other
        // case.
        EXPECT_EQ(uploads[0].value("detail"), u""_s);
    }
}

TEST_F(ProblemReportTest, AnyAnswerBelow500IsReachable) {
    model.vpnActive.set(true);
    // 503 fails although the host did answer, 404 passes, and no answer at all fails. With the VPN
    // on, the first one is reported as "through_vpn".
    internet.answer(503);
    search.answer(404);
    FakeResponse silent;
    silent.silent = true;
    bot.answer(silent); // the check's time-out ends it
    report();
    EXPECT_EQ(lastProblem().value("checks").toObject(),
              (QJsonObject{{"through_vpn", false}, {"yandex", true}, {"telegram", false}}));
}

TEST_F(ProblemReportTest, ResultDialog) {
    // The last entry has no level and is drawn with the same mark as an error.
    const QJsonArray verdict{QJsonObject{{"level", "ok"}, {"text", "Интернет работает"}},
                             QJsonObject{{"level", "error"}, {"text", "Сервер недоступен"}},
                             QJsonObject{{"level", "warn"}, {"text", "Подписка скоро закончится"}},
                             QJsonObject{{"text", "Без уровня"}}};
    const QString lines = u"✅ Интернет работает\n\n"
                          u"❌ Сервер недоступен\n\n"
                          u"⚠️ Подписка скоро закончится\n\n"
                          u"❌ Без уровня\n\n"_s;
    struct Case {
        const char* what;
        QJsonObject reply;
        int status;
        QString text;
    };
    // Ticket 0 reads the same as a missing ticket. A verdict of the wrong type is left out while
    // its ticket still counts. With status 401 or 500 one sentence replaces everything, even a
    // verdict in the reply.
    const Case cases[] = {
        {"a ticket",
         {{"verdict", verdict}, {"ticket", 17}},
         200,
         lines + u"📨 Отчёт №17 отправлен в поддержку, ответ придёт в боте."_s},
        {"ticket 0", {{"verdict", verdict}, {"ticket", 0}}, 200, lines + dailyLimit},
        {"no ticket", {{"verdict", verdict}}, 200, lines + dailyLimit},
        {"a verdict that is no list",
         {{"verdict", "fine"}, {"ticket", 3}},
         200,
         u"📨 Отчёт №3 отправлен в поддержку, ответ придёт в боте."_s},
        {"signed out", {}, 401, u"Войдите в аккаунт, чтобы отправить отчёт."_s},
        {"a server error with the Internet up",
         {{"verdict", verdict}},
         500,
         u"Не удалось отправить отчёт. Напишите в поддержку."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answerProblem(c.reply, c.status);
        const DialogRequest dialog = report();
        EXPECT_EQ(dialog.message, u"Результат проверки"_s);
        EXPECT_EQ(dialog.informativeText, c.text.trimmed());
        EXPECT_EQ(dialog.buttons, (QStringList{u"Понятно"_s, u"Поддержка"_s}));
        // The harness's default answer does not open the support section, so the change checked
        // after the loop comes from the second button.
        EXPECT_EQ(model.nativeAccountSection(), u"account"_s);
    }

    // The second button opens the support section of the account tab.
    seams.dialogs.answers = {DialogAnswer{1, {}, {}}};
    report();
    EXPECT_EQ(model.nativeAccountSection(), u"support"_s);
    EXPECT_EQ(model.selectedTab(), VelmoraModel::accountTab);
}

TEST_F(ProblemReportTest, NoNetworkWithTheVPNOff) {
    // Every connection breaks off before a reply: the checks' and the portal's alike.
    FakeResponse broken = FakeResponse::json({{"ticket", 1}});
    broken.truncateAfter = 0;
    for (CheckHost* host : {&internet, &search, &bot})
        host->answer(broken);
    portal.answerProblem(broken);
    const DialogRequest dialog = report();
    // The request reached the portal before the connection broke, so its body can still be read
    // although the app got no reply.
    EXPECT_EQ(lastProblem().value("checks").toObject(),
              (QJsonObject{{"internet", false}, {"yandex", false}}));
    // The failed Internet check chooses this text. In ResultDialog, where that check passes, a
    // failing portal gives the advice to write to support instead.
    EXPECT_EQ(dialog.informativeText, u"Нет интернета: проверьте Wi-Fi или кабель."_s);
}

TEST_F(ProblemReportTest, NoLogsFromTheHelper) {
    // No value at all, unlike an empty log: the helper failed to answer. The status then names the
    // helper's error although the engine is running.
    seams.vpn.setLogs(std::nullopt);
    seams.vpn.setRunning(true);
    report();
    EXPECT_EQ(lastProblem().value("service_status"), u"error:helper"_s);
    const QJsonObject upload = portal.bodies(FakePortal::logsPath).value(0);
    EXPECT_EQ(upload.value("service_log_deflate_b64"), u""_s);
    EXPECT_EQ(upload.value("detail"), u"helper did not return logs"_s);
}

TEST_F(ProblemReportTest, ChecksRunAtOnceAndASecondPressIsIgnored) {
    // Each check host holds its answer, and the helper its reply, until all four have arrived: checks
    // made one after another would never get there.
    for (CheckHost* host : {&internet, &search, &bot}) {
        // The gates close before the button is pressed, so no check can slip through early.
        QMutexLocker lock(&host->mutex);
        host->gated = true;
    }
    seams.vpn.hold();
    model.reportProblem();
    EXPECT_TRUE(model.problemChecking());
    EXPECT_EQ(model.vpnMessage(), checking);
    model.reportProblem();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The bot's host is asked although the VPN is off and the body then has no "telegram"
            // key, so all four waits can be met.
            return internet.count() == 1 && search.count() == 1 && bot.count() == 1 && seams.vpn.held() == 1;
        },
        5000));
    for (CheckHost* host : {&internet, &search, &bot})
        host->open();
    seams.vpn.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.problemChecking(); }, 5000));
    EXPECT_TRUE(settled());
    // Two presses, one report: the second came while problemChecking() was still true.
    EXPECT_EQ(portalRequests(FakePortal::problemPath), 1);
    EXPECT_EQ(internet.count(), 1);
}

TEST_F(ProblemReportTest, StatusLineAfterTheReport) {
    // The report writes its own progress text over this line and puts the old text back when it
    // ends.
    model.vpnMessage.set(u"VPN-служба активна"_s);
    report();
    EXPECT_EQ(model.vpnMessage(), u"VPN-служба активна"_s);

    // A newer line written while the report ran stays.
    seams.vpn.hold();
    model.reportProblem();
    // The helper's held call shows that the report is under way, so the next line is written in
    // the middle of it and not before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    model.vpnMessage.set(u"VPN отключился"_s);
    seams.vpn.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.problemChecking(); }, 5000));
    EXPECT_TRUE(settled());
    EXPECT_EQ(model.vpnMessage(), u"VPN отключился"_s);
}
