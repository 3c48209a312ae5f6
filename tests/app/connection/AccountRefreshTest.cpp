// The account overview and the subscription choice, against the fake portal.
#include "ModelHarness.h"
#include "ModelKeys.h"
#include "VelmoraModel.h"

#include <QJsonArray>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Sub = QJsonObject;
// The note for a reply with status 200 whose content cannot be used; other statuses have texts of
// their own.
const QString unreadable = u"Не удалось прочитать ответ сервера VelmoraHub."_s;

// A session cookie is stored and the device routes are served before each test, so a refresh has
// something to send and its activation check gets an answer. `registry` belongs to this class and
// is destroyed before the harness that holds the portal.
class AccountRefreshTest : public ::testing::Test, public ModelHarness {
protected:
    AccountRefreshTest() {
        store(sessionCookie("s"));
        portal.serveDevices(registry);
    }

    // Answers the next overview with `reply` (status 200 unless given) and waits for the refresh.
    void refreshWith(const QJsonObject& reply, int status = 200) {
        // The route stays until it is replaced, so a later refreshAndWait gets the same reply
        // again.
        portal.server.route(FakePortal::overviewPath, FakeResponse::json(reply, status));
        refreshAndWait();
    }
    // refresh raises the loading flag before it returns, so waiting for it to fall cannot end too
    // early. The count then proves that exactly one overview was requested. A failed ASSERT leaves
    // this helper, not the test that called it.
    void refreshAndWait() {
        const qsizetype before = portal.server.requests(FakePortal::overviewPath).size();
        model.refresh();
        EXPECT_TRUE(model.isLoading());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        EXPECT_EQ(portal.server.requests(FakePortal::overviewPath).size(), before + 1);
    }
    // Every refresh starts an activation check: it must be answered before the model goes.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.activationBusy(); }, 5000));
        // The engine state each refresh reads.
        QThreadPool::globalInstance()->waitForDone(5000);
        // Delivers what the pool's work may have queued for this thread while the model still
        // exists.
        QCoreApplication::processEvents();
    }

    // Activation checks that reached the portal, once the running one has been answered.
    qsizetype activationChecks() {
        // Waits before it counts, so a check just started is included. It cannot be used while a
        // test holds `activationBusy` up by hand: the wait would run out after 5 s and fail.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.activationBusy(); }, 5000));
        return activationRequests();
    }
    qsizetype activationRequests() const {
        // Kept in a variable so that both iterators come from the same list.
        const QList<FakeRequest> log = portal.server.requests();
        return std::count_if(log.begin(), log.end(),
                             [](const FakeRequest& r) { return r.path().endsWith(u"/devices/current"); });
    }
    // Servers, devices and activation as a loaded subscription has them.
    void loadDependentState() {
        model.nodes.set({VPNNode{}});
        model.selectedNodeID.set(u"vless://a"_s);
        model.activationConfirmed.set(true);
        model.devices.set({VPNDevice{}});
    }
    // An error left in `serverError` counts as not reset, even with the rest emptied.
    bool dependentStateReset() const {
        return model.nodes().isEmpty() && model.selectedNodeID().isEmpty() && !model.activationConfirmed() &&
               model.devices().isEmpty() && !model.serverError();
    }

    FakeDeviceRegistry registry;
};

} // namespace

