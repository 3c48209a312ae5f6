// The promo panel over the real model: when "Проверить" may run, the choice list, what its controls ask
// for, and pictures.
#include "PromoPanel.h"

#include "Look.h"
#include "ModelHarness.h"
#include "NamedChild.h"
#include "PromoChoice.h"
#include "PromoRoutes.h"
#include "ScreenshotCheck.h"
#include "Settle.h"
#include "ShellDispatcher.h"
#include "UnevenAdvances.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Blanks at both ends are dropped and the rest needs three characters as a reader counts them, not
// as QString::size() does. " a b " becomes "a b", which is three; "  ab" with a tab after it
// becomes "ab", which is too short. A running request disables the check whatever the code is.
TEST(PromoRoutes, CheckNeedsThreeCharactersBesideBlanksAndNoRequest) {
    const struct {
        QString code;
        bool busy;
        bool enabled;
    } cases[] = {
        {u""_s, false, false},      {u"ab"_s, false, false},   {u"  ab\t"_s, false, false},
        {u"\t \t"_s, false, false}, {u"🇷🇺🇷🇺"_s, false, false}, // two flags: eight code units, two characters
        {u"abc"_s, false, true},    {u" a b "_s, false, true}, // inner blanks count
        {u"abc"_s, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PromoRoutes::checkEnabled(c.code, c.busy), c.enabled)
            << c.code.toStdString() << " busy " << c.busy;
}

TEST(PromoChoice, EqualityAndHashTellTheTargetsPresenceApart) {
    // The choices differ in the target alone: absent, empty and "a". The optional is what
    // separates the first two, since QString compares a null string equal to an empty one.
    const QList<PromoChoice> choices{
        {u"extend"_s, std::nullopt, u"Продлить"_s},
        {u"extend"_s, u""_s, u"Продлить"_s},
        {u"extend"_s, u"a"_s, u"Продлить"_s},
    };
    for (qsizetype i = 0; i < choices.size(); ++i)
        for (qsizetype j = 0; j < choices.size(); ++j)
            EXPECT_EQ(choices[i] == choices[j], i == j) << i << " " << j;
    // Equal values must hash alike under the same seed, or a QSet could hold a choice twice. The
    // fixed 7 keeps the two sides comparable.
    for (const PromoChoice& choice : choices)
        EXPECT_EQ(qHash(choice, 7), qHash(PromoChoice(choice), 7));
    // An absent target and an empty one must not hash alike by construction.
    EXPECT_NE(qHash(choices[0], 7), qHash(choices[1], 7));
    // Equality and hash together: the set keeps the three choices apart.
    EXPECT_EQ(QSet<PromoChoice>(choices.begin(), choices.end()).size(), 3);
}

namespace {

// The panel draws from the model when present() is called, and reports what the user asks for
// through its `chosen` signal. A test therefore sets the model, calls present(), acts on a control
// and then reads `performed` or the model. Tests start signed in; those about the signed-out panel
// change that themselves.
class PromoPanelView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    PromoPanelView() {
        h.model.isAuthenticated.set(true);
        panel.resize(650, 600);
        // Recorded; a choice among the code's uses is performed too, as the window's dispatcher does.
        QObject::connect(&panel, &PromoPanel::chosen, &panel, [this](const QList<ShellAction>& actions) {
            // A ChoosePromo action goes to the model and is not recorded, so `performed` can be
            // compared exactly even after a choice was clicked.
            for (const ShellAction& action : actions)
                if (action.kind == ShellAction::ChoosePromo)
                    ShellDispatcher::performOnModel(h.model, action);
                else
                    performed << action;
        });
    }

    // Lets the model finish its work while the harness still exists.
    void TearDown() override { EXPECT_TRUE(settle(h.model)); }

    template <class T = QWidget>
    T* find(const QString& name) const {
        return namedChild<T>(panel, name);
    }

    // Asks whether the widget would be visible if the panel were, so it works in tests that do not
    // show the panel. isVisible() would be false for them throughout.
    bool shown(const QString& name) const { return find(name)->isVisibleTo(&panel); }

    // The first choice has no target and the second names one, so both forms of PromoChoice pass
    // through the panel.
    void offerTwoChoices() {
        h.model.promoChoices.set({{u"new"_s, std::nullopt, u"Новая подписка на 30 дней"_s},
                                  {u"extend"_s, u"a@example.com"_s, u"Продлить a@example.com"_s}});
        panel.present();
    }

    // The order matters: the panel is built on h.model, so the harness comes first. Members are
    // destroyed in reverse, so the panel and its connection go before the list and the model they
    // use.
    ModelHarness h;
    QList<ShellAction> performed;
    PromoPanel panel{h.model};
};

} // namespace

