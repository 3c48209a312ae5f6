// The AI memories and payments store: memories of a model, the offers and their prices, payments and
// their status.
#include "NativeAIExtrasStore.h"

#include "AIGuard.h"
#include "Dialogs.h"
#include "JsonFieldReader.h"
#include "NativeAIStore.h"
#include "PaymentLink.h"
#include "PaymentStatus.h"
#include "SentDraft.h"
#include "TextRules.h"
#include "Translation.h"
#include "UrlOpener.h"

#include <QJsonArray>
#include <QPointer>
#include <cmath>

using namespace Qt::StringLiterals;
using Failure = NativeHubClient::Failure;

namespace {

// A missing key and a value of another type both give an empty string; a number is not converted.
QString text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A number as an integer, a fraction cut; 0 for anything else.
qint64 number(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The bound is 2^63, the first double above the qint64 range. Casting NaN or a value outside
    // the range would be undefined, so these give 0 before the cast below.
    if (std::isnan(d) || std::fabs(d) >= 9223372036854775808.0)
        return 0;
    // The cast is only the fallback for a value that is not a whole number: 12.9 gives 12. A whole
    // number stored as an integer keeps its exact value, even where a double would round it.
    return value.toInteger(qint64(d));
}

// Shared by addSteps() and editSteps(). The limit is spelled out in the text while the checks use
// `memoryLimit`, so both have to change together.
Failure lengthFailure() {
    return Failure(L(u"Введите от 1 до 1000 символов."_s));
}

} // namespace

NativeAIExtrasStore::NativeAIExtrasStore(PortalAccount& account, AIServices services, QObject* parent)
    : ObservableModel(parent)
    , model(this, NativeAIStore::models.front().id)
    , client_(account)
    , services_(services) {}

QString NativeAIExtrasStore::statusLabel() const {
    return PaymentStatus::label(paymentStatus());
}

QString NativeAIExtrasStore::memoriesPath() const {
    // Keys are letters, digits and underscores, appended as they are; the portal caller's allow-list
    // refuses any other text before it is sent.
    return u"/api/miniapp/memories?model_key="_s + model();
}

QString NativeAIExtrasStore::memoryPath(const Memory& memory) const {
    return u"/api/miniapp/memories/"_s + QString::number(memory.id) + u"?model_key="_s + model();
}

// The model is a parameter, not read from model(), so that paySteps() can ask for the price of a
// quote's own model.
QString NativeAIExtrasStore::pricePath(const QString& kind, const QString& model) {
    return u"/api/miniapp/ai/payment-info/"_s + kind + u"?model_key="_s + model;
}

// The way in for the public actions. The step functions await each other directly and not through
// here: a nested run() would find `busy` set by the outer one and be dropped without doing
// anything.
QCoro::Task<> NativeAIExtrasStore::run(Action action) {
    return guardedRun(*this, busy, note, client_, std::move(action));
}

// Runs inside a guarded action and loads what the current section shows. The store may be
// destroyed during each request, so `self` is checked before a member is touched again.
QCoro::Task<> NativeAIExtrasStore::reload() {
    const QPointer<NativeAIExtrasStore> self(this);
    if (section() == u"memory") {
        const QString path = memoriesPath();
        const QJsonObject reply = co_await client_.json(path);
        if (!self)
            co_return;
        QList<Memory> list;
        for (const QJsonValue& value : reply.value(u"memories").toArray()) {
            if (!value.isObject()) {
                // One entry that is not an object empties the whole list: of three rows with a bad
                // second one, none is shown, not two.
                list.clear();
                break;
            }
            const QJsonObject row = value.toObject();
            list.append(
                {number(row.value(u"id")), text(row, u"content"_s), row.value(u"enabled").toBool(false)});
        }
        memories.set(list);
        co_return;
    }
    // The subscription's price is required, the top-up's optional.
    const QString key = model();
    const QString subscriptionPath = pricePath(u"subscription"_s, key);
    const QJsonObject subscription = co_await client_.json(subscriptionPath);
    if (!self)
        co_return;
    // Replaces the whole map, so an earlier top-up offer does not stay beside the new subscription
    // price when the next request fails.
    offers.set({{u"subscription"_s, subscription}});
    const QString topupPath = pricePath(u"topup"_s, key);
    std::optional<QJsonObject> topup;
    // Only a Failure is absorbed, leaving the top-up out. Another type of exception leaves
    // reload() and skips the status request below.
    try {
        topup = co_await client_.json(topupPath);
    } catch (const Failure&) {
    }
    if (!self)
        co_return;
    if (topup) {
        std::map<QString, QJsonObject> both = offers();
        both[u"topup"_s] = *topup;
        offers.set(std::move(both));
    }
    if (payment() >= 1)
        co_await status();
}

