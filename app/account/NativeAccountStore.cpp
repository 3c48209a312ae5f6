// The cabinet store's state, its JSON readers, the portal request with its account checks, the action
// guard and the section loads.
#include "NativeAccountStore.h"

#include "GuardedPortalCall.h"
#include "HubReply.h"
#include "SubscriptionEnd.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The error code is looked at before the status, so a 401 that carries "quote_changed" still shows
// the price text. A result without a reply has an empty code and falls through to the status.
QString failureText(const PortalResult& result) {
    const QString code = NativeAccountStore::t(result.reply.value_or(QJsonObject()), u"error"_s);
    if (code == u"quote_changed")
        return L(u"Стоимость изменилась. Обновите расчёт."_s);
    if (code == u"pending_payment_exists")
        return L(u"Уже есть заявка на оплату. Проверьте её статус, прежде чем создавать новую."_s);
    if (result.status == 401)
        return L(u"Войдите в аккаунт ещё раз."_s);
    return L(u"Запрос не выполнен. Проверьте статус перед повторной отправкой."_s);
}

} // namespace

// `section` starts from the model's value. `guard_` is const, so the store keeps one account
// generation for its whole life.
NativeAccountStore::NativeAccountStore(VelmoraModel& account, QObject* parent)
    : AccountFeature(parent)
    , section(this, account.nativeAccountSection())
    , account_(account)
    , guard_(this, account) {}

NativeAccountStore::~NativeAccountStore() = default;

// Callers rely on 0 standing for "missing or wrong type": the checks on ids, amounts and cursors
// treat it as a refusal or an end.
qint64 NativeAccountStore::n(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return 0;
    // Integers are held exactly: ids and amounts are compared for equality, which a double would blur
    // beyond 2^53.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    // `lowest` doubles as the "not an integer" answer of toInteger, so a real -2^63 is told apart
    // by its double value. 12.7 is no integer, gives `lowest`, fails both tests and is cut to 12
    // at the end.
    if (const qint64 exact = value.toInteger(lowest); exact != lowest || value.toDouble() == double(lowest))
        return exact;
    // NaN would pass both range checks below, since comparisons with it are false, and reach the
    // cast.
    const double number = value.toDouble();
    if (std::isnan(number))
        return 0;
    // 2^63 is the first double above the range; anything from there on is held at the ends.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double outside the range of qint64 is undefined, so the ends are handled before
    // the cast.
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return lowest;
    return qint64(number); // toward zero
}

QString NativeAccountStore::t(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

bool NativeAccountStore::isTrue(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool();
}

// One element that is not an object empties the whole result, so a damaged list is not shown in
// part. A row without a numeric id stays, with id 0.
QList<NativeAccountStore::Item> NativeAccountStore::rows(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QList<Item> items;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            return {};
        const QJsonObject row = element.toObject();
        items.append(Item{n(row, u"id"_s), row});
    }
    return items;
}

QString NativeAccountStore::date(qint64 time, const QTimeZone& zone) {
    // No value here means the subscription has no end, and the zone is not used.
    const std::optional<double> seconds = SubscriptionEnd::seconds(time);
    if (!seconds)
        return L(u"Без ограничения срока"_s);
    // Whole seconds, as an integer division of the milliseconds gives them.
    const QDateTime end = QDateTime::fromSecsSinceEpoch(qint64(*seconds), zone);
    return L(u"До "_s) + SubscriptionEnd::shortDate(end.date());
}

QString NativeAccountStore::money(qint64 amount) {
    return QString::number(amount) + u" ₽"_s;
}

// The id is read again from the raw row, because `rows` turns a text id into 0. Unlike there, a
// row with an unsuitable id is left out alone and the others stay.
QList<NativeAccountStore::LoginSession> NativeAccountStore::loginRows(const QJsonObject& object,
                                                                      const QString& key,
                                                                      const QRegularExpression* pattern) {
    QList<LoginSession> list;
    for (const Item& row : rows(object, key)) {
        const QJsonValue id = row.value.value(u"id");
        if (id.isString() && (!pattern || pattern->match(id.toString()).hasMatch()))
            list.append(LoginSession{id.toString(), row.value});
    }
    return list;
}

