/*
 * Copies the model's promo fields into a plain Input, from which panel() derives the controls'
 * state without asking the model again.
 */
#include "PromoRoutes.h"

#include "TextRules.h"
#include "VelmoraModel.h"

namespace PromoRoutes {

Input inputOf(const VelmoraModel& model) {
    Input input;
    input.signedIn = model.isAuthenticated();
    input.busy = model.promoBusy();
    input.code = model.promoCode();
    for (const PromoChoice& choice : model.promoChoices())
        input.choices << choice.title;
    input.selection = model.promoSelection();
    input.status = model.promoStatus();
    return input;
}

bool checkEnabled(const QString& code, bool busy) {
    // Blanks go before the count: two characters with spaces around them still make 2, which
    // leaves the check off.
    return !busy && TextRules::characterCount(TextRules::trimmedBlanks(code)) >= 3;
}

Panel panel(const Input& input) {
    Panel shown;
    shown.signedIn = input.signedIn;
    shown.code = input.code;
    // Signed out, the typed code is kept while choices, status and the enabled flags stay at their
    // defaults.
    if (!shown.signedIn)
        return shown;
    shown.checkEnabled = checkEnabled(input.code, input.busy);
    shown.selection = input.selection;
    // A selection outside the list leaves every choice unchecked.
    for (qsizetype index = 0; index < input.choices.size(); ++index)
        shown.choices.append({index, input.choices.at(index),
                              ShellAction{ShellAction::ChoosePromo, {}, index}, index == input.selection});
    shown.redeemEnabled = !input.busy;
    shown.progress = input.busy;
    shown.status = input.status;
    return shown;
}

} // namespace PromoRoutes
