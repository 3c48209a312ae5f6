// The activation check and the activation of this computer, against the fake portal and subscription
// server sharing one device registry.
#include "ConnectionFixture.h"
#include "DeviceIdentity.h"
#include "ModelKeys.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the model's activation check, activation and automatic server load through real requests to
// fake servers, then compares flags, status texts and request counts. A test sets its replies
// first and signs in next, because signing in already runs one check with whatever the portal
// answers at that moment. Values read right after a call show what the model sets at once; the
// outcome is read only after settled(). Where a test counts requests, the check sent by the
// sign-in is part of the number or is taken as the baseline.
const QString activated = u"Этот компьютер активирован в 3x-ui. Можно подключать VPN."_s;
const QString notActivated =
    u"Компьютер не активирован. Нажмите «Активировать компьютер» — это займёт один слот в 3x-ui."_s;
const QString checking = u"Проверяем регистрацию компьютера в панели 3x-ui…"_s;

// The number is the reply's HTTP status, such as 503, or 0 when the reply was dropped and no
// status came through.
QString unavailable(int status) {
    return u"Проверка устройств недоступна (HTTP "_s + QString::number(status) +
           u"). Подключение заблокировано."_s;
}

class ActivationCheckTest : public ConnectionTest {
protected:
    // Runs a check with a counted completion and waits for everything it started.
    int checkAndSettle() {
        int completions = 0;
        // The completion writes to the local counter by reference, so the wait below has to see
        // the check end before this method returns.
        model.refreshActivation([&] { ++completions; });
        // ASSERT_TRUE returns without a value and would not compile in a method that returns the
        // count.
        EXPECT_TRUE(settled());
        return completions;
    }
    void answerActivation(qint64 id, const QJsonObject& reply, int status = 200) {
        // The fixed reply takes the place of the registry's answer for this subscription, so a
        // test can confirm a slot that no download has taken.
        portal.server.route(FakePortal::activationPath(id), FakeResponse::json(reply, status));
    }
};

} // namespace

TEST_F(ActivationCheckTest, ActivationTakesASlotAndRemovingTheDeviceFreesIt) {
    subscriptionServer.serve(home, body({server(u"Германия"_s, u"de.example.com"_s),
                                         server(u"Финляндия"_s, u"fi.example.com"_s)}));
    // This is the second server of the list, so the selection checked below cannot come from
    // simply taking the first one.
    defaults.setString(ModelKeys::lastServerName, u"Финляндия"_s);
    signIn();
    EXPECT_FALSE(model.activationConfirmed());
    EXPECT_EQ(model.activationStatus(), notActivated);
    EXPECT_TRUE(model.nodes().isEmpty()) << "no servers load by themselves without a slot";
    // A download takes a slot on its own, so signing in alone must not reach the subscription
    // server.
    EXPECT_EQ(subscriptionServer.server.requests().size(), 0);

    model.activateCurrentMac();
    // Read before the event loop runs again: the text and the loading flag are set by the call
    // itself, not by a reply.
    EXPECT_EQ(model.activationStatus(), u"Активируем компьютер через 3x-ui по постоянному HWID…"_s);
    EXPECT_TRUE(model.isLoadingServers());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(registry.holds(home, DeviceIdentity::hwid())) << "the download took the slot";
    ASSERT_EQ(model.nodes().size(), 2);
    EXPECT_EQ(model.nodes()[1].name, u"Финляндия"_s);
    EXPECT_EQ(model.selectedNodeID(), model.nodes()[1].id) << "the last chosen server again";
    EXPECT_EQ(model.serverStatus(), u"Найдено 2 серверов · выберите сервер и подключитесь"_s);
    EXPECT_EQ(model.pingTick(), 1);
    EXPECT_EQ(seams.measurements(), 1);
    EXPECT_TRUE(model.activationConfirmed()) << "the loading's own check confirms the slot";
    EXPECT_EQ(model.activationStatus(), activated);
    const QList<FakeRequest> checks = portal.server.requests(FakePortal::activationPath(home));
    // The sign-in sent the first check and the finished load the second; activating sends none
    // before its download.
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks.last().header("X-HWID"), DeviceIdentity::hwid().toUtf8());

    model.openDevices();
    EXPECT_EQ(model.selectedTab(), 4);
    ASSERT_TRUE(settled());
    ASSERT_EQ(model.devices().size(), 1);
    EXPECT_EQ(model.devices()[0].model, u"Mac"_s);
    EXPECT_EQ(model.devices()[0].os, u"macOS"_s);
    // The fields are active, limit, registered and remaining: one of 3 slots is taken, so 2
    // remain.
    EXPECT_EQ(model.deviceStatus(), (VPNDeviceStatus{true, 3, 1, 2}));

    // The removal takes its device from this field, so it has to be filled before the
    // confirmation.
    model.pendingDeviceRemoval.set(model.devices()[0]);
    model.removeDeviceConfirmed();
    EXPECT_TRUE(model.isDeletingDevice());
    ASSERT_TRUE(settled());
    EXPECT_FALSE(registry.holds(home, DeviceIdentity::hwid()));
    EXPECT_TRUE(model.devices().isEmpty());
    EXPECT_EQ(model.deviceStatus(), (VPNDeviceStatus{true, 3, 0, 3})) << "the list was loaded again";
    EXPECT_EQ(model.deviceNotice(),
              u"Слот освобождён в 3x-ui. Это не отзывает уже выданные VPN-конфигурации."_s);
    EXPECT_FALSE(model.activationConfirmed());
    EXPECT_EQ(model.activationStatus(), notActivated) << "the re-check no longer finds this computer";
    EXPECT_EQ(model.nodes().size(), 2) << "the servers stay";
}