// The arguments are taken by value: the coroutine may be suspended long after the caller's
// temporaries are gone. A reply that HubReply does not accept becomes a Failure, which ends the
// calling steps at that point.
QCoro::Task<QJsonObject> NativeAccountStore::call(QString path, QString method,
                                                  std::optional<QJsonObject> body) {
    const PortalResult result =
        co_await guardedPortalCall<Failure>(guard_, std::move(path), std::move(method), std::move(body));
    if (const std::optional<QJsonObject> reply = HubReply::accepted(result))
        co_return *reply;
    // The server's own "message" is never shown: only the store's texts reach the user.
    throw Failure(failureText(result));
}

// The steps run between setting and clearing `busy`. A note left by earlier work is not cleared
// here, so it stays until a step or a failure sets another.
QCoro::Task<> NativeAccountStore::run(Action action) {
    if (busy())
        co_return;
    // Nothing is awaited between the check and this line, so on the main thread two operations
    // cannot both get past it.
    busy.set(true);
    // A local copy, because the store can be destroyed while the action is suspended; its own
    // `guard_` would be gone with it.
    const AccountGuard guard = guard_;
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const Failure& error) {
        failure = error.message;
    }
    // Must come before any member is touched: after the store's end, `note` and `busy` no longer
    // exist.
    if (!guard.alive())
        co_return;
    // A failure of an earlier account's work is dropped without a trace.
    if (failure && guard.signedIn())
        note.set(*failure);
    // Cleared after the note is set, so a view that reacts to the end of the work already finds
    // its text. It is also cleared when the account has changed.
    busy.set(false);
}

QCoro::Task<> NativeAccountStore::load() {
    return run([this] { return loadSection(); });
}

// Steps call other steps, not public operations such as `load`: `busy` is already set, so a nested
// `run` would return at once with nothing done. A section name not listed here loads the account
// page.
QCoro::Task<> NativeAccountStore::loadSection() {
    const QString current = section();
    if (current == u"protect") {
        co_await loadProtection();
    } else if (current == u"traffic") {
        const QJsonObject reply = co_await call(u"/api/miniapp/traffic"_s, u"GET"_s);
        traffic.set(rows(reply, u"subscriptions"_s));
    } else if (current == u"sessions") {
        co_await loadSessions();
    } else if (current == u"support") {
        co_await supportReload();
    } else {
        co_await loadAccount();
    }
}

// The two requests go one after the other, and a failure of the first leaves all three lists as
// they were.
QCoro::Task<> NativeAccountStore::loadAccount() {
    const QJsonObject overview = co_await call(u"/api/miniapp/vpn/v2/overview"_s, u"GET"_s);
    // Kept even when the plans fail next.
    subscriptions.set(rows(overview, u"subscriptions"_s));
    payments.set(rows(overview, u"payments"_s));
    const QJsonObject plans = co_await call(u"/api/miniapp/vpn/v3/checkout/plans"_s, u"GET"_s);
    QList<Item> list = rows(plans, u"plans"_s);
    // A plan is chosen by its term.
    for (Item& plan : list)
        plan.id = n(plan.value, u"days"_s);
    // Published only after the ids are replaced: a plan with id 7 and 90 days is listed as 90, the
    // value quoteSteps looks for. A plan without days gets 0.
    offers.set(list);
}

QCoro::Task<> NativeAccountStore::loadProtection() {
    const QJsonObject reply = co_await call(u"/api/miniapp/protect"_s, u"GET"_s);
    showProtection(reply);
}

// Prices that are not an object become an empty one, so every key reads as 0 and prepareProtection
// refuses to make an order. Old prices do not stay beside new rows.
void NativeAccountStore::showProtection(const QJsonObject& reply) {
    protection.set(rows(reply, u"subscriptions"_s));
    const QJsonValue list = reply.value(u"prices");
    prices.set(list.isObject() ? list.toObject() : QJsonObject());
}
