/*
 * Builds the account page's values from a copy of the store's fields: inputOf() takes the copy and
 * page() derives cards, form and payments from it. Long lists become LazyRows, which pair the
 * source data with one function for a row's key and one for its content. Pickers also need the
 * place of the store's current value, so that is searched for up front. The actions put into cards
 * and choices carry the row's id, so a control needs no further lookup to say what it acts on.
 */
#include "AccountPageRoutes.h"

#include "FrameRoutes.h"
#include "PaymentStatus.h"
#include "Translation.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace AccountPageRoutes {

namespace {

using Item = NativeAccountStore::Item;

// The title, or the e-mail when the title is empty.
QString subscriptionName(const QJsonObject& row) {
    const QString title = NativeAccountStore::t(row, u"title"_s);
    return title.isEmpty() ? NativeAccountStore::t(row, u"email"_s) : title;
}

Card card(const Item& row, const QTimeZone& zone) {
    Card shown;
    shown.id = row.id;
    shown.name = subscriptionName(row.value);
    shown.state = NativeAccountStore::isTrue(row.value, u"active"_s) ? L(u"Подписка активна"_s)
                                                                     : L(u"Подписка неактивна"_s);
    // The end date may stand under either of two keys. A value below 1 under the first falls
    // through to the second, which goes to date() whatever it holds.
    const qint64 expiresAt = NativeAccountStore::n(row.value, u"expiresAt"_s);
    shown.expiry = NativeAccountStore::date(
        expiresAt >= 1 ? expiresAt : NativeAccountStore::n(row.value, u"expires_at"_s), zone);
    shown.goTitle = L(u"Перейти к VPN"_s);
    // The model chooses the subscription where this computer can use it; the home page shows the outcome.
    shown.go = {AccountAction::of(AccountCall::GoToVPN, row.id),
                AccountAction::ofShell(ShellAction::selectTab(FrameRoutes::homeTab))};
    // The same flag keeps a shared subscription out of the form's picker, so neither place offers
    // to extend it.
    shown.extendShown = !NativeAccountStore::isTrue(row.value, u"shared"_s);
    shown.extendTitle = L(u"Продлить"_s);
    shown.extend = AccountAction::of(AccountCall::Extend, row.id);
    return shown;
}

PaymentRow paymentRow(const Item& row) {
    return {row.id, u"№"_s + QString::number(row.id),
            NativeAccountStore::money(NativeAccountStore::n(row.value, u"amount"_s)),
            NativeAccountStore::t(row.value, u"tariff"_s),
            PaymentStatus::label(NativeAccountStore::t(row.value, u"status"_s))};
}

// The value goes in twice: into the choice, where the country's place is looked up by it, and into
// the action as its argument.
Choice choice(qint64 value, QString title, AccountCall call) {
    return {value, std::move(title), AccountAction::of(call, value)};
}

// Keys are ids as text. The signature fits the key function of LazyRows over a plain item list, so
// offers and payments pass it directly.
QString idKey(const QList<Item>& rows, qsizetype index) {
    return QString::number(rows.at(index).id);
}

// The first row of `id`; -1 when none has it.
qsizetype firstOf(const QList<Item>& rows, qint64 id) {
    const auto found = std::ranges::find(rows, id, &Item::id);
    return found == rows.end() ? -1 : found - rows.begin();
}

// The zone belongs to the source because a card's expiry text depends on it as well as on the row.
// Rows are compared by shared buffer, not by content, which takes constant time however long the
// list is. The copy held here makes a writer elsewhere detach first, so a buffer still shared
// means unchanged rows; equal rows in separate buffers count as different.
struct Cards {
    QList<Item> rows;
    QTimeZone zone;
    bool same(const Cards& other) const { return rows.isSharedWith(other.rows) && zone == other.zone; }
};

// "A new subscription", then every subscription that is not shared (`listed`, by their places in `rows`).
struct FormSubscriptions {
    // `listed` follows from `rows` alone, so comparing the rows is enough.
    QList<Item> rows;
    QList<qsizetype> listed;
    bool same(const FormSubscriptions& other) const { return rows.isSharedWith(other.rows); }
};

// Walks all rows once, since both the count and the chosen place depend on which are shared. With
// ids 7 (shared), 9 and 12 and 12 selected, `listed` becomes 1 and 2, the count 3 and the chosen
// entry 2. Had 7 been selected, no entry would match and chosen would stay -1.
Picker formSubscription(const QList<Item>& rows, qint64 selected) {
    FormSubscriptions data{rows, {}};
    qsizetype chosen = selected == 0 ? 0 : -1;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (NativeAccountStore::isTrue(rows.at(index).value, u"shared"_s))
            continue;
        // The check on `chosen` keeps the first match when ids repeat, and keeps "a new
        // subscription" when the selected id is 0.
        if (chosen < 0 && rows.at(index).id == selected)
            chosen = 1 + data.listed.size();
        data.listed.append(index);
    }
    const qsizetype count = 1 + data.listed.size();
    return {L(u"Подписка"_s),
            LazyRows<Choice>(
                std::move(data), count,
                [](const FormSubscriptions& d, qsizetype index) {
                    // The first entry has no row behind it. Its empty key cannot clash with the
                    // others, which are numbers; from there on, entry `index` is at `index - 1` in
                    // `listed`.
                    return index == 0 ? QString() : idKey(d.rows, d.listed.at(index - 1));
                },
                [](const FormSubscriptions& d, qsizetype index) {
                    if (index == 0)
                        return choice(0, L(u"Новая подписка"_s), AccountCall::ChooseFormSubscription);
                    const Item& row = d.rows.at(d.listed.at(index - 1));
                    return choice(row.id, subscriptionName(row.value), AccountCall::ChooseFormSubscription);
                }),
            chosen};
}

} // namespace

