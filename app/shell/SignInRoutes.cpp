/*
 * Maps the model's sign-in state to what the sign-in panel shows. It works in two steps: one
 * function copies the fields out of the model, the other derives titles, enabled flags and
 * optional codes from that copy alone. The second step needs no model, so a panel can be computed
 * from plain values.
 */
#include "SignInRoutes.h"

#include "Translation.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace SignInRoutes {

// The caller decides `enabled`: the sign-in panel passes false while the account is busy, the home
// page's mail group passes true throughout.
Recovery recovery(bool signedIn, bool enabled) {
    Recovery shown;
    shown.enabled = enabled;
    shown.linkShown = signedIn;
    return shown;
}

Input inputOf(const VelmoraModel& model) {
    Input input;
    input.signedIn = model.isAuthenticated();
    input.loginPending = model.loginPending();
    input.automaticLoginCode = model.automaticLoginCode();
    input.pairCode = model.pairCode();
    input.loginStatus = model.loginStatus();
    input.redeeming = model.isRedeeming();
    input.accountBusy = model.accountBusy();
    input.activationError = model.activationError();
    input.accountInfo = model.accountInfo();
    input.activationCode = model.activationCode();
    input.accountEmail = model.accountEmail();
    input.accountPassword = model.accountPassword();
    return input;
}

Panel panel(const Input& input) {
    Panel shown;
    const bool pending = input.loginPending;
    shown.telegramTitle = pending ? L(u"Ожидаем подтверждение…"_s) : L(u"Войти через Telegram"_s);
    shown.telegramEnabled = !pending;
    shown.telegramProgress = pending;
    // Both codes stay unset unless a login is pending, so a pair code "1234" left in the model
    // after the login ended is not shown.
    if (pending && !input.automaticLoginCode.isEmpty())
        shown.checkCode = input.automaticLoginCode;
    if (pending && !input.pairCode.isEmpty())
        shown.pairCode = input.pairCode;
    shown.loginStatus = input.loginStatus;
    shown.botCodeEnabled = !pending;
    shown.activationCode = input.activationCode;
    shown.redeemEnabled = !input.redeeming;
    shown.accountEmail = input.accountEmail;
    shown.accountPassword = input.accountPassword;
    shown.emailEnabled = !input.accountBusy;
    shown.emailProgress = input.accountBusy;
    shown.error = input.activationError;
    shown.info = input.accountInfo;
    shown.recovery = recovery(input.signedIn, !input.accountBusy);
    return shown;
}

} // namespace SignInRoutes
