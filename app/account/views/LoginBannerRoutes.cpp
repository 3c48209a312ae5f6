/*
 * Picks one login event worth telling the user about and builds the banner for it, or leaves the
 * banner at its hidden defaults when there is none. Checking the logins only sends the shell to
 * the cabinet, while the other button tells the store that this event was read.
 */
#include "LoginBannerRoutes.h"

#include "FrameRoutes.h"
#include "IsolatedName.h"
#include "Translation.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace LoginBannerRoutes {

Input inputOf(const NativeAccountStore& store) {
    return {store.loginEvents(), store.busy()};
}

Banner banner(const Input& input) {
    Banner shown;
    // Takes the first event in list order that is neither current nor seen. If two qualify, the
    // second gets its turn once the store reports the first as seen.
    const auto event = std::ranges::find_if(input.events, [](const NativeAccountStore::LoginSession& e) {
        return !NativeAccountStore::isTrue(e.value, u"current"_s) &&
               !NativeAccountStore::isTrue(e.value, u"seen"_s);
    });
    if (event == input.events.end())
        return shown;
    shown.shown = true;
    shown.eventID = event->id;
    shown.text =
        L(u"Новый вход в аккаунт · "_s) + isolatedName(NativeAccountStore::t(event->value, u"device"_s));
    shown.checkTitle = L(u"Проверить входы"_s);
    // The section first, so the cabinet opens on it.
    shown.check = {AccountAction::ofShell(ShellAction::withText(ShellAction::AccountSection, u"sessions"_s)),
                   AccountAction::ofShell(ShellAction::selectTab(FrameRoutes::accountTab))};
    shown.readTitle = L(u"Понятно"_s);
    shown.read = AccountAction::of(AccountCall::ReadLoginEvent, event->id);
    shown.readEnabled = !input.busy;
    return shown;
}

} // namespace LoginBannerRoutes
