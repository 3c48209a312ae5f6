/*
 * Computes the protection page's cards from the store's rows and prices, without touching a
 * widget. inputOf() takes the two values needed, and cards() makes one card per row, in the same
 * order, choosing texts and actions by the row's numbers.
 */
#include "ProtectionRoutes.h"

#include "Translation.h"

using namespace Qt::StringLiterals;

namespace ProtectionRoutes {

namespace {

// A button's text with its price, translated as a whole so the English table sees the full phrase.
QString priced(const QString& name, qint64 amount) {
    return L(name + u" · "_s + NativeAccountStore::money(amount));
}

} // namespace

Input inputOf(const NativeAccountStore& store) {
    return {store.protection(), store.prices()};
}

QList<Card> cards(const Input& input) {
    const auto n = &NativeAccountStore::n;
    QList<Card> shown;
    for (const NativeAccountStore::Item& row : input.rows) {
        const qint64 bought = n(row.value, u"bought"_s);
        const qint64 security = n(row.value, u"security"_s);
        Card card;
        card.id = row.id;
        // Taken before the append, so the first card gets 0.
        card.index = shown.size();
        card.title = NativeAccountStore::t(row.value, u"xui_email"_s);
        // Security is tested first because it outranks ad blocking: bought 1 with security 1 reads
        // as security, bought 1 with security 0 as no ads, and 0 with 0 as not connected.
        card.state = security > 0 ? L(u"Безопасность"_s)
                     : bought > 0 ? L(u"Без рекламы"_s)
                                  : L(u"Защита не подключена"_s);
        if (bought < 1) {
            card.firstTitle = priced(u"Без рекламы"_s, n(input.prices, u"adblock"_s));
            card.first = AccountAction::of(AccountCall::PrepareProtection, row.id, u"a"_s);
        } else {
            // Only the text depends on "enabled"; pausing and switching on are the same toggle
            // action.
            card.firstTitle =
                n(row.value, u"enabled"_s) > 0 ? L(u"Приостановить защиту"_s) : L(u"Включить защиту"_s);
            card.first = AccountAction::of(AccountCall::ToggleProtection, row.id);
        }
        // When this is false, the second title and action keep their empty defaults and the page
        // hides the button. With security 0, bought 1 is priced by "upgrade" and bought 0 by
        // "security", yet both prepare the same purchase.
        card.secondShown = security == 0;
        if (card.secondShown) {
            // Security costs the difference once ad blocking is bought.
            card.secondTitle =
                priced(u"Безопасность"_s, n(input.prices, bought > 0 ? u"upgrade"_s : u"security"_s));
            card.second = AccountAction::of(AccountCall::PrepareProtection, row.id, u"s"_s);
        }
        shown.append(card);
    }
    return shown;
}

} // namespace ProtectionRoutes
