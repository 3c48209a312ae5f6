/*
 * Exercises the model against the harness's in-memory world, where the model under test and the
 * assertions share one settings store. One direction seeds raw values, builds a model and reads
 * its fields; the other sets fields and reads the store back. The remaining tests follow what a
 * set triggers: the change signal, the VPN message, the promo choices and the cancelling of
 * transfers. Seeding has to come before makeModel(), so each stored value gets a model of its own.
 */
#include "VelmoraModel.h"

#include "ModelHarness.h"
#include "SelectiveSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class VelmoraModelTest : public ::testing::Test, public ModelHarness {
protected:
    std::unique_ptr<VelmoraModel> makeModel() { return std::make_unique<VelmoraModel>(services()); }
};

} // namespace

TEST_F(VelmoraModelTest, StartsFromDefaultsAndTouchesNothing) {
    const auto model = makeModel();
    EXPECT_EQ(model->routingMode(), VPNRoutingMode::smart);
    EXPECT_FALSE(model->pickByPing());
    EXPECT_TRUE(model->accountEmail().isEmpty());
    // Compared with a SelectiveSettings over the same store, not with literals, so the test holds
    // whatever that class defaults to.
    EXPECT_EQ(model->selectiveOn(), SelectiveSettings(defaults).on());
    EXPECT_EQ(model->selectiveSummary(), SelectiveSettings(defaults).summary());
    EXPECT_EQ(model->selectedTab(), 0);
    EXPECT_EQ(model->nativeAccountSection(), u"account");
    EXPECT_EQ(model->accountName(), u"VelmoraHub");
    EXPECT_EQ(model->vpnMessage(), u"VPN отключён");
    EXPECT_FALSE(model->isAuthenticated());
    EXPECT_EQ(model->nativeAccountGeneration(), 0);
    // Checked after the getters above, so a read that stored its default would show up here too.
    EXPECT_TRUE(defaults.content().isEmpty()) << "construction writes nothing back";
    EXPECT_FALSE(QFile::exists(dir.filePath(u"cookies.json"_s)));
}

TEST_F(VelmoraModelTest, ReadsStoredValuesWithTheirTypes) {
    struct Case {
        QJsonValue stored;
        VPNRoutingMode mode;
    };
    // Only the exact string "full" selects full: other letter case, an empty string and a number
    // all fall back to smart.
    const Case cases[] = {
        {u"full"_s, VPNRoutingMode::full},  {u"smart"_s, VPNRoutingMode::smart},
        {u"FULL"_s, VPNRoutingMode::smart}, {u""_s, VPNRoutingMode::smart},
        {1, VPNRoutingMode::smart},
    };
    for (const Case& c : cases) {
        defaults.rawSet(u"ru.velmoravpn.routing-mode"_s, c.stored);
        EXPECT_EQ(makeModel()->routingMode(), c.mode) << c.stored.toVariant().toString().toStdString();
    }
    defaults.rawSet(u"vvpnPickByPing"_s, true);
    defaults.rawSet(u"ru.velmoravpn.account-email"_s, u"me@example.com"_s);
    const auto model = makeModel();
    EXPECT_TRUE(model->pickByPing());
    EXPECT_EQ(model->accountEmail(), u"me@example.com");
    // The last case left the number 1 behind; falling back to smart must not overwrite it.
    EXPECT_EQ(defaults.content().value(u"ru.velmoravpn.routing-mode"_s), QJsonValue(1)) << "left as stored";
}

TEST_F(VelmoraModelTest, EveryAssignmentNotifiesAndRunsItsObserver) {
    const auto model = makeModel();
    QSignalSpy willChange(model.get(), &ObservableModel::willChange);

    model->routingMode.set(VPNRoutingMode::full);
    model->pickByPing.set(false); // unchanged, still stored
    // The second set repeats the false already held, so skipping equal values would give 1 here.
    EXPECT_EQ(willChange.count(), 2);
    EXPECT_EQ(defaults.stringValue(u"ru.velmoravpn.routing-mode"_s), u"full");
    EXPECT_EQ(defaults.boolValue(u"vvpnPickByPing"_s), false);

    const QString before = model->vpnMessage();
    model->selectiveOn.set(model->selectiveOn());
    EXPECT_EQ(defaults.boolValue(u"vvpnSelectiveOn"_s), model->selectiveOn());
    EXPECT_EQ(model->vpnMessage(), before) << "with the VPN off the message stays";
    model->vpnActive.set(true);
    model->selectiveOn.set(model->selectiveOn());
    EXPECT_EQ(model->vpnMessage(), u"Переподключите VPN, чтобы изменение применилось.");
}

TEST_F(VelmoraModelTest, PromoCodeClearsChoicesOnlyWhenItChanges) {
    const auto model = makeModel();
    model->promoCode.set(u"CODE"_s);
    model->promoChoices.set({PromoChoice{u"self"_s, std::nullopt, u"Себе"_s}});
    model->promoStatus.set(u"ok"_s);
    model->promoSelection.set(1);

    model->promoCode.set(u"CODE"_s);
    EXPECT_EQ(model->promoChoices().size(), 1);
    // The trailing space alone counts as a change: codes are compared untrimmed.
    model->promoCode.set(u"CODE "_s);
    EXPECT_TRUE(model->promoChoices().isEmpty());
    EXPECT_EQ(model->promoStatus(), u"ok");
    EXPECT_EQ(model->promoSelection(), 1);
}

TEST_F(VelmoraModelTest, RaisingTheGenerationCancelsDownloads) {
    const auto model = makeModel();
    int cancelled = 0;
    model->addNativeTransfer(QUuid::createUuid(), TaskHandle([&] { ++cancelled; }));
    model->addNativeTransfer(QUuid::createUuid(), TaskHandle([&] { ++cancelled; }));
    model->raiseAuthGeneration();
    // The second raise finds no transfers left, so the generation reaches 2 while each handle is
    // still cancelled just once.
    model->raiseAuthGeneration();
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(model->nativeTransferCount(), 0);
    EXPECT_EQ(model->nativeAccountGeneration(), 2);
}
