// The sign-in panel and the recovery buttons over the real model: what each sign-in state shows, what
// every button asks for, the fields as typed, and pictures.
#include "SignInPanel.h"

#include "FakePortal.h"
#include "Look.h"
#include "ModelHarness.h"
#include "NamedChild.h"
#include "PlainTexts.h"
#include "RecoveryButtons.h"
#include "ScreenshotCheck.h"
#include "Settle.h"
#include "ShellDispatcher.h"
#include "SignInRoutes.h"
#include "UnevenAdvances.h"
#include "VelmoraTheme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tests the sign-in panel both as a value that SignInRoutes derives from the model and as a widget
// whose buttons are pressed. The usual path is to set the model's published fields, call present()
// on a panel that already exists, and then look at its children. RecordedPanel collects the
// actions the panel emits without carrying them out, whereas the test of typed fields passes them
// to ShellDispatcher so that a request reaches the fake portal. Waiting and busy flags that a test
// sets by hand are set back before it ends, ahead of the settling in TearDown.
class SignInPanelTest : public ::testing::Test {
protected:
    // The look belongs to the whole application, so one call before the first test of the suite is
    // enough.
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // Runs while h still exists, so the model can finish its work before it is destroyed. A model
    // that does not settle fails the test.
    void TearDown() override { EXPECT_TRUE(settle(h.model)); }

    // GoogleTest builds a new fixture for each test, so fields set in one test do not carry over
    // to the next.
    ModelHarness h;
};

// Goes through inputOf as well as panel, so a model field lost on the way into the input shows up
// in the tests too.
SignInRoutes::Panel signInPanel(const VelmoraModel& model) {
    return SignInRoutes::panel(SignInRoutes::inputOf(model));
}

// The panel over a model, its buttons recorded rather than performed.
struct RecordedPanel {
    explicit RecordedPanel(VelmoraModel& model)
        : panel(model) {
        // The panel is also the context object, so the connection ends with it. The lambda holds
        // this, so the struct has to stay where it was built.
        QObject::connect(&panel, &SignInPanel::chosen, &panel,
                         [this](const QList<ShellAction>& actions) { performed << actions; });
        panel.resize(560, 900);
    }
    template <class T = QWidget>
    T* find(const QString& name) const {
        return namedChild<T>(panel, name);
    }
    // Asks whether the child would be visible if the panel were, which works on a panel that has
    // not been shown. Plain isVisible() would be false there.
    bool shown(const QString& name) const { return find(name)->isVisibleTo(&panel); }
    // Sets the state instead of clicking, so a repeated call leaves the section open where a
    // second click would close it.
    void openOthers() const { find<QToolButton>(u"otherWaysToggle"_s)->setChecked(true); }

    // Declared before panel, so it is built first and destroyed last: the lambda has a live list
    // for as long as the panel can emit.
    QList<ShellAction> performed;
    SignInPanel panel;
};

// The control that Tab moves to from `from`.
QWidget* nextTabStop(QWidget* from) {
    // The focus chain is a ring that also holds hidden, disabled and click-only widgets, which the
    // loop steps over. With no other stop it comes back round to from and returns it. The window
    // must be shown beforehand, or each candidate counts as invisible.
    QWidget* next = from->nextInFocusChain();
    while (next != from &&
           (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() || !next->isEnabled()))
        next = next->nextInFocusChain();
    return next;
}

} // namespace

