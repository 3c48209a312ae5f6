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

// The texts every card shows, translated once for all of them.
struct CardTexts {
    QString active = L(u"Подписка активна"_s);
    QString inactive = L(u"Подписка неактивна"_s);
    QString go = L(u"Перейти к VPN"_s);
    QString extend = L(u"Продлить"_s);
};

Card card(const Item& row, const QTimeZone& zone, const CardTexts& texts) {
    Card shown;
    shown.id = row.id;
    shown.name = subscriptionName(row.value);
    shown.state = NativeAccountStore::isTrue(row.value, u"active"_s) ? texts.active : texts.inactive;
    const qint64 expiresAt = NativeAccountStore::n(row.value, u"expiresAt"_s);
    shown.expiry = NativeAccountStore::date(
        expiresAt >= 1 ? expiresAt : NativeAccountStore::n(row.value, u"expires_at"_s), zone);
    shown.goTitle = texts.go;
    // The model chooses the subscription where this computer can use it; the home page shows the outcome.
    shown.go = {AccountAction::of(AccountCall::GoToVPN, row.id),
                AccountAction::ofShell(ShellAction::selectTab(FrameRoutes::homeTab))};
    shown.extendShown = !NativeAccountStore::isTrue(row.value, u"shared"_s);
    shown.extendTitle = texts.extend;
    shown.extend = AccountAction::of(AccountCall::Extend, row.id);
    return shown;
}

Choice choice(qint64 value, QString title, AccountCall call) {
    return {value, std::move(title), AccountAction::of(call, value)};
}

// The first entry holding `value`; none when no entry does.
qsizetype chosen(const QList<Choice>& choices, qint64 value) {
    const auto found = std::ranges::find(choices, value, &Choice::value);
    return found == choices.end() ? -1 : found - choices.begin();
}

Picker picker(QString label, QList<Choice> choices, qint64 value) {
    const qsizetype index = chosen(choices, value);
    return {std::move(label), std::move(choices), index};
}

} // namespace

Input inputOf(const NativeAccountStore& store) {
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
    shown.cards.reserve(input.subscriptions.size());
    const CardTexts texts;
    for (const Item& row : input.subscriptions)
        shown.cards.append(card(row, input.zone, texts));

    shown.formTitle = L(u"Покупка и продление"_s);
    QList<Choice> subscriptions{choice(0, L(u"Новая подписка"_s), AccountCall::ChooseFormSubscription)};
    subscriptions.reserve(1 + input.subscriptions.size());
    for (const Item& row : input.subscriptions) {
        if (!NativeAccountStore::isTrue(row.value, u"shared"_s))
            subscriptions.append(
                choice(row.id, subscriptionName(row.value), AccountCall::ChooseFormSubscription));
    }
    shown.subscription = picker(L(u"Подписка"_s), std::move(subscriptions), input.selectedSubscription);
    QList<Choice> offers;
    for (const Item& offer : input.offers)
        offers.append(
            choice(offer.id, NativeAccountStore::t(offer.value, u"name"_s), AccountCall::ChooseDays));
    shown.days = picker(L(u"Срок"_s), std::move(offers), input.days);

    // The router's choices stay in the store when an existing subscription is chosen; they are only hidden.
    shown.routerShown = input.selectedSubscription == 0;
    shown.routerTitle = L(u"Для роутера"_s);
    shown.routerOn = input.router;
    shown.routerChecked = AccountAction::of(AccountCall::ChooseRouter, qint64(1));
    shown.routerUnchecked = AccountAction::of(AccountCall::ChooseRouter, qint64(0));
    shown.countryShown = shown.routerShown && input.router;
    shown.country = picker(L(u"Страна"_s),
                           {choice(3, L(u"Нидерланды"_s), AccountCall::ChooseRouterCountry),
                            choice(20, L(u"Германия"_s), AccountCall::ChooseRouterCountry)},
                           input.routerCountry);
    shown.quoteTitle = L(u"Рассчитать стоимость"_s);
    shown.quoteEnabled = !input.busy && !input.offers.isEmpty();

    shown.paymentsTitle = L(u"Платежи"_s);
    shown.payments.reserve(input.payments.size());
    for (const Item& row : input.payments)
        shown.payments.append({row.id, u"№"_s + QString::number(row.id),
                               NativeAccountStore::money(NativeAccountStore::n(row.value, u"amount"_s)),
                               NativeAccountStore::t(row.value, u"tariff"_s),
                               PaymentStatus::label(NativeAccountStore::t(row.value, u"status"_s))});
    return shown;
}

} // namespace AccountPageRoutes