// Needs a payment id of at least 1, which both callers check first. A reply without a text status
// sets the status to empty.
QCoro::Task<> NativeAIExtrasStore::status() {
    const QPointer<NativeAIExtrasStore> self(this);
    const QString path = u"/api/miniapp/ai/payments/"_s + QString::number(payment());
    const QJsonObject reply = co_await client_.json(path);
    if (!self)
        co_return;
    paymentStatus.set(text(reply.value(u"payment").toObject(), u"status"_s));
}

QCoro::Task<> NativeAIExtrasStore::load() {
    return run([this] { return reload(); });
}

QCoro::Task<> NativeAIExtrasStore::add() {
    return run([this] { return addSteps(); });
}

QCoro::Task<> NativeAIExtrasStore::addSteps() {
    const QPointer<NativeAIExtrasStore> self(this);
    // The trimmed text is what gets counted and sent, so blanks at the ends do not use up the
    // limit.
    const QString content = TextRules::trimmed(draft());
    if (content.isEmpty() || TextRules::characterCount(content) > memoryLimit)
        throw lengthFailure();
    const QString path = memoriesPath();
    const QJsonObject body{{u"content"_s, content}};
    co_await client_.json(path, u"POST"_s, body);
    if (!self)
        co_return;
    // Reached only after the POST went through, so a failed one leaves the draft for another try.
    SentDraft::clear(draft, content);
    co_await reload();
}

QCoro::Task<> NativeAIExtrasStore::toggle(Memory memory) {
    // The new value follows the row the user saw, not the list as it is now.
    return run([this, memory] {
        return changeSteps(memory, u"PATCH"_s, QJsonObject{{u"enabled"_s, !memory.enabled}});
    });
}

QCoro::Task<> NativeAIExtrasStore::remove(Memory memory) {
    return run([this, memory] { return changeSteps(memory, u"DELETE"_s, std::nullopt); });
}

// The list is not patched locally; after the request it is read again from the portal. If that
// reading fails, the change itself has already been made.
QCoro::Task<> NativeAIExtrasStore::changeSteps(Memory memory, QString method,
                                               std::optional<QJsonObject> body) {
    const QPointer<NativeAIExtrasStore> self(this);
    const QString path = memoryPath(memory);
    co_await client_.json(path, method, body);
    if (!self)
        co_return;
    co_await reload();
}

// The dialog runs outside the guard, so `busy` is not set on its account while the user types.
// Only the saving goes through run().
QCoro::Task<> NativeAIExtrasStore::edit(Memory memory) {
    DialogRequest request;
    request.message = L(u"Изменить память"_s);
    request.buttons = {L(u"Сохранить"_s), L(u"Отмена"_s)};
    request.roles = {DialogRequest::Role::Accept, DialogRequest::Role::Cancel};
    request.fields = {DialogRequest::Field{{}, memory.content, {}, false, QSize(400, 90), true}};
    const DialogAnswer answer = services_.dialogs.run(request, *this);
    // Button 0 is the first entry of `buttons`, the save one; `buttons`, `roles` and this check
    // depend on the same order.
    if (answer.button != 0 || answer.texts.isEmpty())
        co_return;
    // The text goes as the user left it; only the emptiness check looks past its blanks.
    Action save = [this, memory, entered = answer.texts.front()] { return editSteps(memory, entered); };
    QCoro::Task<> task = run(std::move(save));
    co_await std::move(task);
}