TEST_F(SignInPanelTest, EachSignInStateShowsItsRows) {
    VelmoraModel& m = h.model;
    // The cases pair up to show which flag governs what: waiting without codes shows neither code,
    // and codes without waiting show neither as well, so a code block needs both. Redeeming blocks
    // only the activation code, and an e-mail action only the e-mail part.
    const struct Case {
        const char* name;
        std::function<void()> set;
        bool telegramEnabled;
        bool checkCode; // and "Отменить вход"
        bool pairCode;
        bool botCodeEnabled;
        bool redeemEnabled;
        bool emailEnabled;
    } cases[] = {
        {"idle", [] {}, true, false, false, true, true, true},
        {"waiting", [&] { m.loginPending.set(true); }, false, false, false, false, true, true},
        {"waiting, check code",
         [&] {
             m.loginPending.set(true);
             m.automaticLoginCode.set(u"4821"_s);
         },
         false, true, false, false, true, true},
        {"waiting, code for the bot",
         [&] {
             m.loginPending.set(true);
             m.pairCode.set(u"738 204"_s);
         },
         false, false, true, false, true, true},
        {"codes without waiting",
         [&] {
             m.automaticLoginCode.set(u"4821"_s);
             m.pairCode.set(u"738 204"_s);
         },
         true, false, false, true, true, true},
        {"redeeming", [&] { m.isRedeeming.set(true); }, true, false, false, true, false, true},
        {"e-mail action", [&] { m.accountBusy.set(true); }, true, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field that a case may set is put back first, so no case depends on the one before
        // it.
        for (Published<bool>* flag : {&m.loginPending, &m.isRedeeming, &m.accountBusy})
            flag->set(false);
        m.automaticLoginCode.set({});
        m.pairCode.set({});
        c.set();
        // A snapshot of the model, hence taken after c.set(). Later changes to the model need a
        // new call.
        const SignInRoutes::Panel s = signInPanel(m);
        EXPECT_EQ(s.telegramEnabled, c.telegramEnabled);
        EXPECT_EQ(s.telegramProgress, !c.telegramEnabled);
        EXPECT_EQ(s.telegramTitle,
                  c.telegramEnabled ? u"Войти через Telegram"_s : u"Ожидаем подтверждение…"_s);
        EXPECT_EQ(s.checkCode.has_value(), c.checkCode);
        EXPECT_EQ(s.pairCode.has_value(), c.pairCode);
        EXPECT_EQ(s.botCodeEnabled, c.botCodeEnabled);
        EXPECT_EQ(s.redeemEnabled, c.redeemEnabled);
        EXPECT_EQ(s.emailEnabled, c.emailEnabled);
        EXPECT_EQ(s.emailProgress, !c.emailEnabled);
        // The recovery buttons follow the e-mail part, so they are disabled exactly while
        // accountBusy is set.
        EXPECT_EQ(s.recovery.enabled, c.emailEnabled);
        EXPECT_FALSE(s.recovery.linkShown);
    }
    m.accountBusy.set(false);
    m.isAuthenticated.set(true);
    // The first argument of recovery() shows the button for linking Telegram, the second enables
    // the group. Being signed in brings the link, and a busy account disables the group without
    // hiding it.
    EXPECT_EQ(signInPanel(m).recovery, SignInRoutes::recovery(true, true));
    EXPECT_TRUE(signInPanel(m).recovery.linkShown);
    m.accountBusy.set(true);
    EXPECT_EQ(signInPanel(m).recovery, SignInRoutes::recovery(true, false));
    EXPECT_FALSE(signInPanel(m).recovery.enabled);
    m.accountBusy.set(false);

    // The widget draws the same: a wait without a check code offers no cancel.
    m.isAuthenticated.set(false);
    m.loginPending.set(true);
    m.pairCode.set({});
    // Built after the flags are set and checked without present(), so the first drawing must
    // already match the model.
    RecordedPanel r(h.model);
    EXPECT_FALSE(r.shown(u"cancelSignIn"_s));
    EXPECT_FALSE(r.find<QPushButton>(u"telegramSignIn"_s)->isEnabled());
    EXPECT_TRUE(r.shown(u"telegramProgress"_s));
    EXPECT_TRUE(r.shown(u"loginStatus"_s)) << "the status line stands also when empty";
    m.loginPending.set(false);
}

TEST_F(SignInPanelTest, EveryButtonAsksForItsAction) {
    h.model.isAuthenticated.set(true); // so "Привязать Telegram" stands
    RecordedPanel r(h.model);
    // The section is open and the model idle for the whole loop. QPushButton::click() does nothing
    // on a disabled button, so a busy flag here would leave performed empty.
    r.openOthers();
    // Several buttons share an action kind and differ only in its number or text: 1 signs in
    // through Telegram and 0 asks for a bot code, while 0 signs in by e-mail and 1 creates an
    // account.
    const struct {
        const char* button;
        ShellAction action;
    } cases[] = {
        {"telegramSignIn", {ShellAction::StartOneClickLogin, {}, 1}},
        {"showBotCode", {ShellAction::StartOneClickLogin, {}, 0}},
        {"redeemCode", {ShellAction::RedeemActivationCode, {}}},
        {"emailSignIn", {ShellAction::AccountSignIn, {}, 0}},
        {"createAccount", {ShellAction::AccountSignIn, {}, 1}},
        {"resendConfirmation", {ShellAction::AccountRecovery, {}, 0, u"resend"_s}},
        {"forgotPassword", {ShellAction::AccountRecovery, {}, 0, u"forgot"_s}},
        {"enterResetCode", {ShellAction::AccountRecovery, {}, 0, u"reset"_s}},
        {"linkTelegram", {ShellAction::LinkAccountTelegram, {}}},
        {"registerOrBuy", {ShellAction::SelectTab, {}, 1}},
    };
    for (const auto& c : cases) {
        // Emptied before each click, so the comparison also catches a button that emits twice or
        // emits something extra.
        r.performed.clear();
        r.find<QPushButton>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(r.performed, QList<ShellAction>{c.action}) << c.button;
    }
    // Cancelling is offered only during a wait that has a check code, so both fields are set and
    // the panel redrawn before the button is pressed.
    h.model.loginPending.set(true);
    h.model.automaticLoginCode.set(u"4821"_s);
    r.panel.present();
    r.performed.clear();
    r.find<QPushButton>(u"cancelSignIn"_s)->click();
    EXPECT_EQ(r.performed, QList<ShellAction>{ShellAction{ShellAction::CancelOneClickLogin}});
    h.model.loginPending.set(false);
}

TEST_F(SignInPanelTest, RecoveryButtonsFollowTheirPlace) {
    QList<ShellAction> performed;
    RecoveryButtons buttons;
    // The lambda refers to performed, which is declared before buttons and therefore outlives
    // them.
    QObject::connect(&buttons, &RecoveryButtons::chosen, &buttons,
                     [&](const QList<ShellAction>& actions) { performed << actions; });
    buttons.present(SignInRoutes::recovery(false, true));
    EXPECT_FALSE(buttons.findChild<QPushButton*>(u"linkTelegram"_s)->isVisibleTo(&buttons));
    // findChildren also returns hidden children, so the count is 4 although the linking button is
    // not on show.
    EXPECT_EQ(buttons.findChildren<QPushButton*>().size(), 4);
    buttons.present(SignInRoutes::recovery(true, false));
    EXPECT_TRUE(buttons.findChild<QPushButton*>(u"linkTelegram"_s)->isVisibleTo(&buttons));
    EXPECT_FALSE(buttons.isEnabled());
    // Standing alone on the home page, they hand on the same actions as inside the panel.
    buttons.present(SignInRoutes::recovery(true, true));
    // The present() above enabled the group again. A click while it was disabled would have
    // emitted nothing.
    buttons.findChild<QPushButton*>(u"forgotPassword"_s)->click();
    buttons.findChild<QPushButton*>(u"linkTelegram"_s)->click();
    EXPECT_EQ(performed, (QList<ShellAction>{{ShellAction::AccountRecovery, {}, 0, u"forgot"_s},
                                             {ShellAction::LinkAccountTelegram}}));
}

TEST_F(SignInPanelTest, TypedFieldsReachTheModelAndThePasswordGoesAtOnce) {
    // Prepared before the click that sends the request. A refusal is the harder case for the
    // password, which must stay cleared even though signing in failed.
    h.portal.answerAccount(FakePortal::accountLoginPath,
                           FakePortal::accountRefusal(u"invalid_credentials"_s, 401));
    SignInPanel panel(h.model);
    // Actions are carried out here, in the order emitted, so the click on the sign-in button leads
    // to an actual request to the fake portal.
    QObject::connect(&panel, &SignInPanel::chosen, &panel, [this](const QList<ShellAction>& actions) {
        for (const ShellAction& action : actions)
            ShellDispatcher::performOnModel(h.model, action);
    });
    // The panel is really shown and its section opened, because nextTabStop skips whatever is not
    // visible.
    panel.show();
    panel.findChild<QToolButton*>(u"otherWaysToggle"_s)->click();

    auto* code = panel.findChild<QLineEdit*>(u"activationCode"_s);
    EXPECT_EQ(code->placeholderText(), u"VVPN-XXXXX-XXXXX-XXXXX-XXXXX"_s);
    auto* email = panel.findChild<QLineEdit*>(u"accountEmail"_s);
    // Tab has to lead from the activation code to its own button, and from the e-mail through the
    // password to signing in.
    EXPECT_EQ(nextTabStop(code), panel.findChild<QWidget*>(u"redeemCode"_s));
    EXPECT_EQ(nextTabStop(email), panel.findChild<QWidget*>(u"accountPassword"_s));
    EXPECT_EQ(nextTabStop(nextTabStop(email)), panel.findChild<QWidget*>(u"emailSignIn"_s));
    // Lower case and a space depart from the placeholder's pattern on purpose. They have to reach
    // the model unchanged, and the redraw that follows must not tidy them up.
    QTest::keyClicks(code, u"vvpn-abcde 12345"_s);
    EXPECT_EQ(h.model.activationCode(), u"vvpn-abcde 12345"_s);
    panel.present();
    EXPECT_EQ(code->text(), u"vvpn-abcde 12345"_s) << "kept exactly as typed";

    auto* password = panel.findChild<QLineEdit*>(u"accountPassword"_s);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    const Qt::InputMethodHints secret = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    // Compared under the mask, so further hints are allowed as long as these three are set.
    EXPECT_EQ(password->inputMethodHints() & secret, secret);
    QTest::keyClicks(panel.findChild<QLineEdit*>(u"accountEmail"_s), u"a@example.com"_s);
    // The spaces at both ends would disappear if anything trimmed the password. They are looked
    // for in the model here and in the request body further down.
    QTest::keyClicks(password, u" s3cret pass "_s);
    EXPECT_EQ(h.model.accountPassword(), u" s3cret pass "_s);

    panel.findChild<QPushButton*>(u"emailSignIn"_s)->click();
    EXPECT_EQ(h.model.accountPassword(), QString()) << "cleared at once, before any reply";
    panel.present();
    EXPECT_EQ(password->text(), QString());
    EXPECT_EQ(panel.findChild<QLineEdit*>(u"accountEmail"_s)->text(), u"a@example.com"_s);
    EXPECT_EQ(h.model.accountEmail(), u"a@example.com"_s);
    // Waits up to five seconds for the refusal to be handled. Until then the account is busy and
    // the request may not have been recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.model.accountBusy(); }, 5000));
    const QList<QJsonObject> bodies = h.portal.bodies(FakePortal::accountLoginPath);
    // Fatal on a mismatch, since bodies[0] is read next. One click must also send no more than one
    // request.
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0].value(u"password"_s).toString(), u" s3cret pass "_s) << "as typed";
    EXPECT_EQ(bodies[0].value(u"email"_s).toString(), u"a@example.com"_s);
    // Redrawn once more after the refusal, to show that the failed attempt does not bring the
    // password back into the field.
    panel.present();
    EXPECT_EQ(password->text(), QString());
}