TEST_F(ActivationCheckTest, AnswersAndTheirTexts) {
    signIn();
    struct Case {
        const char* what;
        FakeResponse reply;
        bool confirmed;
        QString status;
    };
    // Only a 200 reply with both fields a JSON true confirms the slot. Any other body with status
    // 200 reads as not activated, even plain text or "true" as a string. With another status the
    // body does not count: the 503 row carries two true values and still gives the unavailable
    // text with its code.
    const Case cases[] = {
        {"not registered", FakeResponse::json({{"ok", true}, {"activated", false}}), false, notActivated},
        {"activated, yet not ok", FakeResponse::json({{"ok", false}, {"activated", true}}), false,
         notActivated},
        {"activated missing", FakeResponse::json({{"ok", true}}), false, notActivated},
        {"not Booleans", FakeResponse::json({{"ok", "true"}, {"activated", 1}}), false, notActivated},
        {"no JSON object", FakeResponse::text("activated"), false, notActivated},
        {"server error", FakeResponse::json({{"ok", true}, {"activated", true}}, 503), false,
         unavailable(503)},
        {"session refused", FakeResponse::json({{"ok", false}}, 401), false, unavailable(401)},
        {"registered", FakeResponse::json({{"ok", true}, {"activated", true}}), true, activated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.server.route(FakePortal::activationPath(home), c.reply);
        // Each row starts from the opposite value, so a check that leaves the flag untouched fails
        // the row. The last row, for example, starts at false and must reach true.
        model.activationConfirmed.set(!c.confirmed);
        EXPECT_EQ(checkAndSettle(), 1);
        EXPECT_EQ(model.activationConfirmed(), c.confirmed);
        EXPECT_EQ(model.activationStatus(), c.status);
        EXPECT_TRUE(model.isAuthenticated()) << "only the overview ends the session";
    }
    // The session cookie is still stored after the 401 row, so a refused check does not sign the
    // user out.
    EXPECT_EQ(QCoro::waitFor(cookies.allCookies()).size(), 1);

    // A sign-in elsewhere while the check runs: the portal caller drops the reply and the check shows
    // that nothing usable came back.
    FakeResponse slow = FakeResponse::json({{"ok", true}, {"activated", true}});
    // The delay keeps the reply on its way until the generation below has been raised; an instant
    // answer could be taken as valid.
    slow.headerDelay = std::chrono::milliseconds(200);
    portal.server.route(FakePortal::activationPath(home), slow);
    int completions = 0;
    model.refreshActivation([&] { ++completions; });
    EXPECT_EQ(model.activationStatus(), checking);
    model.raiseAuthGeneration();
    ASSERT_TRUE(settled());
    // A reply dropped this way still ends the check and calls the completion once, unlike a check
    // that is skipped or one whose subscription is no longer selected.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(model.activationConfirmed());
    EXPECT_EQ(model.activationStatus(), unavailable(0));
}

TEST_F(ActivationCheckTest, SkippedChecksSendNothingAndNeverComplete) {
    signIn();
    const QString before = model.activationStatus();
    // The sign-in has already sent a check, so the cases compare with this count and not with
    // zero.
    const qsizetype sent = portalRequests(FakePortal::activationPath(home));
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"signed out", [&] { model.isAuthenticated.set(false); }},
        {"nothing selected", [&] { model.selectedSubscriptionID.set(0); }},
        {"a check runs", [&] { model.activationBusy.set(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        int completions = 0;
        // The registry does not hold this computer, so a check that ran after all would turn this
        // flag to false.
        model.activationConfirmed.set(true);
        model.refreshActivation([&] { ++completions; });
        // A skipped check gives nothing to wait for, so a fixed pause lets a wrongly sent request
        // arrive before the counts are read.
        QTest::qWait(50);
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(model.activationConfirmed());
        EXPECT_EQ(model.activationStatus(), before);
        EXPECT_EQ(portalRequests(FakePortal::activationPath(home)), sent);
        // All three conditions are restored after each case, so the next one is blocked by its own
        // condition alone.
        model.isAuthenticated.set(true);
        model.selectedSubscriptionID.set(home);
        model.activationBusy.set(false);
    }
}

TEST_F(ActivationCheckTest, ServersLoadByThemselvesOncePerSubscription) {
    const qint64 work = 9;
    portal.answerLink(work, subscriptionServer.link(work));
    subscriptionServer.serve(work, body({server(u"Нидерланды"_s, u"nl.example.com"_s)}));
    answerActivation(home, {{"ok", true}, {"activated", true}});
    answerActivation(work, {{"ok", true}, {"activated", true}});
    // The subscription server fails: the servers stay unloaded after each confirmation.
    subscriptionServer.server.overrideStatus(u"/sub/7"_s, 500);

    // Set before the sign-in, because the check it runs confirms the slot at once and would
    // otherwise start the load.
    model.isBusy.set(true);
    signIn({FakePortal::subscription(home, u"Дом"_s), FakePortal::subscription(work, u"Работа"_s)});
    EXPECT_TRUE(model.activationConfirmed());
    EXPECT_EQ(portalRequests(FakePortal::linkPath(home)), 0) << "not while a VPN transition runs";
    model.isBusy.set(false);
    model.isLoadingServers.set(true);
    model.refreshActivation();
    // Waits for the check alone: settled() also waits for isLoadingServers, which is held at true
    // by hand here and would run into its timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.activationBusy(); }, 5000));
    model.isLoadingServers.set(false);
    EXPECT_EQ(portalRequests(FakePortal::linkPath(home)), 0) << "not while servers load";

    // This is the first confirmation with neither flag set, so the one automatic attempt for this
    // choice is spent here, and it fails on the 500.
    checkAndSettle();
    EXPECT_EQ(portalRequests(FakePortal::linkPath(home)), 1) << "skipped confirmations left it to this one";
    EXPECT_TRUE(model.nodes().isEmpty());
    EXPECT_TRUE(model.serverError());
    checkAndSettle();
    EXPECT_EQ(portalRequests(FakePortal::linkPath(home)), 1) << "a failed load is repeated only by hand";

    model.chooseSubscription(work);
    ASSERT_TRUE(settled());
    EXPECT_EQ(portalRequests(FakePortal::linkPath(work)), 1) << "a new choice loads once again";
    EXPECT_EQ(model.nodes().size(), 1);
    checkAndSettle();
    EXPECT_EQ(portalRequests(FakePortal::linkPath(work)), 1) << "servers loaded: nothing to load";
}

TEST_F(ActivationCheckTest, AnAnswerForAnEarlierChoiceChecksTheNewOne) {
    const qint64 work = 9;
    signIn({FakePortal::subscription(home, u"Дом"_s), FakePortal::subscription(work, u"Работа"_s)});
    FakeResponse slow = FakeResponse::json({{"ok", true}, {"activated", true}});
    slow.headerDelay = std::chrono::milliseconds(200);
    portal.server.route(FakePortal::activationPath(home), slow);
    // The two subscriptions answer differently, so taking the reply for the wrong one would show
    // up as a confirmed slot.
    answerActivation(work, {{"ok", true}, {"activated", false}});

    int completions = 0;
    model.refreshActivation([&] { ++completions; });
    // The choice changes while the first reply is held back. When it arrives, the model finds
    // another subscription selected, drops it and starts a check for the new one.
    model.chooseSubscription(work);
    EXPECT_EQ(model.activationStatus(), u"Проверяем регистрацию выбранной подписки…"_s)
        << "the choice's own check is skipped while the first one runs";
    ASSERT_TRUE(settled());
    EXPECT_EQ(completions, 0) << "the dropped answer's completion is never called";
    // The choice's own check was skipped, so this single request is the one sent after the dropped
    // answer.
    EXPECT_EQ(portalRequests(FakePortal::activationPath(work)), 1);
    EXPECT_EQ(model.selectedSubscriptionID(), work);
    EXPECT_FALSE(model.activationConfirmed()) << "the answer for the earlier choice is not taken";
    EXPECT_EQ(model.activationStatus(), notActivated) << "the new choice has its own answer";
}

TEST_F(ActivationCheckTest, ActivationIsRefusedWhileTheVPNIsOnOrACheckRuns) {
    signIn({FakePortal::subscription(home, u"Дом"_s), FakePortal::subscription(9, u"Старая"_s, false)});
    const QString before = model.activationStatus();
    // Pointers to the model's members let one loop raise each blocking flag alone and lower it
    // before the next.
    for (auto flag : {&VelmoraModel::vpnActive, &VelmoraModel::activationBusy}) {
        (model.*flag).set(true);
        model.activateCurrentMac();
        EXPECT_FALSE(model.isLoadingServers());
        EXPECT_EQ(model.activationStatus(), before);
        (model.*flag).set(false);
    }
    // The id 42 belongs to no listed subscription, so there is nothing to activate although the
    // field is not zero.
    model.selectedSubscriptionID.set(42);
    model.activateCurrentMac();
    EXPECT_EQ(model.activationStatus(), before) << "nothing selected that is listed";

    model.selectedSubscriptionID.set(9);
    model.activateCurrentMac();
    // The activation text is set before the load turns the inactive subscription down, so it stays
    // on show beside the error although nothing was started.
    EXPECT_EQ(model.activationStatus(), u"Активируем компьютер через 3x-ui по постоянному HWID…"_s);
    EXPECT_EQ(model.serverError(), u"Подписка «Старая» неактивна. Продлите её в личном кабинете."_s);
    EXPECT_FALSE(model.isLoadingServers());
    EXPECT_EQ(subscriptionServer.server.requests().size(), 0);
}
