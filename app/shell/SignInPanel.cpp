/*
 * Builds the sign-in form once and redraws it from a value computed out of the model. Typed text
 * flows from the three fields into the model, and present() flows the other way: it computes the
 * panel, keeps it in shown_ and writes it into the widgets. A click looks up its action in shown_
 * and leaves through the chosen signal, so the form itself starts no sign-in. present() runs at
 * the end of construction and has to be called again for later changes of the model to be drawn.
 */
#include "SignInPanel.h"

#include "BindText.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "RecoveryButtons.h"
#include "SignInRoutes.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

namespace {

// Ties the field to the model for as long as it lives. It is made without a parent and gets its
// owner when the caller puts it into a layout.
QLineEdit* boundField(const QString& name, Published<QString>& field) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    bindText(*edit, field);
    return edit;
}

} // namespace

// Keeps a reference to the model, which therefore has to outlive the panel.
SignInPanel::SignInPanel(VelmoraModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    setObjectName(u"activationPanel"_s);
    using Panel = SignInRoutes::Panel;
    // Makes a click handler that remembers which member of the panel to read, not the action in
    // it. The value is fetched at the click, so a button sends what the latest present() computed.
    // The returned handler holds its own copies and may outlive this constructor.
    const auto act = [this](ShellAction Panel::*action, QWidget* origin) {
        return [this, action, origin] { choose(action, origin); };
    };
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*this, 12, 25);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(symbol(u"signInSymbol"_s, u"lock.shield.fill"_s, TextSize::LargeTitle), 0,
                      Qt::AlignVCenter);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(5);
    headings->addWidget(title(u"signInTitle"_s, L(u"Вход в VelmoraHub"_s)));
    headings->addWidget(
        note(u"signInSubtitle"_s, L(u"Подтвердите вход в Telegram, по коду или войдите по почте."_s)));
    header->addLayout(headings, 1);
    rows->addLayout(header);

    // The title stays empty here because it changes with the state; present() fills it in.
    telegram_ = button(u"telegramSignIn"_s, QString(), true);
    telegram_->setMinimumHeight(42);
    telegram_->setIcon(Symbols::icon(u"paperplane.fill"_s, Qt::white));
    // The button paints its own title in the middle, and this layout carries nothing but the
    // spinner at the left. Showing or hiding the spinner therefore does not shift the title.
    auto* telegramLabel = new QHBoxLayout(telegram_);
    telegramLabel->setContentsMargins(12, 0, 12, 0);
    telegramProgress_ = spinner(u"telegramProgress"_s);
    telegramLabel->addWidget(telegramProgress_); // beside the centred title
    telegramLabel->addStretch(1);
    connect(telegram_, &QPushButton::clicked, this, act(&Panel::telegram, telegram_));
    rows->addWidget(telegram_);

    auto* checkRow = new QHBoxLayout;
    checkCode_ = modelText(u"checkCode"_s, TextSize::Body, true);
    checkCode_->setFont(codeFont(15, QFont::DemiBold));
    cancel_ = button(u"cancelSignIn"_s, L(u"Отменить вход"_s));
    connect(cancel_, &QPushButton::clicked, this, act(&Panel::cancel, cancel_));
    checkRow->addWidget(checkCode_, 1);
    checkRow->addWidget(cancel_);
    rows->addLayout(checkRow);

    auto* pair = FramePieces::group(u"pairRows"_s);
    // The group's widget is kept, so present() can show or hide the note and the code together.
    pairRows_ = pair->parentWidget();
    pair->addWidget(note(u"pairNote"_s,
                         L(u"Или отправьте боту код (в боте: «📘 Инструкции» → «macOS» → «🔑 Ввести код из "
                           u"приложения»):"_s),
                         TextSize::Footnote));
    pairCode_ = modelText(u"pairCode"_s, TextSize::Body, true);
    pairCode_->setFont(codeFont(28, QFont::Bold));
    pair->addWidget(pairCode_);
    rows->addWidget(pairRows_);

    loginStatus_ = modelText(u"loginStatus"_s, TextSize::Footnote);
    loginStatus_->setProperty("secondary", true);
    // The line keeps its height while empty, so the panel does not jump when a status arrives.
    loginStatus_->setMinimumHeight(loginStatus_->fontMetrics().height());
    rows->addWidget(loginStatus_);

    othersToggle_ = new QToolButton;
    othersToggle_->setObjectName(u"otherWaysToggle"_s);
    othersToggle_->setText(L(u"Другие способы входа"_s));
    othersToggle_->setCheckable(true);
    othersToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    othersToggle_->setArrowType(Qt::RightArrow);
    // The signal fires only when the checked state really changes, so the section's first state
    // has to be set by hand at the end of the constructor.
    connect(othersToggle_, &QToolButton::toggled, this, &SignInPanel::setOthersOpen);
    rows->addWidget(othersToggle_, 0, Qt::AlignLeft);

    // One container for all other ways, so a single change of visibility folds or opens them.
    others_ = new QWidget;
    others_->setObjectName(u"otherWays"_s);
    auto* other = new QVBoxLayout(others_);
    other->setContentsMargins(0, 8, 0, 0);
    other->setSpacing(14);
    botCode_ = button(u"showBotCode"_s, L(u"Показать код для бота (Telegram на другом устройстве)"_s));
    connect(botCode_, &QPushButton::clicked, this, act(&Panel::botCode, botCode_));
    other->addWidget(botCode_, 0, Qt::AlignLeft);
    other->addWidget(divider(u"otherWaysDivider1"_s));
    other->addWidget(note(u"botCodeNote"_s,
                          L(u"Код из бота: «📘 Инструкции» → «macOS» → «🔢 Получить код для приложения»"_s),
                          TextSize::Footnote));
    auto* codeRow = new QHBoxLayout;
    code_ = boundField(u"activationCode"_s, model.activationCode);
    code_->setPlaceholderText(
        u"VVPN-XXXXX-XXXXX-XXXXX-XXXXX"_s); // the code's form, the same in every language
    redeem_ = button(u"redeemCode"_s, L(u"Войти"_s));
    connect(redeem_, &QPushButton::clicked, this, act(&Panel::redeem, redeem_));
    codeRow->addWidget(code_, 1);
    codeRow->addWidget(redeem_);
    other->addLayout(codeRow);
    other->addWidget(divider(u"otherWaysDivider2"_s));
    other->addWidget(note(u"emailNote"_s, L(u"Почта и пароль аккаунта VelmoraHub"_s), TextSize::Footnote));
    email_ = boundField(u"accountEmail"_s, model.accountEmail);
    email_->setPlaceholderText(L(u"Почта"_s));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    other->addWidget(email_);
    password_ = boundField(u"accountPassword"_s, model.accountPassword);
    password_->setPlaceholderText(L(u"Пароль"_s));
    password_->setEchoMode(QLineEdit::Password);
    // Input methods must neither show nor learn it.
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase);
    other->addWidget(password_);
    auto* emailRow = FramePieces::group<QHBoxLayout>(u"emailButtons"_s);
    // Keeping the row's widget lets present() disable both buttons at once, since a disabled
    // parent disables its children.
    emailButtons_ = emailRow->parentWidget();
    QPushButton* signIn = button(u"emailSignIn"_s, L(u"Войти"_s), true);
    connect(signIn, &QPushButton::clicked, this, act(&Panel::signIn, signIn));
    QPushButton* create = button(u"createAccount"_s, L(u"Создать аккаунт"_s));
    connect(create, &QPushButton::clicked, this, act(&Panel::createAccount, create));
    emailProgress_ = spinner(u"emailProgress"_s);
    emailRow->addWidget(signIn);
    emailRow->addWidget(create);
    emailRow->addWidget(emailProgress_);
    emailRow->addStretch(1);
    other->addWidget(emailButtons_);
    other->addWidget(
        note(u"emailWithoutTelegram"_s,
             L(u"Почта и пароль работают без Telegram. На другом устройстве войдите с той же почтой."_s),
             TextSize::Footnote));
    recovery_ = new RecoveryButtons;
    // These buttons bring their own actions, which are passed on as they come without a look into
    // shown_.
    connect(recovery_, &RecoveryButtons::chosen, this, &SignInPanel::chosen);
    other->addWidget(recovery_);
    info_ = modelText(u"accountInfo"_s, TextSize::Footnote);
    info_->setProperty("success", true);
    other->addWidget(info_);
    rows->addWidget(others_);

    // Stands outside the folding section, so a failure can be read while that is closed; the
    // success line stands within it and folds away too.
    error_ = modelText(u"activationError"_s, TextSize::Footnote);
    error_->setProperty("failure", true);
    rows->addWidget(error_);
    QPushButton* buy = button(u"registerOrBuy"_s, L(u"Регистрация / Купить VPN"_s));
    connect(buy, &QPushButton::clicked, this, act(&Panel::buy, buy));
    rows->addWidget(buy, 0, Qt::AlignLeft);
    rows->addStretch(1);

    // Tab order follows the layout.
    setTabOrder(code_, redeem_);
    setTabOrder(redeem_, email_);
    setTabOrder(email_, password_);
    setTabOrder(password_, signIn);
    setTabOrder(signIn, create);
    // The toggle starts unchecked, and unchecking it again would send no signal. This direct call
    // is what hides the section at first.
    setOthersOpen(false);
    present();
}