TEST_F(PromoPanelView, SignedOutShowsOnlyTheHintAndGoesToSignIn) {
    h.model.isAuthenticated.set(false);
    panel.present();
    EXPECT_TRUE(shown(u"promoSignInHint"_s));
    EXPECT_FALSE(shown(u"promoSignedIn"_s));
    find<QPushButton>(u"promoGoToSignIn"_s)->click();
    // The whole list is compared, so the click must ask for this one action and nothing else.
    EXPECT_EQ(performed, (QList<ShellAction>{{ShellAction::SelectTab, {}, 0}}));
}

TEST_F(PromoPanelView, TypingWritesTheCodeAndReturnChecksEvenAShortOne) {
    panel.show();
    auto* code = find<QLineEdit>(u"promoCode"_s);
    EXPECT_EQ(code->placeholderText(), u"GIFT-AB12-CD34"_s);
    EXPECT_EQ(code->font().pointSize(), 15);
    EXPECT_EQ(unevenAdvances(code->font()), QString());
    QTest::keyClicks(code, u" ab"_s);
    EXPECT_EQ(h.model.promoCode(), u" ab"_s) << "unfiltered, keystroke by keystroke";
    // The code is " ab", two characters beside the blank, so the button is disabled; Return in the
    // field still asks for the check.
    panel.present();
    EXPECT_FALSE(find<QPushButton>(u"promoCheck"_s)->isEnabled());
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(performed, QList<ShellAction>{ShellAction{ShellAction::PromoCheck}});
    // The code becomes " abc", which has the three characters that enable the button. Its click is
    // the second recorded action, after the one from Return.
    QTest::keyClicks(code, u"c"_s);
    panel.present();
    ASSERT_TRUE(find<QPushButton>(u"promoCheck"_s)->isEnabled());
    find<QPushButton>(u"promoCheck"_s)->click();
    EXPECT_EQ(performed.size(), 2);
}

TEST_F(PromoPanelView, ChoicesShowInOrderAndFollowTheModel) {
    offerTwoChoices();
    auto* first = find<QRadioButton>(u"promoChoice0"_s);
    auto* second = find<QRadioButton>(u"promoChoice1"_s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text(), u"Новая подписка на 30 дней"_s);
    EXPECT_EQ(second->text(), u"Продлить a@example.com"_s);
    EXPECT_TRUE(first->isChecked());
    // The click travels through `chosen` to the dispatcher, which writes the selection into the
    // model. The panel does not have to be presented for the model to change.
    second->click();
    EXPECT_EQ(h.model.promoSelection(), 1);
    h.model.promoSelection.set(0); // the model's choice is what the list shows
    panel.present();
    EXPECT_TRUE(first->isChecked());
    find<QPushButton>(u"promoRedeem"_s)->click();
    EXPECT_EQ(performed, QList<ShellAction>{ShellAction{ShellAction::PromoRedeem}});

    // Editing the checked code drops the choices in the model: the list and "Активировать" go.
    QTest::keyClicks(find<QLineEdit>(u"promoCode"_s), u"x"_s);
    panel.present();
    EXPECT_FALSE(shown(u"promoChoices"_s));
    // The buttons are gone and not just hidden, since findChildren() would find hidden ones too.
    EXPECT_EQ(panel.findChildren<QRadioButton*>().size(), 0);
}