TEST_F(AccountRefreshTest, GoodOverviewSignsInAndFillsTheAccount) {
    // Two subscriptions arrive, but the router is left out of the list and shows in `hasRouter`
    // alone; hence one entry, and a note that counts 1.
    refreshWith(
        FakePortal::overview({FakePortal::subscription(7, u"Дом"_s),
                              FakePortal::subscription(8, u"Роутер"_s, true, true, {{"is_router", true}})},
                             u"Anna"_s, true));
    EXPECT_TRUE(model.isAuthenticated());
    EXPECT_EQ(model.accountName(), u"Anna"_s);
    EXPECT_TRUE(model.isMax());
    EXPECT_TRUE(model.hasRouter());
    ASSERT_EQ(model.subscriptions().size(), 1);
    EXPECT_EQ(model.note(), u"Подписки получены: 1."_s);
    EXPECT_EQ(model.loginStatus(), u"Успешный вход: сервер подтвердил Telegram-сессию."_s);
    EXPECT_EQ(model.selectedSubscriptionID(), 7);
    // The state is read off this thread and may come after loading has ended, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seams.vpn.operations() == QStringList{u"isRunning"_s}; }, 5000))
        << "the engine state is read with the overview";
    EXPECT_EQ(activationChecks(), 1);
    EXPECT_EQ(seams.pageRefreshes, 1) << "pages reload when the session is first confirmed";

    refreshAndWait();
    EXPECT_EQ(seams.pageRefreshes, 1) << "not on later refreshes";
    EXPECT_EQ(activationChecks(), 2) << "the kept subscription is checked again";
    // Set by hand, as if a check were running, to show that a refresh then starts no second one.
    model.activationBusy.set(true);
    refreshAndWait();
    // Leaves time for a check started by mistake to reach the portal.
    QTest::qWait(50);
    EXPECT_EQ(activationRequests(), 2) << "not while a check runs";
    // Lowered again because TearDown waits for it.
    model.activationBusy.set(false);
}

