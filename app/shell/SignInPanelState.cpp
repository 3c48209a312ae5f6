/*
 * Computes what the sign-in form shows from the model alone, with a pending login governing the
 * Telegram part, a busy account the e-mail and recovery part, and a running redemption just its
 * own button.
 */
#include "SignInPanelState.h"

#include "Translation.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

RecoveryButtonsState recoveryButtonsState(bool signedIn, bool enabled) {
    return RecoveryButtonsState{enabled, signedIn};
}

SignInPanelState signInPanelState(const VelmoraModel& model) {
    SignInPanelState state;
    const bool pending = model.loginPending();
    state.telegramTitle = pending ? L(u"Ожидаем подтверждение…"_s) : L(u"Войти через Telegram"_s);
    state.telegramEnabled = !pending;
    state.telegramProgress = pending;
    // A code is passed on while a login is pending and the code is not empty; otherwise the
    // optional stays unset, so a leftover code does not show.
    if (pending && !model.automaticLoginCode().isEmpty())
        state.checkCode = model.automaticLoginCode();
    if (pending && !model.pairCode().isEmpty())
        state.pairCode = model.pairCode();
    state.loginStatus = model.loginStatus();
    state.botCodeEnabled = !pending;
    state.redeemEnabled = !model.isRedeeming();
    state.emailEnabled = !model.accountBusy();
    state.emailProgress = model.accountBusy();
    state.error = model.activationError();
    state.info = model.accountInfo();
    state.recovery = recoveryButtonsState(model.isAuthenticated(), !model.accountBusy());
    return state;
}