TEST_F(PromoPanelView, ArrowsMoveTheChoiceWithinTheList) {
    h.model.promoChoices.set({{u"new"_s, std::nullopt, u"Новая подписка на 30 дней"_s},
                              {u"extend"_s, u"a@example.com"_s, u"Продлить a@example.com"_s},
                              {u"extend"_s, u"b@example.com"_s, u"Продлить b@example.com"_s}});
    panel.show();
    // Without an active window QApplication::focusWidget() gives null, and the keys below are sent
    // to what it returns.
    QApplication::setActiveWindow(&panel);
    panel.present();
    find<QRadioButton>(u"promoChoice0"_s)->setFocus();
    // Starting at 0, Up stays at 0, Down goes to 1 and Right to 2. Down then stays at 2, the last
    // one, and Left and Up lead back to 1 and 0.
    const struct {
        Qt::Key key;
        qint64 selection; // a key past either end keeps the choice
    } steps[] = {{Qt::Key_Up, 0},   {Qt::Key_Down, 1}, {Qt::Key_Right, 2},
                 {Qt::Key_Down, 2}, {Qt::Key_Left, 1}, {Qt::Key_Up, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(h.model.promoSelection(), step.selection) << step.key;
        auto* chosen = find<QRadioButton>(u"promoChoice%1"_s.arg(step.selection));
        EXPECT_TRUE(chosen->isChecked() && chosen->hasFocus()) << step.key;
        EXPECT_EQ(panel.findChildren<QRadioButton*>().size(), 3) << "rows are kept, not made again";
    }

    // A choice the model refuses (the code is being redeemed) leaves the model's one checked.
    QObject::disconnect(&panel, &PromoPanel::chosen, nullptr, nullptr);
    find<QRadioButton>(u"promoChoice2"_s)->click();
    EXPECT_TRUE(find<QRadioButton>(u"promoChoice0"_s)->isChecked());
    EXPECT_FALSE(find<QRadioButton>(u"promoChoice2"_s)->isChecked());
}

TEST_F(PromoPanelView, BusyDisablesCheckAndRedeemButNotTheInvitation) {
    // The code is long enough and the choices are there, so being busy is the one thing that
    // disables both buttons.
    h.model.promoCode.set(u"GIFT-AB12-CD34"_s);
    offerTwoChoices();
    h.model.promoBusy.set(true);
    // The tags are there for the label's text format below: as plain text they appear as typed and
    // are not read as bold.
    h.model.promoStatus.set(u"<b>Активируем код…</b>"_s);
    panel.present();
    EXPECT_FALSE(find<QPushButton>(u"promoCheck"_s)->isEnabled());
    EXPECT_FALSE(find<QPushButton>(u"promoRedeem"_s)->isEnabled());
    EXPECT_TRUE(shown(u"promoProgress"_s));
    auto* invite = find<QPushButton>(u"inviteFriend"_s);
    EXPECT_TRUE(invite->isEnabled());
    invite->click();
    EXPECT_EQ(performed, QList<ShellAction>{ShellAction{ShellAction::InviteFriend}});
    EXPECT_EQ(find<QLabel>(u"promoStatus"_s)->textFormat(), Qt::PlainText);
    h.model.promoBusy.set(false);
    h.model.promoStatus.set(u"Код подходит: выберите, как его использовать."_s);
    panel.present();
    EXPECT_FALSE(shown(u"promoProgress"_s));
}

TEST_F(PromoPanelView, Pictures) {
    for (const auto& [name, signedIn] : {std::pair{"promo-signed-out", false}, {"promo-two-choices", true}}) {
        SCOPED_TRACE(name);
        h.model.isAuthenticated.set(signedIn);
        if (signedIn) {
            h.model.promoCode.set(u"GIFT-AB12-CD34"_s);
            offerTwoChoices();
            h.model.promoStatus.set(u"Код подходит: выберите, как его использовать."_s);
        }
        panel.present();
        ASSERT_FALSE(ScreenshotCheck::save(panel, QString::fromLatin1(name)).isEmpty());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(panel), QStringList());
        EXPECT_EQ(ScreenshotCheck::tightTexts(panel), QStringList());
    }
}
