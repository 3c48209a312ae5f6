/*
 * Builds the memory and purchase sections, and their two confirmations, as plain values. inputOf()
 * copies the store's fields, extras() turns that copy into titles, flags and cards for one
 * section, and deletion() and payment() each make a dialog from a waiting record or quote. Nothing
 * here changes the store: each button carries an AIAction, which AIExtrasCalls::perform() later
 * carries out.
 */
#include "AIExtrasRoutes.h"

#include "JsonFieldReader.h"
#include "NativeAIStore.h"
#include "TextRules.h"
#include "Translation.h"

using namespace Qt::StringLiterals;

namespace AIExtrasRoutes {

namespace {

using Role = DialogRequest::Role;

// Roubles as every offer and the payment button write them.
QString roubles(qint64 amount) {
    return QString::number(amount) + u" ₽"_s;
}

QList<MemoryCard> memoryCards(const Input& input) {
    QList<MemoryCard> cards;
    for (const NativeAIExtrasStore::Memory& memory : input.memories) {
        MemoryCard card;
        card.id = memory.id;
        // Taken before the append, so the first card gets 0.
        card.index = cards.size();
        card.content = memory.content;
        // The title names what a press will do, not the present state: an enabled memory offers
        // "Не учитывать".
        card.toggleTitle = memory.enabled ? L(u"Не учитывать"_s) : L(u"Учитывать"_s);
        card.toggle = AIAction::of(AICall::ToggleMemory, memory.id);
        card.editTitle = L(u"Изменить"_s);
        card.edit = AIAction::of(AICall::EditMemory, memory.id);
        card.deleteTitle = L(u"Удалить"_s);
        card.askDelete = AIAction::of(AICall::AskDeleteMemory, memory.id);
        card.enabled = !input.busy;
        cards.append(card);
    }
    return cards;
}

// Makes the card even when the store has no offer of this kind; it then stays hidden, with its
// kind, button and action already filled in.
OfferCard offerCard(const Input& input, const QString& kind) {
    OfferCard card;
    card.kind = kind;
    card.chooseTitle = L(u"Выбрать"_s);
    card.choose = AIAction::of(AICall::PrepareOffer, kind);
    // A payment the portal has not settled yet is not bought again beside it.
    card.chooseEnabled =
        !input.busy && input.paymentStatus != u"pending" && input.paymentStatus != u"processing";
    const auto offer = input.offers.find(kind);
    if (offer == input.offers.end())
        return card;
    card.shown = true;
    card.title = offer->second.value(u"title").toString();
    // The card is shown even when no whole number can be read from the amount; it then reads "0
    // ₽".
    card.amount = roubles(JsonFieldReader::wholeNumber(offer->second.value(u"amount")).value_or(0));
    return card;
}

PaymentCard paymentCard(const Input& input) {
    PaymentCard card;
    card.checkTitle = L(u"Обновить статус"_s);
    card.checkEnabled = !input.busy;
    // Request numbers start at 1; anything lower means there is no request, and the card stays
    // hidden.
    if (input.payment < 1)
        return card;
    card.shown = true;
    // Request 42 gives "Заявка №42 · " followed by the status label. The label is joined on
    // outside L(), so it is not looked up as part of the translated text.
    card.title = L(u"Заявка №"_s + QString::number(input.payment) + u" · "_s) + input.statusLabel;
    card.details = input.paymentDetails;
    return card;
}

} // namespace

// Filled by position, so the order must follow the fields of Input. Several neighbours are
// strings, and swapping two of them would still compile.
Input inputOf(const NativeAIExtrasStore& store) {
    return {store.section(),       store.model(),       store.busy(),          store.note(),
            store.draft(),         store.memories(),    store.offers(),        store.payment(),
            store.paymentStatus(), store.statusLabel(), store.paymentDetails()};
}

Extras extras(const Input& input) {
    Extras shown;
    // Any key other than "memory" gives the purchase section.
    shown.memorySection = input.section == u"memory";
    shown.title = shown.memorySection ? L(u"Память"_s) : L(u"Запросы и подписка"_s);
    shown.progress = input.busy;
    shown.refreshTitle = L(u"Обновить"_s);
    shown.refreshEnabled = !input.busy;
    shown.modelLabel = L(u"Модель"_s);
    shown.models = modelOptions(AICall::ChooseExtrasModel);
    shown.model = input.model;
    shown.modelEnabled = !input.busy;
    shown.note = input.note;
    // Only the section on view is filled and the other keeps its defaults, so a change in the
    // hidden section's own data leaves the result equal to the previous one.
    if (shown.memorySection) {
        shown.memoryHint = L(u"Сохраните сведения, которые модель должна учитывать в новых диалогах."_s);
        shown.draftPlaceholder = L(u"Что нужно запомнить?"_s);
        shown.addTitle = L(u"Добавить"_s);
        // A draft of nothing but spaces counts as empty and keeps the button off.
        shown.addEnabled = !input.busy && !TextRules::trimmed(input.draft).isEmpty();
        shown.memories = memoryCards(input);
    } else {
        shown.offers = {offerCard(input, u"subscription"_s), offerCard(input, u"topup"_s)};
        shown.payment = paymentCard(input);
    }
    return shown;
}

// Texts, roles and actions are parallel lists, so their order must match. The delete action
// carries no id: perform() takes the record from `deleting`. Dismissing the dialog acts as
// cancelling, which empties that field.
std::optional<Dialog> deletion(const std::optional<NativeAIExtrasStore::Memory>& memory) {
    if (!memory)
        return std::nullopt;
    Dialog dialog;
    dialog.request.message = L(u"Удалить запись памяти?"_s);
    dialog.request.buttons = {L(u"Удалить"_s), L(u"Отмена"_s)};
    dialog.request.roles = {Role::Destructive, Role::Cancel};
    dialog.buttons = {AIAction::of(AICall::DeleteMemory), AIAction::of(AICall::CancelDeleteMemory)};
    dialog.dismissed = AIAction::of(AICall::CancelDeleteMemory);
    return dialog;
}

std::optional<Dialog> payment(const std::optional<NativeAIExtrasStore::Quote>& quote) {
    if (!quote)
        return std::nullopt;
    Dialog dialog;
    dialog.request.message = L(u"Подтвердите оплату"_s);
    dialog.request.informativeText = quote->title; // the portal's, unchanged
    dialog.request.buttons = {L(u"Оплатить "_s + roubles(quote->amount)), L(u"Отмена"_s)};
    dialog.request.roles = {Role::Accept, Role::Cancel};
    // The id is written without braces because perform() compares it, in that same form, with the
    // quote selected at the time of the press.
    dialog.buttons = {AIAction::of(AICall::PayOffer, quote->id.toString(QUuid::WithoutBraces)),
                      AIAction::of(AICall::CancelPayment)};
    dialog.dismissed = AIAction::of(AICall::CancelPayment);
    return dialog;
}

} // namespace AIExtrasRoutes
