#pragma once

#include "ShellAction.h"

#include <QString>
#include <optional>

class VelmoraModel;

// What the sign-in panel and the recovery buttons show and what their controls do, as plain values of the
// model's sign-in fields.
namespace SignInRoutes {

// The e-mail recovery buttons; where they stand decides when they are enabled.
struct Recovery {
    bool enabled = true;
    bool linkShown = false; // "Привязать Telegram", only while signed in
    ShellAction resend{ShellAction::AccountRecovery, {}, 0, QStringLiteral("resend")};
    ShellAction forgot{ShellAction::AccountRecovery, {}, 0, QStringLiteral("forgot")};
    ShellAction reset{ShellAction::AccountRecovery, {}, 0, QStringLiteral("reset")};
    ShellAction link{ShellAction::LinkAccountTelegram};

    friend bool operator==(const Recovery&, const Recovery&) = default;
};

Recovery recovery(bool signedIn, bool enabled);

// The model's state the panel reads.
struct Input {
    bool signedIn = false;
    bool loginPending = false;
    QString automaticLoginCode;
    QString pairCode;
    QString loginStatus;
    bool redeeming = false;
    bool accountBusy = false;
    QString activationError;
    QString accountInfo;
    // The typed fields, as the model holds them.
    QString activationCode;
    QString accountEmail;
    QString accountPassword;
};

Input inputOf(const VelmoraModel& model);

struct Panel {
    QString telegramTitle;
    bool telegramEnabled = true;
    bool telegramProgress = false;
    ShellAction telegram{ShellAction::StartOneClickLogin, {}, 1};
    std::optional<QString> checkCode; // with "Отменить вход" beside it
    ShellAction cancel{ShellAction::CancelOneClickLogin};
    std::optional<QString> pairCode;
    QString loginStatus; // unchanged; its line stays, also when empty
    bool botCodeEnabled = true;
    ShellAction botCode{ShellAction::StartOneClickLogin, {}, 0};
    QString activationCode;
    bool redeemEnabled = true;
    ShellAction redeem{ShellAction::RedeemActivationCode};
    QString accountEmail;
    QString accountPassword;
    bool emailEnabled = true; // "Войти" and "Создать аккаунт"
    bool emailProgress = false;
    ShellAction signIn{ShellAction::AccountSignIn, {}, 0};
    ShellAction createAccount{ShellAction::AccountSignIn, {}, 1};
    QString error; // red, shown when not empty
    QString info;  // green, shown when not empty
    Recovery recovery;
    ShellAction buy = ShellAction::selectTab(1);

    friend bool operator==(const Panel&, const Panel&) = default;
};

Panel panel(const Input& input);

} // namespace SignInRoutes