TEST_F(SignInPanelTest, OtherWaysCloseWhenThePanelIsShownAnew) {
    QWidget window;
    // The window is the parent and deletes the panel, so the plain pointer needs no delete of its
    // own.
    auto* panel = new SignInPanel(h.model, &window);
    window.show();
    auto* toggle = panel->findChild<QToolButton*>(u"otherWaysToggle"_s);
    EXPECT_FALSE(panel->findChild<QWidget*>(u"otherWays"_s)->isVisible()) << "closed at first";
    toggle->click();
    EXPECT_TRUE(panel->findChild<QWidget*>(u"otherWays"_s)->isVisible());
    // Only the panel is hidden and shown while its window stays open. That alone must close the
    // section, with the toggle and the section it controls staying in step.
    panel->hide(); // signed in: the window stops showing it
    panel->show(); // signed out again
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(panel->findChild<QWidget*>(u"otherWays"_s)->isVisible());
}

TEST_F(SignInPanelTest, Pictures) {
    RecordedPanel r(h.model);
    ASSERT_FALSE(ScreenshotCheck::save(r.panel, u"signin-idle"_s).isEmpty());
    EXPECT_TRUE(r.shown(u"telegramSignIn"_s));
    EXPECT_FALSE(r.shown(u"checkCode"_s));
    EXPECT_FALSE(r.shown(u"activationError"_s));

    h.model.loginPending.set(true);
    h.model.automaticLoginCode.set(u"4821"_s);
    h.model.pairCode.set(u"738204"_s);
    // The tags must appear as characters instead of turning the text italic. The status stays set,
    // so this label is also among those that labelsNotPlain examines further down.
    h.model.loginStatus.set(u"<i>Подтвердите вход в Telegram.</i>"_s);
    r.panel.present();
    ASSERT_FALSE(ScreenshotCheck::save(r.panel, u"signin-waiting-codes"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(r.panel), QStringList());
    for (const char* name : {"checkCode", "pairCode"}) {
        auto* label = r.find<QLabel>(QString::fromLatin1(name));
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << name;
        EXPECT_EQ(unevenAdvances(label->font()), QString()) << name;
        // QFontInfo reports the font actually in use. The family of label->font() would merely
        // repeat the requested name, even if another font had been substituted.
        EXPECT_EQ(QFontInfo(label->font()).family(), QLatin1String(VelmoraTheme::codeFontFamily))
            << name << ": the same on every machine, whatever its own monospace font";
    }
    EXPECT_EQ(r.find<QLabel>(u"pairCode"_s)->font().pointSize(), 28);
    EXPECT_TRUE(r.find<QLabel>(u"pairCode"_s)->font().bold());

    // The codes stay in the model, but with the wait over they no longer show. The error, the
    // notice and the busy e-mail part now fill the picture.
    h.model.loginPending.set(false);
    h.model.accountBusy.set(true);
    h.model.activationError.set(u"Неверная почта или пароль."_s);
    h.model.accountInfo.set(u"Письмо с подтверждением отправлено на a@example.com"_s);
    h.model.accountEmail.set(u"a@example.com"_s);
    r.panel.present();
    // Opened before the picture, so that the fields and buttons behind the toggle are covered by
    // the checks for tight texts and unnamed controls as well.
    r.openOthers();
    ASSERT_FALSE(ScreenshotCheck::save(r.panel, u"signin-busy-error"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(r.panel), QStringList());
    EXPECT_EQ(ScreenshotCheck::unnamedControls(r.panel), QStringList());
    EXPECT_EQ(labelsNotPlain(r.panel), QStringList());
    // Disabling a parent widget disables its children in Qt, so one look at the container covers
    // the whole row of buttons.
    EXPECT_FALSE(r.find<QWidget>(u"emailButtons"_s)->isEnabled());
    EXPECT_FALSE(r.find<QWidget>(u"accountRecoveryButtons"_s)->isEnabled());
    EXPECT_TRUE(r.shown(u"emailProgress"_s));
    h.model.accountBusy.set(false);
}
