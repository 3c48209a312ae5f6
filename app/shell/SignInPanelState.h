#pragma once

#include "ShellAction.h"

#include <QString>
#include <optional>

class VelmoraModel;

// The e-mail recovery buttons; where they stand decides when they are enabled.
struct RecoveryButtonsState {
    bool enabled = true;
    bool linkShown = false; // "Привязать Telegram", only while signed in

    friend bool operator==(const RecoveryButtonsState&, const RecoveryButtonsState&) = default;
};

RecoveryButtonsState recoveryButtonsState(bool signedIn, bool enabled);

// What the sign-in panel shows, as a plain value of the model's sign-in fields.
struct SignInPanelState {
    QString telegramTitle;
    bool telegramEnabled = true;
    bool telegramProgress = false;
    std::optional<QString> checkCode; // with "Отменить вход" beside it
    std::optional<QString> pairCode;
    QString loginStatus; // unchanged; its line stays, also when empty
    bool botCodeEnabled = true;
    bool redeemEnabled = true;
    bool emailEnabled = true; // "Войти" and "Создать аккаунт"
    bool emailProgress = false;
    QString error; // red, shown when not empty
    QString info;  // green, shown when not empty
    RecoveryButtonsState recovery;

    friend bool operator==(const SignInPanelState&, const SignInPanelState&) = default;
};

SignInPanelState signInPanelState(const VelmoraModel& model);

namespace SignInPanelActions {
inline const ShellAction telegram{ShellAction::StartOneClickLogin, {}, 1};
inline const ShellAction botCode{ShellAction::StartOneClickLogin, {}, 0};
inline const ShellAction cancel{ShellAction::CancelOneClickLogin, {}};
inline const ShellAction redeem{ShellAction::RedeemActivationCode, {}};
inline const ShellAction signIn{ShellAction::AccountSignIn, {}, 0};
inline const ShellAction createAccount{ShellAction::AccountSignIn, {}, 1};
inline const ShellAction resend{ShellAction::AccountRecovery, {}, 0, QStringLiteral("resend")};
inline const ShellAction forgot{ShellAction::AccountRecovery, {}, 0, QStringLiteral("forgot")};
inline const ShellAction reset{ShellAction::AccountRecovery, {}, 0, QStringLiteral("reset")};
inline const ShellAction linkTelegram{ShellAction::LinkAccountTelegram, {}};
inline const ShellAction buy{ShellAction::SelectTab, {}, 1};
} // namespace SignInPanelActions