TEST_F(AccountRefreshTest, SubscriptionChoice) {
    const Sub a = FakePortal::subscription(1, u"A"_s);
    const Sub b = FakePortal::subscription(2, u"B"_s);
    const Sub inactive = FakePortal::subscription(3, u"C"_s, false);
    const Sub noLink = FakePortal::subscription(4, u"D"_s, true, false);
    const Sub router = FakePortal::subscription(5, u"E"_s, true, true, {{"is_router", true}});
    // `selected` is the selection before the refresh, with 0 for none, and `last` the stored id.
    // `chosen` is the selection afterwards, and `reset` tells whether servers, devices and
    // activation were emptied.
    struct Case {
        const char* what;
        qint64 selected;
        std::optional<qint64> last;
        QList<Sub> subscriptions;
        qint64 chosen;
        bool reset;
    };
    // A selection still eligible wins, then the stored id, then the first eligible one in the
    // order of the reply: {3 inactive, 2, 1} gives 2, not the lowest id. Inactive, without a link
    // or a router means not eligible. The dependent state survives just where the selection stays,
    // even if the fallback finds a good one.
    const Case cases[] = {
        {"selection listed and eligible stays", 2, 1, {a, b}, 2, false},
        {"no selection: the stored one", 0, 2, {a, b}, 2, true},
        {"selection gone: the stored one, reset all the same", 9, 2, {a, b}, 2, true},
        {"selection became inactive: the first eligible", 3, std::nullopt, {inactive, b, a}, 2, true},
        {"stored one not eligible: the first eligible", 0, 4, {noLink, inactive, a}, 1, true},
        {"nothing eligible: none", 1, 1, {inactive, noLink}, 0, true},
        {"only routers: none", 1, std::nullopt, {router}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The model carries over from row to row, so selection, stored id and dependent state are
        // all set again before the refresh.
        model.selectedSubscriptionID.set(c.selected);
        if (c.last)
            defaults.setInt(ModelKeys::lastSubscription, *c.last);
        else
            defaults.remove(ModelKeys::lastSubscription);
        loadDependentState();
        // Also waits for the check of the row before, which would otherwise be counted in this
        // one.
        const qsizetype checksBefore = activationChecks();
        refreshWith(FakePortal::overview(c.subscriptions));
        EXPECT_EQ(model.selectedSubscriptionID(), c.chosen);
        EXPECT_EQ(dependentStateReset(), c.reset);
        // A kept selection is checked as well; with no selection there is nothing to check.
        EXPECT_EQ(activationChecks() - checksBefore, c.chosen > 0 ? 1 : 0);
        EXPECT_EQ(defaults.intValue(ModelKeys::lastSubscription), c.last) << "never written here";
    }
    // The model still holds the last row, whose only subscription is a router.
    EXPECT_EQ(model.note(), u"Вход выполнен. Активных VPN-подписок пока нет."_s);
    EXPECT_TRUE(model.subscriptions().isEmpty());
    EXPECT_TRUE(model.hasRouter()) << "an active router subscription";
}

TEST_F(AccountRefreshTest, SessionEndedAndUnreadableReplies) {
    refreshWith(FakePortal::overview({FakePortal::subscription(7, u"Дом"_s)}, u"Anna"_s, true));
    loadDependentState();

    // Status 200 without `ok` is an unusable reply, not the end of the session, so account and
    // list stay as they were.
    refreshWith({{"ok", false}});
    EXPECT_EQ(model.note(), unreadable);
    EXPECT_TRUE(model.isAuthenticated());
    EXPECT_EQ(model.subscriptions().size(), 1);
    // One incomplete subscription makes the whole overview unreadable; no part of it is taken
    // over, and the old name stays.
    refreshWith(
        {{"ok", true}, {"subscriptions", QJsonArray{QJsonObject{{"id", 7}}}}}); // a required key missing
    EXPECT_EQ(model.note(), unreadable);
    EXPECT_EQ(model.accountName(), u"Anna"_s);
    refreshWith({{"ok", true}}, 503);
    EXPECT_EQ(model.note(), u"Не удалось получить подписки с сервера (HTTP 503). Попробуйте «Обновить»."_s);
    EXPECT_TRUE(model.isAuthenticated());

    // The body is the same as in the first bad reply; it is the status 401 that ends the session.
    refreshWith({{"ok", false}}, 401);
    EXPECT_FALSE(model.isAuthenticated());
    EXPECT_TRUE(model.subscriptions().isEmpty());
    EXPECT_TRUE(model.devices().isEmpty());
    EXPECT_FALSE(model.activationConfirmed());
    EXPECT_FALSE(model.isMax());
    EXPECT_EQ(model.accountName(), u"VelmoraHub"_s);
    EXPECT_EQ(model.loginStatus(), u"Сессия закончилась. Войдите по почте или через Telegram заново."_s);
    EXPECT_EQ(model.note(), u"Сессия закончилась. Войдите по почте или через Telegram."_s);
    EXPECT_EQ(model.selectedSubscriptionID(), 7) << "the selection and the servers stay";
    EXPECT_EQ(model.nodes().size(), 1);
    EXPECT_EQ(model.selectedNodeID(), u"vless://a"_s);
    EXPECT_EQ(QCoro::waitFor(cookies.allCookies()).size(), 1) << "the cookie is not touched";
}

// Without a valid cookie nothing is sent. A first start (no session cookie ever stored, none confirmed)
// keeps its sign-in prompts; a session that existed is told it ended.
TEST_F(AccountRefreshTest, NoSessionToSendSaysEndedOnlyWhenThereWasOne) {
    const QString endedStatus = u"Сессия закончилась. Войдите по почте или через Telegram заново."_s;
    const QString endedNote = u"Сессия закончилась. Войдите по почте или через Telegram."_s;
    // Read before the first refresh, so these are the texts a new model starts with.
    const QString promptStatus = model.loginStatus();
    const QString promptNote = model.note();
    // `isAuthenticated` is raised by hand so that its fall is visible: a refresh with nothing to
    // send has to clear it. The request count must not move.
    auto refreshUnsent = [&] {
        const qsizetype sent = portal.server.requests(FakePortal::overviewPath).size();
        model.isAuthenticated.set(true);
        model.refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        EXPECT_EQ(portal.server.requests(FakePortal::overviewPath).size(), sent) << "nothing was sent";
        EXPECT_FALSE(model.isAuthenticated());
    };
    auto forgetCookies = [&] {
        // Goes through the list read beforehand, so deleting does not disturb the loop.
        for (const QNetworkCookie& cookie : QCoro::waitFor(cookies.allCookies()))
            QCoro::waitFor(cookies.deleteCookie(cookie));
    };

    forgetCookies();
    refreshUnsent();
    EXPECT_EQ(model.loginStatus(), promptStatus) << "a first start";
    EXPECT_EQ(model.note(), promptNote);

    QNetworkCookie expired = sessionCookie("old");
    // One second before the harness clock's present: the cookie is in the store but no longer
    // valid, so it is not sent, yet it shows that there was a session.
    expired.setExpirationDate(clock.now().addSecs(-1));
    store(expired);
    refreshUnsent();
    EXPECT_EQ(model.loginStatus(), endedStatus) << "a stored session expired";
    EXPECT_EQ(model.note(), endedNote);

    forgetCookies();
    store(sessionCookie("s"));
    // An overview without subscriptions is enough to confirm the session.
    refreshWith(FakePortal::overview({}));
    ASSERT_TRUE(model.isAuthenticated());
    // The store is now as empty as at the first start, yet the text differs, so it cannot depend
    // on the present cookies alone.
    forgetCookies();
    refreshUnsent();
    EXPECT_EQ(model.loginStatus(), endedStatus) << "a session confirmed in this run, its cookie gone";
    EXPECT_EQ(model.note(), endedNote);
}

TEST_F(AccountRefreshTest, ExpiryEntriesGoToTheNotices) {
    const qint64 inTwoDays = clock.now().addDays(2).toSecsSinceEpoch();
    refreshWith(FakePortal::overview(
        {FakePortal::subscription(7, u"👥 Семья · от Ann"_s, true, true, {{"expires_at", inTwoDays}}),
         FakePortal::subscription(8, u"Без срока"_s)}));
    // Two subscriptions but one notice, as the second has no expiry date.
    ASSERT_EQ(seams.notificationCenter.added.size(), 1);
    // The sign in front of the name is dropped from the title.
    EXPECT_EQ(seams.notificationCenter.added[0].title, u"Подписка «Семья · от Ann» скоро закончится"_s);
    // The identifier holds both the id and the expiry time, so a subscription with a new date gets
    // a new one.
    EXPECT_EQ(seams.notificationCenter.added[0].identifier, u"expiry-7:"_s + QString::number(inTwoDays));
}

TEST_F(AccountRefreshTest, AReplyOfAnEarlierSessionChangesNothing) {
    // The old session's overview is still on its way when a code sign-in makes a new session.
    FakeResponse slow = FakeResponse::json({{"ok", false}}, 401);
    // The delay keeps the answer back long enough for the session to change in between.
    slow.headerDelay = std::chrono::milliseconds(300);
    portal.server.route(FakePortal::overviewPath, slow);
    model.isAuthenticated.set(true);
    model.refresh();
    // The request must have reached the portal before the generation is raised, or there would be
    // no old answer to ignore.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.server.requests().isEmpty(); }, 5000));
    model.raiseAuthGeneration();
    // Twice the delay of 300 ms, so the 401 has arrived by the time of the checks.
    QTest::qWait(600);
    EXPECT_TRUE(model.isAuthenticated()) << "the old session's 401 does not sign the new one out";
    EXPECT_TRUE(model.isLoading()) << "left to the next refresh";
}

TEST_F(AccountRefreshTest, ChooseSubscription) {
    refreshWith(FakePortal::overview(
        {FakePortal::subscription(7, u"Дом"_s), FakePortal::subscription(9, u"Работа"_s)}));
    const auto refused = u"Для изменения подписки сначала отключите VPN или дождитесь завершения операции."_s;
    // One flag at a time is raised and lowered again, so each has to block the choice on its own.
    // The error is cleared first, so the refusal found is from this call.
    for (auto block : {&VelmoraModel::vpnActive, &VelmoraModel::isBusy, &VelmoraModel::isLoadingServers}) {
        (model.*block).set(true);
        model.serverError.set(std::nullopt);
        model.chooseSubscription(9);
        EXPECT_EQ(model.serverError(), refused);
        EXPECT_EQ(model.selectedSubscriptionID(), 7);
        (model.*block).set(false);
    }

    loadDependentState();
    // Waits for the check started by the refresh, so that the later count covers just the two
    // choices.
    const qsizetype checks = activationChecks();
    model.chooseSubscription(7); // the same id reruns everything
    EXPECT_TRUE(dependentStateReset());
    EXPECT_EQ(model.serverStatus(), u"Проверяем доступ к серверам…"_s);
    EXPECT_TRUE(model.activationBusy()) << "the choice starts the check";
    model.chooseSubscription(9);
    EXPECT_EQ(model.activationStatus(), u"Проверяем регистрацию выбранной подписки…"_s)
        << "while the check of 7 still runs";
    EXPECT_EQ(model.selectedSubscriptionID(), 9);
    EXPECT_EQ(model.selectedSubscription()->email, u"Работа"_s);
    EXPECT_EQ(defaults.intValue(ModelKeys::lastSubscription), 9);
    EXPECT_EQ(activationChecks(), checks + 2) << "7, then 9 once the answer for 7 is dropped";
    // The id is taken as it is, but no entry matches it, so the lookup comes back empty.
    model.chooseSubscription(42);
    EXPECT_FALSE(model.selectedSubscription()) << "not checked against the list";
}

// The user id is known from an overview until the account changes or the session ends.
TEST_F(AccountRefreshTest, TheUserIdLastsUntilTheAccountChanges) {
    // Replaces the whole user object of a good reply, so the id is what differs between the rows.
    const auto withUser = [](const QJsonValue& id) {
        QJsonObject reply = FakePortal::overview({FakePortal::subscription(7, u"Дом"_s)}, u"Anna"_s);
        reply[u"user"_s] = QJsonObject{{"name", "Anna"}, {"id", id}};
        return reply;
    };
    struct Case {
        QJsonValue id;
        qint64 kept;
    };
    // Only a whole JSON number counts: "42" as text and 4.5 give 0. An Undefined value is not
    // stored in a QJsonObject, so the last row has no id at all. The good id comes first, so the
    // second row also shows that a known id is dropped when the next one is unusable.
    const Case cases[] = {{42, 42}, {u"42"_s, 0}, {4.5, 0}, {QJsonValue::Undefined, 0}};
    for (const Case& c : cases) {
        refreshWith(withUser(c.id));
        EXPECT_TRUE(model.isAuthenticated()) << "an odd id does not cost the overview";
        EXPECT_EQ(model.accountUserID(), c.kept);
    }
    // The id is set again before each of the two endings, so that both have something to clear.
    refreshWith(withUser(42));
    model.raiseAuthGeneration();
    EXPECT_EQ(model.accountUserID(), 0) << "a sign-in or sign-out makes it unknown at once";
    refreshWith(withUser(42));
    refreshWith({{"ok", false}}, 401);
    EXPECT_EQ(model.accountUserID(), 0);
}

// An overview that fails while the session is kept leaves the account unknown, and the folder sync waits
// for it: it is asked for again after 30 s, then after pauses that double up to 5 min.
TEST_F(AccountRefreshTest, AFailedOverviewIsAskedAgainWithGrowingPauses) {
    using namespace std::chrono_literals;
    const auto overviews = [&] { return portal.server.requests(FakePortal::overviewPath).size(); };
    // The first failure comes from an ordinary refresh and starts the 30 s pause the table begins
    // with.
    refreshWith({{"ok", false}}, 500);
    EXPECT_TRUE(model.accountCheckFailed());
    struct Step {
        std::chrono::seconds pause;
        FakeResponse answer; // to the request after the pause
    };
    // The pause doubles from 30 to 240 s; the next would be 480 s and is held at 300 s. Server
    // errors, a reply that is no JSON and one that cannot be used lengthen it alike.
    const Step steps[] = {
        {30s, FakeResponse::json({{"ok", false}}, 500)},
        {60s, FakeResponse::json({{"ok", false}}, 502)},
        {120s, FakeResponse::text("<html>")},             // no object
        {240s, FakeResponse::json({{"ok", false}})},      // not readable
        {300s, FakeResponse::json({{"ok", false}}, 500)}, // the longest pause, then it stays
        {300s, FakeResponse::json({{"ok", false}}, 500)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pause.count());
        // Set before the clock moves, since the request goes out while it is advanced.
        portal.server.route(FakePortal::overviewPath, step.answer);
        const qsizetype before = overviews();
        // Stops one second short to show that the request is not early; the next second sends it.
        seams.scheduler.advance(step.pause - 1s);
        EXPECT_EQ(overviews(), before);
        seams.scheduler.advance(1s);
        EXPECT_TRUE(model.isLoading());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        EXPECT_EQ(overviews(), before + 1);
        EXPECT_TRUE(model.accountCheckFailed());
        // No overview has succeeded in this test, so nothing has signed the model in.
        EXPECT_FALSE(model.isAuthenticated());
    }
}

// The repeats end with a good overview, with the end of the session and with a change of account, and the
// next failure starts again from 30 s. A failure while the account is known asks nothing.
TEST_F(AccountRefreshTest, TheRepeatsEndOnceTheAccountIsKnownOrTheSessionChanges) {
    using namespace std::chrono_literals;
    const auto overviews = [&] { return portal.server.requests(FakePortal::overviewPath).size(); };
    QJsonObject good = FakePortal::overview({});
    // The id is needed for the account to count as known, which decides the branch further down.
    good[u"user"_s] = QJsonObject{{"name", "Anna"}, {"id", 42}};
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    // The three ways to end the repeats. They run on one model, so each pass has to leave the
    // account unknown for the next.
    const Case cases[] = {
        {"good overview", [&] { refreshWith(good); }},
        {"session ended",
         [&] {
             refreshWith({{"ok", false}}, 401);
         }},
        {"another account", [&] { model.raiseAuthGeneration(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refreshWith({{"ok", false}}, 500);
        // Fires the first repeat, which still gets the 500 and so moves on to the longer pause.
        // The end then meets a repeat that is waiting, with the pause already grown.
        seams.scheduler.advance(30s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        ASSERT_TRUE(model.accountCheckFailed()) << "the second pause, 60 s, now runs";
        c.end();
        EXPECT_FALSE(model.accountCheckFailed());
        const qsizetype after = overviews();
        // Far beyond the longest pause of 5 min, so a repeat that survived would show up here.
        seams.scheduler.advance(1h);
        EXPECT_EQ(overviews(), after);

        refreshWith({{"ok", false}}, 500);
        // True for the good overview alone: the id outlives a failed refresh, while the 401 and
        // the change of account have cleared it.
        if (model.accountUserID() != 0) {
            EXPECT_FALSE(model.accountCheckFailed()) << "the account is known: the 1800 s refresh will do";
            seams.scheduler.advance(1h);
            // The one request more is the failed refresh just made, not a repeat.
            EXPECT_EQ(overviews(), after + 1);
            // Forgets the account, or the first failure of the next row would start no repeats.
            model.raiseAuthGeneration();
            continue;
        }
        // At 29 s there is just the refresh made above; second 30 brings the repeat. A pause
        // carried over from before would be at least 60 s and miss it.
        seams.scheduler.advance(29s);
        EXPECT_EQ(overviews(), after + 1);
        seams.scheduler.advance(1s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        EXPECT_EQ(overviews(), after + 2) << "from 30 s again";
        // Ends the 60 s repeat now waiting, so it cannot fire in the next row.
        model.raiseAuthGeneration();
    }
}
