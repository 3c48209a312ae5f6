#include "RecoveryButtons.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "Translation.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RecoveryButtons::RecoveryButtons(std::function<void(const ShellAction&)> perform, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"accountRecoveryButtons"_s);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 8);
    const auto add = [&](const QString& name, const QString& text, const ShellAction& action) {
        QPushButton* button = PanelPieces::button(name, text);
        connect(button, &QPushButton::clicked, this, [perform, action] { perform(action); });
        column->addWidget(button, 0, Qt::AlignLeft);
        return button;
    };
    add(u"resendConfirmation"_s, L(u"Повторить письмо подтверждения"_s), SignInPanelActions::resend);
    add(u"forgotPassword"_s, L(u"Забыли пароль? Отправить код"_s), SignInPanelActions::forgot);
    add(u"enterResetCode"_s, L(u"Ввести код из письма"_s), SignInPanelActions::reset);
    link_ = add(u"linkTelegram"_s, L(u"Привязать Telegram"_s), SignInPanelActions::linkTelegram);
}

void RecoveryButtons::present(const RecoveryButtonsState& state) {
    FramePieces::setEnabled(*this, state.enabled);
    FramePieces::setVisible(*link_, state.linkShown);
}
