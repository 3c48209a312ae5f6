// The protection page as a value of the store's rows and prices: the state and the buttons per option
// flags, then over the real store, what its buttons prepare when prices are missing.
#include "ProtectionRoutes.h"

#include "AccountCalls.h"
#include "AccountStoreFixture.h"
#include "CabinetSamples.h"
#include "Translation.h"

using namespace Qt::StringLiterals;
using ProtectionRoutes::Card;

namespace {

// Runs a single row with id 7 through the same function that builds the whole page. If no card
// came back, value(0) would give a default card, so the checks fail instead of reading past the
// end of the list.
Card onlyCard(const QJsonValue& bought, const QJsonValue& security, const QJsonValue& enabled) {
    const QJsonObject row =
        CabinetSamples::protectionRow(7, u"home@velmora.app"_s, bought, security, enabled);
    const QList<Card> cards = ProtectionRoutes::cards({{{7, row}}, CabinetSamples::prices()});
    return cards.value(0);
}

} // namespace

// Every case goes through one row and checks the whole card: the state line, both titles and the
// actions behind them. The actions are compared as values, so no store is needed here.
TEST(ProtectionRoutes, StateAndButtonsFollowTheOptionFlags) {
    const QString none = u"Защита не подключена"_s;
    const QString adblock = u"Без рекламы"_s;
    const QString security = u"Безопасность"_s;
    const QString buyAdblock = u"Без рекламы · 99 ₽"_s;
    const QString pause = u"Приостановить защиту"_s;
    const QString resume = u"Включить защиту"_s;
    const QString buySecurity = u"Безопасность · 149 ₽"_s;
    const QString upgrade = u"Безопасность · 60 ₽"_s;
    // A QJsonObject leaves out a key whose value is Undefined, so this plays a field that the
    // reply lacks.
    const QJsonValue missing = QJsonValue::Undefined;
    struct Case {
        const char* name;
        QJsonValue bought, security, enabled;
        QString state;
        QString first;
        bool toggles;   // else it buys ad blocking
        QString second; // empty: no second button
    };
    // Security wins over ad blocking in the state line. Once ad blocking is bought, the first
    // button toggles and "enabled" picks its title; before that it sells ad blocking and "enabled"
    // changes nothing. The second button costs 149 with nothing bought and 60 as an upgrade:
    // bought 1, security 0 gives "Безопасность · 60 ₽", while bought 0, security 0 gives 149.
    const Case cases[] = {
        {"nothing bought", 0, 0, 0, none, buyAdblock, false, buySecurity},
        {"nothing bought, enabled", 0, 0, 1, none, buyAdblock, false, buySecurity},
        {"ad blocking on", 1, 0, 1, adblock, pause, true, upgrade},
        {"ad blocking paused", 1, 0, 0, adblock, resume, true, upgrade},
        {"security on", 1, 1, 1, security, pause, true, {}},
        {"security paused", 1, 1, 0, security, resume, true, {}},
        // The first button follows "bought" alone.
        {"security without bought", 0, 1, 1, security, buyAdblock, false, {}},
        {"counts above one", 3, 0, 2, adblock, pause, true, upgrade},
        // Booleans count as 1 and 0.
        {"booleans, ad blocking on", true, false, true, adblock, pause, true, upgrade},
        {"booleans, security paused", true, true, false, security, resume, true, {}},
        {"booleans, all false", false, false, false, none, buyAdblock, false, buySecurity},
        {"booleans, security only", false, true, false, security, buyAdblock, false, {}},
        // Anything else counts as 0; a fraction is cut toward zero.
        {"texts", u"1"_s, u"1"_s, u"1"_s, none, buyAdblock, false, buySecurity},
        {"missing", missing, missing, missing, none, buyAdblock, false, buySecurity},
        {"null", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, none, buyAdblock, false, buySecurity},
        {"fractions below one", 0.9, 0.5, 0.9, none, buyAdblock, false, buySecurity},
        // The second button stands only at exactly 0.
        {"security below zero", 1, -1, 1, adblock, pause, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Card card = onlyCard(c.bought, c.security, c.enabled);
        EXPECT_EQ(card.id, 7);
        EXPECT_EQ(card.title, u"home@velmora.app"_s);
        EXPECT_EQ(card.state, c.state);
        EXPECT_EQ(card.firstTitle, c.first);
        // Both actions carry the row's id. The purchase also names its kind, "a" for ad blocking;
        // the toggle needs none.
        EXPECT_EQ(card.first, c.toggles ? AccountAction::of(AccountCall::ToggleProtection, 7)
                                        : AccountAction::of(AccountCall::PrepareProtection, 7, u"a"_s));
        EXPECT_EQ(card.secondShown, !c.second.isEmpty());
        EXPECT_EQ(card.secondTitle, c.second);
        // The kind is "s" at the full price and at the upgrade price alike, so the action does not
        // tell them apart. A hidden button's action is left unchecked.
        if (card.secondShown) {
            EXPECT_EQ(card.second, AccountAction::of(AccountCall::PrepareProtection, 7, u"s"_s));
        }
    }
}

// Rows 9 and 4 come in falling order and must stay so: cards follow the store's order, not the
// ids, and index is the place in the list.
TEST(ProtectionRoutes, CardsInOrderTitlesUnchanged) {
    EXPECT_TRUE(ProtectionRoutes::cards({{}, CabinetSamples::prices()}).isEmpty());
    // The second row holds nothing but a title of the wrong type. Its lacking flags count as 0, so
    // its first button still offers ad blocking for id 4. The prices are empty here, which does
    // not keep cards from being built.
    const QList<Card> cards = ProtectionRoutes::cards(
        {{{9, CabinetSamples::protectionRow(9, u"<b>x</b> & y"_s, 0, 0, 0)}, {4, {{"xui_email", 5}}}}, {}});
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].title, u"<b>x</b> & y"_s);
    EXPECT_EQ(cards[1].title, QString()) << "a title that is no text";
    EXPECT_EQ(cards[1].index, 1);
    EXPECT_EQ(cards[1].first, AccountAction::of(AccountCall::PrepareProtection, 4, u"a"_s));
}

