/*
 * Computes the promo panel's state from the model's current values, without changing the model.
 */
#include "PromoPanelState.h"

#include "TextRules.h"
#include "VelmoraModel.h"

bool promoCheckEnabled(const QString& code, bool busy) {
    // Blanks are trimmed before counting: " AB1 " counts as 3 and passes, "AB " as 2 and doesn't.
    return !busy && TextRules::characterCount(TextRules::trimmedBlanks(code)) >= 3;
}

PromoPanelState promoPanelState(const VelmoraModel& model) {
    PromoPanelState state;
    state.signedIn = model.isAuthenticated();
    // Signed out, the other fields keep their defaults: no choices, nothing enabled, an empty
    // status.
    if (!state.signedIn)
        return state;
    const bool busy = model.promoBusy();
    state.checkEnabled = promoCheckEnabled(model.promoCode(), busy);
    for (const PromoChoice& choice : model.promoChoices())
        state.choices << choice.title;
    state.selection = model.promoSelection();
    state.redeemEnabled = !busy;
    state.progress = busy;
    state.status = model.promoStatus();
    return state;
}