QCoro::Task<> NativeAIExtrasStore::editSteps(Memory memory, QString content) {
    // Unlike in addSteps(), blanks at the ends count towards the limit: " hi " counts as 4
    // characters here and as 2 there.
    if (TextRules::trimmed(content).isEmpty() || TextRules::characterCount(content) > memoryLimit)
        throw lengthFailure();
    const std::optional<QJsonObject> body = QJsonObject{{u"content"_s, content}};
    QCoro::Task<> change = changeSteps(memory, u"PATCH"_s, body);
    co_await std::move(change);
}

QCoro::Task<> NativeAIExtrasStore::prepare(QString kind) {
    return run([this, kind] { return prepareSteps(kind); });
}

QCoro::Task<> NativeAIExtrasStore::prepareSteps(QString kind) {
    const QPointer<NativeAIExtrasStore> self(this);
    const QString path = pricePath(kind, model());
    const QJsonObject reply = co_await client_.json(path);
    if (!self)
        co_return;
    const std::optional<qint64> amount = JsonFieldReader::wholeNumber(reply.value(u"amount"));
    const QJsonValue title = reply.value(u"title");
    // A quote needs a whole amount above 0 and a text title. Otherwise the throw leaves `selected`
    // as it was, and the message reaches `note` through the guard.
    if (!amount || *amount <= 0 || !title.isString())
        throw Failure(L(u"Не удалось подтвердить стоимость."_s));
    selected.set(Quote{QUuid::createUuid(), kind, model(), *amount, title.toString()});
}

QCoro::Task<> NativeAIExtrasStore::pay(Quote quote) {
    return run([this, quote] { return paySteps(quote); });
}

// Asks for the price, creates the payment, then publishes it. The order matters: a changed price
// throws before the POST, so no payment is created at a price the user has not seen.
QCoro::Task<> NativeAIExtrasStore::paySteps(Quote quote) {
    const QPointer<NativeAIExtrasStore> self(this);
    // The price is asked again for the quote's own model, whatever the picker shows now.
    const QString path = pricePath(quote.kind, quote.model);
    const QJsonObject price = co_await client_.json(path);
    if (!self)
        co_return;
    // A missing or fractional amount gives an empty optional, which never equals the quote's
    // number and so counts as a changed price. A quote of 500 passes only if the reply says 500
    // again.
    if (JsonFieldReader::wholeNumber(price.value(u"amount")) != quote.amount)
        throw Failure(L(u"Стоимость изменилась. Обновите предложение."_s));
    const QString createPath = u"/api/miniapp/ai/payments/"_s + quote.kind + u"?model_key="_s + quote.model;
    const std::optional<QJsonObject> empty = QJsonObject();
    const QJsonObject created = co_await client_.json(createPath, u"POST"_s, empty);
    if (!self)
        co_return;
    const std::optional<qint64> id = JsonFieldReader::wholeNumber(created.value(u"payment_id"));
    // The POST has already been answered here, so an order may exist. The message therefore asks
    // to refresh before paying again, and `payment` keeps its former value.
    if (!id || *id <= 0)
        throw Failure(L(u"Статус заказа нужно уточнить. Обновите кабинет перед повторной оплатой."_s));
    // Stored before the link is looked at, so checkPayment() can follow the payment even when no
    // page opens. The details come from the price reply, the link from the creation reply.
    payment.set(*id);
    paymentStatus.set(u"pending"_s);
    paymentDetails.set(text(price, u"payment_details"_s));
    // A link the check refuses is not opened; the payment stands and the note still says so.
    if (const std::optional<QUrl> page = PaymentLink::checked(text(created, u"pay_url"_s)))
        services_.urls.open(*page);
    note.set(L(u"Заявка №"_s + QString::number(*id) + u" создана. После оплаты обновите статус."_s));
}

QCoro::Task<> NativeAIExtrasStore::checkPayment() {
    // This lambda is itself a coroutine and reads `this` from its closure, so the closure has to
    // outlive it. guardedRun() holds the action as a by-value parameter until it has finished.
    return run([this]() -> QCoro::Task<> {
        if (payment() < 1)
            co_return;
        co_await status();
    });
}