// The buttons as the real store meets them: without a price they show 0 and prepare nothing, so no
// payment dialog opens; with prices, the purchase carries the price the button showed.
TEST_F(AccountStoreTest, ProtectionButtonsPrepareOnlyPricedOrders) {
    struct Case {
        const char* name;
        QJsonObject prices;
        // The amount each button should show; 0 also means that pressing it must prepare no
        // purchase.
        qint64 adblock, security, upgrade;
    };
    // A price has to be a number: the text "99" counts as 0, just like a price that is not there.
    // Each price stands alone, so with only ad blocking priced the two security buttons show 0.
    const Case cases[] = {
        {"no prices", {}, 0, 0, 0},
        {"prices as texts", {{"adblock", "99"}, {"security", "149"}, {"upgrade", "60"}}, 0, 0, 0},
        {"only ad blocking", {{"adblock", 99}}, 99, 0, 0},
        {"prices", CabinetSamples::prices(), 99, 149, 60},
    };
    // The section decides what load() asks the portal for, so it is set before the first load.
    accountStore->section.set(u"protect"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is replaced before each load, so the cards built below show this case's
        // prices and not those of the case before.
        cabinet.answer(FakeCabinet::protectPath, CabinetSamples::protectionReply(c.prices));
        finish(accountStore->load());
        const QList<Card> cards = ProtectionRoutes::cards(ProtectionRoutes::inputOf(*accountStore));
        // The table below indexes the first two cards, so the test has to stop here if they are
        // not there.
        ASSERT_EQ(cards.size(), 3);
        // Nothing bought: both prices; ad blocking bought: the upgrade.
        const struct {
            QString title;
            AccountAction action;
            qint64 amount;
            QString kind;
        } buttons[] = {
            {cards[0].firstTitle, cards[0].first, c.adblock, u"a"_s},
            {cards[0].secondTitle, cards[0].second, c.security, u"s"_s},
            {cards[1].secondTitle, cards[1].second, c.upgrade, u"s"_s},
        };
        for (const auto& button : buttons) {
            SCOPED_TRACE(button.title.toStdString());
            // The title ends with the amount even when it is 0, as in "Без рекламы · 0 ₽".
            EXPECT_TRUE(button.title.endsWith(u" · "_s + QString::number(button.amount) + u" ₽"_s));
            // The action goes through the dispatcher, so the check covers the way from the
            // button's value to the store's purchase.
            AccountCalls::perform(*accountStore, model, button.action);
            const std::optional<Purchase> purchase = accountStore->purchase();
            ASSERT_EQ(purchase.has_value(), button.amount > 0);
            if (purchase) {
                EXPECT_EQ(purchase->amount, button.amount);
                EXPECT_EQ(purchase->kind, button.kind);
                // The purchase belongs to the row whose button was pressed: its sid is the id the
                // action carried.
                EXPECT_EQ(purchase->sid, button.action.number);
            }
            // Cleared after each button, or its purchase would pass for the next one's. With only
            // ad blocking priced, the first button leaves a purchase of 99 and the second must
            // leave none.
            accountStore->purchase.set(std::nullopt);
        }
    }
    // Counted once over all cases: the purchases prepared above stay in the store, and no order
    // reaches the portal.
    EXPECT_EQ(sent(FakeCabinet::buyPath), 0) << "preparing orders nothing";
}

// The other tests here expect the Russian texts; this one runs only when the interface is English
// and is skipped otherwise.
TEST(CabinetRowsEnglish, ProtectionTexts) {
    if (!I18n::english())
        GTEST_SKIP() << "needs the English interface";
    Card card = onlyCard(0, 0, 0);
    EXPECT_EQ(card.state, u"No protection"_s);
    EXPECT_EQ(card.firstTitle, u"No ads · 99 ₽"_s);
    EXPECT_EQ(card.secondTitle, u"Security · 149 ₽"_s);
    card = onlyCard(1, 0, 1);
    EXPECT_EQ(card.state, u"No ads"_s);
    EXPECT_EQ(card.firstTitle, u"Pause protection"_s);
    // Bought but not enabled, so the button offers to turn protection on; with enabled at 1, as
    // above, it offers to pause.
    EXPECT_EQ(onlyCard(1, 1, 0).firstTitle, u"Turn protection on"_s);
}
