/*
 * Computes the sessions page as plain values: a fixed title and note, and one card per session in
 * the store's order. inputOf() gathers the sessions, the busy flag and the time zone beforehand,
 * so page() works from its argument and needs no store object.
 */
#include "SessionsRoutes.h"

#include "IsolatedName.h"
#include "SubscriptionEnd.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

namespace SessionsRoutes {

Input inputOf(const NativeAccountStore& store, const QTimeZone& zone) {
    return {store.sessions(), store.busy(), zone};
}

Page page(const Input& input) {
    using Store = NativeAccountStore;
    Page shown;
    shown.title = L(u"Устройства с входом"_s);
    shown.note =
        L(u"Завершите сеанс на потерянном или незнакомом устройстве. VPN-подписка и файлы сохранятся."_s);
    for (const Store::LoginSession& session : input.sessions) {
        Card card;
        card.id = session.id;
        card.index = shown.cards.size();
        card.device = isolatedName(Store::t(session.value, u"device"_s));
        // One flag decides both differences: the current session gets the extra line and no
        // button, another session gets the button and no line.
        const bool current = Store::isTrue(session.value, u"current"_s);
        if (current)
            card.currentLine = L(u"Это устройство"_s);
        // Seconds, always: a missing time reads as the first moment of 1970.
        card.lastActive = L(u"Последняя активность: "_s) +
                          SubscriptionEnd::shortDateTime(Store::n(session.value, u"last_used"_s), input.zone);
        card.ip = Store::t(session.value, u"ip"_s);
        // Only another device's session is ended from here.
        card.endShown = !current;
        // For the current session the title and action stay at their defaults, and endEnabled
        // stays true without effect, since the button is hidden. For another session, a busy store
        // only turns endEnabled off.
        if (card.endShown) {
            card.endTitle = L(u"Завершить сеанс"_s);
            card.end = AccountAction::of(AccountCall::AskEndSession, session.id);
            card.endEnabled = !input.busy;
        }
        shown.cards.append(card);
    }
    return shown;
}

} // namespace SessionsRoutes
