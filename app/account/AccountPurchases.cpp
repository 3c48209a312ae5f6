// Purchases: pricing the form, protection orders, ordering with the price check and the payment page,
// and switching a bought protection.
#include "NativeAccountStore.h"
#include "PaymentLink.h"
#include "Translation.h"
#include "UrlOpener.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace {

const QString subscriptionsBase = u"/api/miniapp/vpn/v5/subscriptions/"_s;

} // namespace

// The public operation only wraps its steps in `run`, which supplies the busy check and turns a
// Failure into the note.
QCoro::Task<> NativeAccountStore::quote() {
    return run([this] { return quoteSteps(); });
}

// An existing subscription is priced by the portal; a new one (sid 0) takes its price from the
// plans already loaded. Either way the result is only a prepared `purchase`, and a throw leaves
// the earlier one in place.
QCoro::Task<> NativeAccountStore::quoteSteps() {
    // The values checked against the reply are the ones asked for, whatever the form shows by then.
    const qint64 sid = selectedSubscription();
    const qint64 term = days();
    if (sid != 0) {
        const QString path =
            subscriptionsBase + QString::number(sid) + u"/quote?kind=extend&days="_s + QString::number(term);
        const QJsonObject reply = co_await call(path, u"GET"_s);
        const QJsonValue quoted = reply.value(u"quote");
        const QJsonObject quote = quoted.toObject();
        // `n` gives 0 for a missing or mistyped field, so a reply without subscription_id or price
        // fails here too.
        if (!quoted.isObject() || n(quote, u"subscription_id"_s) != sid || n(quote, u"days"_s) != term ||
            n(quote, u"price"_s) <= 0)
            throw Failure(L(u"Не удалось подтвердить стоимость."_s));
        // The router fields are fillers here: paySteps reads them only when sid is 0.
        purchase.set(Purchase{
            QUuid::createUuid(), sid, term, n(quote, u"price"_s), t(quote, u"label"_s), false, 3, {}});
        co_return;
    }
    // loadAccount stores a plan's days as its id, so a term of 30 finds the 30-day plan. With no
    // plans loaded nothing matches, and the user is asked to choose a term.
    const auto plan = std::find_if(offers().begin(), offers().end(),
                                   [term](const Item& offer) { return offer.id == term; });
    if (plan == offers().end())
        throw Failure(L(u"Выберите срок."_s));
    const bool withRouter = router();
    // The plan carries two prices. One that is missing reads as 0 and is refused below as
    // unavailable.
    const qint64 price = n(plan->value, withRouter ? u"router_price"_s : u"price"_s);
    if (price < 1)
        throw Failure(L(u"Тариф недоступен."_s));
    purchase.set(Purchase{
        QUuid::createUuid(), 0, term, price, t(plan->value, u"name"_s), withRouter, routerCountry(), {}});
}

// Sends no request and so does not go through `run`; it must check `busy` itself.
void NativeAccountStore::prepareProtection(const Item& row, const QString& kind) {
    const bool adblock = kind == u"a";
    // Security has two prices: with "bought" at 0 or absent the key is "security", from 1 on it is
    // "upgrade". Ad blocking has one.
    const QString key = adblock ? u"adblock"_s : n(row.value, u"bought"_s) < 1 ? u"security"_s : u"upgrade"_s;
    // An unpriced key reads as 0, and the method then returns without a note.
    const qint64 amount = n(prices(), key);
    if (busy() || amount < 1)
        return;
    purchase.set(Purchase{QUuid::createUuid(), row.id, 0, amount,
                          adblock ? L(u"Без рекламы"_s) : L(u"Безопасность"_s), false, 3, kind});
}

// The order is copied into the action, which `run` keeps in its coroutine frame, so the caller's
// copy may go while the requests are under way.
QCoro::Task<> NativeAccountStore::pay(Purchase order) {
    return run([this, order] { return paySteps(order); });
}

QCoro::Task<> NativeAccountStore::paySteps(Purchase order) {
    UrlOpener& opener = account_.urlOpener();
    // A filled `kind` marks a protection order, which has its own endpoint and its own reply field
    // for the link, "url" instead of "pay_url".
    if (!order.kind.isEmpty()) {
        const std::optional<QJsonObject> body =
            QJsonObject{{u"subscription_id"_s, order.sid}, {u"kind"_s, order.kind}};
        const QJsonObject reply = co_await call(u"/api/miniapp/protect/buy"_s, u"POST"_s, body);
        const std::optional<QUrl> link = PaymentLink::checked(t(reply, u"url"_s));
        // The order has been posted by now, so the text asks the user to check it before paying
        // again. An order confirmed at 300 and answered with 350 stops here, before the page
        // opens.
        if (n(reply, u"amount"_s) != order.amount || n(reply, u"payment_id"_s) <= 0 || !link)
            throw Failure(
                L(u"Сумму или ссылку оплаты нужно уточнить. Проверьте заявку перед повторной оплатой."_s));
        opener.open(*link);
        note.set(L(u"Заявка на защиту создана. После оплаты обновите этот раздел."_s));
        co_return;
    }

    QString path;
    std::optional<QJsonObject> body;
    if (order.sid != 0) {
        path = subscriptionsBase + QString::number(order.sid) + u"/order?kind=extend"_s;
        // An extension also sends the confirmed price with the request; a new order does not, so
        // its price is compared only in the reply.
        body = QJsonObject{{u"days"_s, order.days}, {u"expected_amount"_s, order.amount}};
    } else {
        path = u"/api/miniapp/vpn/v3/checkout/order"_s;
        body = QJsonObject{
            {u"days"_s, order.days}, {u"router"_s, order.router}, {u"router_country"_s, order.country}};
    }
    const QJsonObject reply = co_await call(path, u"POST"_s, body);
    const qint64 payment = n(reply, u"payment_id"_s);
    // The amount is checked before the link, so a wrong sum and a missing link get different
    // texts.
    if (payment <= 0 || n(reply, u"amount"_s) != order.amount)
        throw Failure(L(
            u"Заявка создана, но сумму нужно уточнить. Не оплачивайте повторно; обновите список платежей."_s));
    const std::optional<QUrl> link = PaymentLink::checked(t(reply, u"pay_url"_s));
    if (!link)
        throw Failure(L(u"Заявка сохранена. Ссылка оплаты пока недоступна; обновите список платежей."_s));
    opener.open(*link);
    note.set(L(u"Заявка №"_s + QString::number(payment) + u" создана. После оплаты обновите аккаунт."_s));
    account_.refresh();
}

QCoro::Task<> NativeAccountStore::toggle(Item row) {
    return run([this, row] { return toggleSteps(row); });
}

// The request names the subscription but not the wanted state, so the new state is read back from
// the portal. If the request fails, the list stays as it was.
QCoro::Task<> NativeAccountStore::toggleSteps(Item row) {
    const std::optional<QJsonObject> body = QJsonObject{{u"subscription_id"_s, row.id}};
    co_await call(u"/api/miniapp/protect/toggle"_s, u"POST"_s, body);
    co_await loadProtection();
}
