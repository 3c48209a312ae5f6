// "Перейти к VPN" through the cabinet's dispatcher with the real model: a subscription this computer can
// use becomes the VPN's choice with everything a choice brings; the model's refusal shows; anything else
// leaves the choice alone.
#include "AccountCalls.h"
#include "AccountStoreFixture.h"
#include "ModelKeys.h"

using namespace Qt::StringLiterals;

namespace {

// The parsed optional is dereferenced unchecked, so `extra` must leave a row that fromJson
// accepts.
VPNSubscription vpnSubscription(qint64 id, const QString& email, bool active = true, bool link = true,
                                const QJsonObject& extra = {}) {
    return *VPNSubscription::fromJson(FakePortal::subscription(id, email, active, link, extra));
}

class GoToVPNTest : public AccountStoreTest {
protected:
    static constexpr qint64 home = 7, work = 9, router = 11, inactive = 13, noLink = 15;

    // The starting point is a fully loaded choice: home is selected, with one server, a chosen
    // node and a confirmed activation. The fields are set directly, not through the model's own
    // choice, so nothing is saved under lastSubscription and a later value there comes from the
    // call under test.
    GoToVPNTest() {
        model.subscriptions.set({vpnSubscription(home, u"Дом"_s), vpnSubscription(work, u"Работа"_s),
                                 vpnSubscription(router, u"Роутер"_s, true, true, {{"is_router", true}}),
                                 vpnSubscription(inactive, u"Старая"_s, false),
                                 vpnSubscription(noLink, u"Без ссылки"_s, true, false)});
        model.selectedSubscriptionID.set(home);
        // The rows that must never be checked have a route as well, so a check started by mistake
        // gets an ordinary answer and is counted by activationChecks().
        for (qint64 id : {home, work, router, inactive, noLink})
            portal.server.route(FakePortal::activationPath(id),
                                FakeResponse::json({{"ok", true}, {"activated", false}}));
        // What the home subscription's loaded servers left in the model.
        model.nodes.set({VPNNode{}});
        // The node's id need not match the default VPNNode above: homeStateKept() compares this
        // text and only the number of nodes.
        model.selectedNodeID.set(u"vless://home"_s);
        model.activationConfirmed.set(true);
    }

    void goToVPN(qint64 id) {
        AccountCalls::perform(*accountStore, model, AccountAction::of(AccountCall::GoToVPN, id));
    }

    // Choosing another subscription resets the nodes, the node id and the confirmation along with
    // the id, so a choice counts as kept only when all four still hold.
    bool homeStateKept() const {
        return model.selectedSubscriptionID() == home && model.nodes().size() == 1 &&
               model.selectedNodeID() == u"vless://home" && model.activationConfirmed();
    }
    // Waits up to five seconds for a running check to end before counting, or a late request would
    // be missed. The wait uses EXPECT because a gtest ASSERT cannot stand in a function that
    // returns a value.
    qsizetype activationChecks(qint64 id) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.activationBusy(); }, 5000));
        return portal.server.requests(FakePortal::activationPath(id)).size();
    }
};

} // namespace

TEST_F(GoToVPNTest, AnotherUsableSubscriptionIsChosenThroughTheModel) {
    goToVPN(work);
    EXPECT_EQ(model.selectedSubscriptionID(), work);
    EXPECT_TRUE(model.nodes().isEmpty()) << "the old subscription's servers go";
    EXPECT_TRUE(model.selectedNodeID().isEmpty());
    EXPECT_FALSE(model.activationConfirmed());
    EXPECT_EQ(defaults.intValue(ModelKeys::lastSubscription), work)
        << "the choice is kept for the next start";
    // This has to come before activationChecks(), which waits for the flag to drop.
    EXPECT_TRUE(model.activationBusy()) << "the registration check runs";
    EXPECT_EQ(activationChecks(work), 1);
}

TEST_F(GoToVPNTest, WhileTheVPNRunsTheRefusalShowsAndTheChoiceStays) {
    const QString refused =
        u"Для изменения подписки сначала отключите VPN или дождитесь завершения операции."_s;
    // Each flag alone must block the change. It is cleared at the end of its round so that the
    // next round tests only its own flag.
    for (auto block : {&VelmoraModel::vpnActive, &VelmoraModel::isBusy, &VelmoraModel::isLoadingServers}) {
        (model.*block).set(true);
        // Without this the second and third rounds would pass on the error text left by the first.
        model.serverError.set(std::nullopt);
        goToVPN(work);
        EXPECT_EQ(model.serverError(), refused);
        EXPECT_TRUE(homeStateKept());
        (model.*block).set(false);
    }
    EXPECT_FALSE(defaults.intValue(ModelKeys::lastSubscription));
    EXPECT_EQ(activationChecks(work), 0);
}

TEST_F(GoToVPNTest, ASubscriptionThisComputerCannotUseAndTheCurrentOneChangeNothing) {
    // Id 99 is in neither the model's list nor the routes. The others are known to the model, and
    // each fails for one reason of its own.
    const std::pair<const char*, qint64> cases[] = {
        {"the current one", home},           {"a router's", router},
        {"an inactive one", inactive},       {"one without a link", noLink},
        {"one the model does not know", 99},
    };
    for (const auto& [what, id] : cases) {
        SCOPED_TRACE(what);
        goToVPN(id);
        EXPECT_TRUE(homeStateKept());
        // Unlike the refusal while the VPN runs, these cases are silent: no error text is set.
        EXPECT_FALSE(model.serverError());
        EXPECT_FALSE(model.activationBusy()) << "no check starts";
        EXPECT_FALSE(defaults.intValue(ModelKeys::lastSubscription));
    }
    for (qint64 id : {home, router, inactive, noLink})
        EXPECT_EQ(activationChecks(id), 0) << id;
}