Input inputOf(const NativeAccountStore& store) {
    // The zone is not taken from the store and keeps its default, the system's zone at this
    // moment.
    Input input;
    input.subscriptions = store.subscriptions();
    input.offers = store.offers();
    input.payments = store.payments();
    input.selectedSubscription = store.selectedSubscription();
    input.days = store.days();
    input.router = store.router();
    input.routerCountry = store.routerCountry();
    input.busy = store.busy();
    return input;
}

Page page(const Input& input) {
    Page shown;
    shown.cards = LazyRows<Card>(
        Cards{input.subscriptions, input.zone}, input.subscriptions.size(),
        [](const Cards& d, qsizetype index) { return idKey(d.rows, index); },
        [](const Cards& d, qsizetype index) { return card(d.rows.at(index), d.zone); });

    shown.formTitle = L(u"Покупка и продление"_s);
    shown.subscription = formSubscription(input.subscriptions, input.selectedSubscription);
    // The store's days are matched against the offers' ids, and the same id is what choosing an
    // offer sends. With offers 30, 90 and 180 and days at 90, the second entry is chosen, index 1;
    // with days at 45 none is.
    shown.days = {L(u"Срок"_s),
                  LazyRows<Choice>(input.offers, input.offers.size(), &idKey,
                                   [](const QList<Item>& offers, qsizetype index) {
                                       const Item& offer = offers.at(index);
                                       return choice(offer.id, NativeAccountStore::t(offer.value, u"name"_s),
                                                     AccountCall::ChooseDays);
                                   }),
                  firstOf(input.offers, input.days)};

    // The router's choices stay in the store when an existing subscription is chosen; they are only hidden.
    shown.routerShown = input.selectedSubscription == 0;
    shown.routerTitle = L(u"Для роутера"_s);
    shown.routerOn = input.router;
    shown.routerChecked = AccountAction::of(AccountCall::ChooseRouter, qint64(1));
    shown.routerUnchecked = AccountAction::of(AccountCall::ChooseRouter, qint64(0));
    // Both conditions count: the router flag may still be on from before an existing subscription
    // was chosen, and the country must then stay hidden with it.
    shown.countryShown = shown.routerShown && input.router;
    const QList<Choice> countries{choice(3, L(u"Нидерланды"_s), AccountCall::ChooseRouterCountry),
                                  choice(20, L(u"Германия"_s), AccountCall::ChooseRouterCountry)};
    // A stored country of 20 gives index 1; a value outside the two gives -1, so no country is
    // shown as chosen.
    const auto country = std::ranges::find(countries, input.routerCountry, &Choice::value);
    shown.country = {L(u"Страна"_s), LazyRows<Choice>::of(countries),
                     country == countries.end() ? -1 : country - countries.begin()};
    shown.quoteTitle = L(u"Рассчитать стоимость"_s);
    // Without offers there is no period to price, so the button waits for them as well as for the
    // store to be idle.
    shown.quoteEnabled = !input.busy && !input.offers.isEmpty();

    shown.paymentsTitle = L(u"Платежи"_s);
    shown.payments = LazyRows<PaymentRow>(
        input.payments, input.payments.size(), &idKey,
        [](const QList<Item>& rows, qsizetype index) { return paymentRow(rows.at(index)); });
    return shown;
}

} // namespace AccountPageRoutes