// Writes the whole state on every call, so it does not matter what was shown before. shown_ is
// replaced first, and from then on clicks send the new panel's actions.
void SignInPanel::present() {
    shown_ = SignInRoutes::panel(SignInRoutes::inputOf(model_));
    const SignInRoutes::Panel& state = shown_;
    if (telegram_->text() != state.telegramTitle)
        telegram_->setText(state.telegramTitle);
    FramePieces::setEnabled(*telegram_, state.telegramEnabled);
    FramePieces::setVisible(*telegramProgress_, state.telegramProgress);
    // The check code and the cancel button appear and vanish together. Without a code the label
    // holds just its lead-in, but is hidden.
    FramePieces::setText(*checkCode_, L(u"Проверьте код: "_s) + state.checkCode.value_or(QString()));
    FramePieces::setVisible(*checkCode_, state.checkCode.has_value());
    FramePieces::setVisible(*cancel_, state.checkCode.has_value());
    FramePieces::setText(*pairCode_, state.pairCode.value_or(QString()));
    FramePieces::setVisible(*pairRows_, state.pairCode.has_value());
    FramePieces::setText(*loginStatus_, state.loginStatus);
    FramePieces::setEnabled(*botCode_, state.botCodeEnabled);
    // The three fields are written from the model as well, so text that changed there, and not by
    // typing, can reach the form.
    showText(*code_, state.activationCode);
    FramePieces::setEnabled(*redeem_, state.redeemEnabled);
    showText(*email_, state.accountEmail);
    showText(*password_, state.accountPassword);
    FramePieces::setEnabled(*emailButtons_, state.emailEnabled);
    FramePieces::setVisible(*emailProgress_, state.emailProgress);
    recovery_->present(state.recovery);
    FramePieces::setText(*info_, state.info);
    // An empty line gives up its place here and for the error, unlike the login status, which
    // keeps its height.
    FramePieces::setVisible(*info_, !state.info.isEmpty());
    FramePieces::setText(*error_, state.error);
    FramePieces::setVisible(*error_, !state.error.isEmpty());
}

void SignInPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window
    // returns, and leaves an open section as it was. When the program shows the panel, unchecking
    // the toggle folds the section through its signal; if it is already closed nothing happens.
    if (!event->spontaneous())
        othersToggle_->setChecked(false);
}

// Follows the toggle but does not change its checked state. To open or close the section from
// code, set the toggle, or the arrow and the button will disagree. Text in the hidden fields is
// kept.
void SignInPanel::setOthersOpen(bool open) {
    othersToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    FramePieces::setVisible(*others_, open);
}

// The member pointer picks one action, so &Panel::cancel sends shown_.cancel. It goes out as a new
// list of one, a copy that stays intact even if a receiver calls present() and replaces shown_
// meanwhile.
void SignInPanel::choose(ShellAction SignInRoutes::Panel::*action, QWidget* origin) {
    emit chosen({shown_.*action}, origin);
}
