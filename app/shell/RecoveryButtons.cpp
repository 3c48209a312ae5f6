/*
 * Builds four buttons once and sends their clicks through one signal; present() replaces the
 * stored state those clicks read, so nothing is reconnected.
 */
#include "RecoveryButtons.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "Translation.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RecoveryButtons::RecoveryButtons(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"accountRecoveryButtons"_s);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 8);
    const auto add = [&](const QString& name, const QString& text,
                         ShellAction SignInRoutes::Recovery::*action) {
        QPushButton* button = PanelPieces::button(name, text);
        // The lambda holds a pointer to a member, not an action: shown_ is read at the click, so
        // the latest present() decides what is emitted.
        connect(button, &QPushButton::clicked, this,
                [this, button, action] { emit chosen({shown_.*action}, button); });
        column->addWidget(button, 0, Qt::AlignLeft);
        return button;
    };
    using Recovery = SignInRoutes::Recovery;
    add(u"resendConfirmation"_s, L(u"Повторить письмо подтверждения"_s), &Recovery::resend);
    add(u"forgotPassword"_s, L(u"Забыли пароль? Отправить код"_s), &Recovery::forgot);
    add(u"enterResetCode"_s, L(u"Ввести код из письма"_s), &Recovery::reset);
    // Kept because present() shows or hides this button alone.
    link_ = add(u"linkTelegram"_s, L(u"Привязать Telegram"_s), &Recovery::link);
}

void RecoveryButtons::present(const SignInRoutes::Recovery& recovery) {
    shown_ = recovery;
    // Applied to the whole widget, so the four buttons switch together.
    FramePieces::setEnabled(*this, recovery.enabled);
    FramePieces::setVisible(*link_, recovery.linkShown);
}
