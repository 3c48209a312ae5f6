// What the memory and purchase sections show, as plain values: the header by section, when "Добавить"
// and "Выбрать" can be pressed, which offer and payment cards stand, and the two confirmations.
#include "AIExtrasRoutes.h"

#include "NativeAIStore.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace AIExtrasRoutes;

namespace {

// Builds one price reply in the shape Input.offers keeps for each kind. The amount is taken as a
// QJsonValue, so a whole number or any other JSON value can go in unchanged.
QJsonObject offer(const QJsonValue& amount, const QString& title) {
    return {{"ok", true}, {"amount", amount}, {"title", title}};
}

// The common starting point of the purchase tests: both offers stand at whole prices and no
// payment is recorded. Each test changes its own copy, so one case cannot leak into the next.
Input purchases() {
    Input input;
    input.section = u"purchase"_s;
    input.model = u"qwen_35_flash"_s;
    input.offers = {{u"subscription"_s, offer(299, u"Подписка на 30 дней"_s)},
                    {u"topup"_s, offer(99, u"100 запросов"_s)}};
    return input;
}

} // namespace

TEST(AIExtrasRoutesTest, TheHeaderFollowsTheSectionAndListsEveryModel) {
    const struct {
        QString section;
        QString title;
        // Expected memorySection. Only the exact key "memory" gives true; "Memory" and the empty
        // key fall to the purchase header in the same way as "purchase" itself.
        bool memory;
    } cases[] = {
        {u"memory"_s, u"Память"_s, true},
        {u"purchase"_s, u"Запросы и подписка"_s, false},
        {u"Memory"_s, u"Запросы и подписка"_s, false}, // keys compare exactly
        {u""_s, u"Запросы и подписка"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section.toStdString());
        Input input;
        input.section = c.section;
        input.model = u"gpt_56_luna"_s;
        const Extras shown = extras(input);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.memorySection, c.memory);
        EXPECT_EQ(shown.modelLabel, u"Модель"_s);
        EXPECT_EQ(shown.model, u"gpt_56_luna"_s);
        // Must stop the test on a mismatch: the loop below uses one index for both lists and would
        // read past the shorter one.
        ASSERT_EQ(shown.models.size(), qsizetype(NativeAIStore::models.size()));
        for (qsizetype i = 0; i < shown.models.size(); ++i) {
            EXPECT_EQ(shown.models[i].id, NativeAIStore::models[i].id);
            EXPECT_EQ(shown.models[i].name, NativeAIStore::models[i].name);
            // The action carries the model's id and not its row, so the choice does not depend on
            // the order of the list.
            EXPECT_EQ(shown.models[i].choose,
                      AIAction::of(AICall::ChooseExtrasModel, NativeAIStore::models[i].id));
        }
    }
}

TEST(AIExtrasRoutesTest, AddNeedsTextBeyondBlanksAndAnIdleStore) {
    const struct {
        const char* what;
        QString draft;
        bool busy;
        // True needs a visible character and an idle store together: "я" while idle passes, "Люблю
        // кофе" while busy does not. U+00A0 and U+2028 count as blanks too, so a check for ASCII
        // blanks alone would fail the third row.
        bool enabled;
    } cases[] = {
        {"empty", u""_s, false, false},
        {"blanks and line breaks", u"  \n\t \r\n "_s, false, false},
        {"no-break space and a line separator", u"\u00a0\u2028"_s, false, false},
        {"text in blanks", u"  Люблю кофе \n"_s, false, true},
        {"one letter", u"я"_s, false, true},
        {"text while busy", u"Люблю кофе"_s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Input input;
        input.section = u"memory"_s;
        input.draft = c.draft;
        input.busy = c.busy;
        EXPECT_EQ(extras(input).addEnabled, c.enabled);
    }
}

TEST(AIExtrasRoutesTest, ChooseWaitsForTheSettledPaymentAndTheIdleStore) {
    // Only the exact lower-case "pending" and "processing" hold a new choice back. Other
    // spellings, unknown words and the empty status count as settled, so a status the app does not
    // know cannot lock the offers.
    const QString statuses[] = {u"pending"_s, u"processing"_s, u"approved"_s, u"rejected"_s,
                                u"Pending"_s, u"PROCESSING"_s, u"refunded"_s, u""_s};
    for (const QString& status : statuses) {
        for (const bool busy : {false, true}) {
            SCOPED_TRACE((status + (busy ? u" busy"_s : u" idle"_s)).toStdString());
            Input input = purchases();
            // purchases() leaves the payment unset, which means no payment card; with a number the
            // status belongs to a payment that stands.
            input.payment = 9300;
            input.paymentStatus = status;
            input.busy = busy;
            // The expected rule, worked out apart from extras(): "approved" while idle gives true,
            // "approved" while busy false, "pending" false in both states.
            const bool settled = status != u"pending" && status != u"processing";
            const Extras shown = extras(input);
            ASSERT_EQ(shown.offers.size(), 2);
            for (const OfferCard& card : shown.offers)
                EXPECT_EQ(card.chooseEnabled, settled && !busy) << card.kind.toStdString();
            // These three controls follow busy alone. A pending payment blocks the offers but
            // leaves its own check open, so its status can still be brought up to date.
            EXPECT_EQ(shown.payment.checkEnabled, !busy);
            EXPECT_EQ(shown.refreshEnabled, !busy);
            EXPECT_EQ(shown.modelEnabled, !busy);
        }
    }
}

TEST(AIExtrasRoutesTest, OfferAndPaymentCardsStandOnlyForWhatTheStoreHolds) {
    // Both offer cards keep their places even without data, the subscription at 0 and the top-up
    // at 1. The shown flag tells whether a card stands, which is why indexing works here with no
    // offers at all.
    Input before;
    before.section = u"purchase"_s;
    Extras shown = extras(before);
    EXPECT_FALSE(shown.offers[0].shown || shown.offers[1].shown) << "nothing before the first load";
    EXPECT_FALSE(shown.payment.shown);

    Input topupFailed = purchases();
    topupFailed.offers.erase(u"topup"_s);
    shown = extras(topupFailed);
    EXPECT_TRUE(shown.offers[0].shown);
    EXPECT_FALSE(shown.offers[1].shown) << "a failed top-up shows the subscription alone";
    EXPECT_FALSE(shown.payment.shown) << "no payment card while there is none";

    shown = extras(purchases());
    EXPECT_EQ(shown.offers[0].kind, u"subscription"_s);
    EXPECT_EQ(shown.offers[0].title, u"Подписка на 30 дней"_s);
    EXPECT_EQ(shown.offers[0].amount, u"299 ₽"_s);
    // The action names the kind only. The price on the card is not part of it, so pressing the
    // button passes on no amount.
    EXPECT_EQ(shown.offers[0].choose, AIAction::of(AICall::PrepareOffer, u"subscription"_s));
    EXPECT_EQ(shown.offers[1].amount, u"99 ₽"_s);
    EXPECT_EQ(shown.offers[1].choose, AIAction::of(AICall::PrepareOffer, u"topup"_s));

    // Prices that are not whole numbers show 0, titles that are not texts show nothing.
    Input odd = purchases();
    // The text "299" is not parsed, and 99.5 is neither rounded nor cut to 99; the top-up has no
    // title key at all.
    odd.offers = {{u"subscription"_s, QJsonObject{{"amount", "299"}, {"title", 5}}},
                  {u"topup"_s, QJsonObject{{"amount", 99.5}}}};
    shown = extras(odd);
    EXPECT_EQ(shown.offers[0].amount, u"0 ₽"_s);
    EXPECT_EQ(shown.offers[0].title, u""_s);
    EXPECT_EQ(shown.offers[1].amount, u"0 ₽"_s);

    Input paid = purchases();
    paid.payment = 9300;
    // The card's title joins the number with this label as given. paymentStatus stays unset here,
    // so the label is not worked out from it.
    paid.statusLabel = u"Обрабатывается"_s;
    paid.paymentDetails = u"Оплата картой"_s;
    shown = extras(paid);
    EXPECT_TRUE(shown.payment.shown);
    EXPECT_EQ(shown.payment.title, u"Заявка №9300 · Обрабатывается"_s);
    EXPECT_EQ(shown.payment.details, u"Оплата картой"_s);
    EXPECT_EQ(shown.payment.checkTitle, u"Обновить статус"_s);
    EXPECT_EQ(shown.payment.check, AIAction::of(AICall::CheckPayment));
}

TEST(AIExtrasRoutesTest, MemoryCardsNameTheirOwnMemory) {
    Input input;
    input.section = u"memory"_s;
    // The ids 1 and 2 sit at rows 0 and 1, so a card that mixed up row and id would fail below.
    // The second text holds markup, which must come through letter for letter.
    input.memories = {{1, u"Меня зовут Аня"_s, true}, {2, u"<b>x</b>"_s, false}};
    Extras shown = extras(input);
    ASSERT_EQ(shown.memories.size(), 2);
    // The button names what pressing it will do, not the present state: a memory taken into
    // account offers "Не учитывать".
    EXPECT_EQ(shown.memories[0].toggleTitle, u"Не учитывать"_s);
    EXPECT_EQ(shown.memories[1].toggleTitle, u"Учитывать"_s);
    EXPECT_EQ(shown.memories[1].content, u"<b>x</b>"_s);
    EXPECT_EQ(shown.memories[1].index, 1);
    EXPECT_EQ(shown.memories[1].toggle, AIAction::of(AICall::ToggleMemory, qint64(2)));
    EXPECT_EQ(shown.memories[1].edit, AIAction::of(AICall::EditMemory, qint64(2)));
    EXPECT_EQ(shown.memories[1].askDelete, AIAction::of(AICall::AskDeleteMemory, qint64(2)));
    // Only the button text tells a memory left out from one taken into account.
    const MemoryCard& left = shown.memories[1];
    const MemoryCard& taken = shown.memories[0];
    EXPECT_EQ(left.editTitle, taken.editTitle);
    EXPECT_EQ(left.deleteTitle, taken.deleteTitle);
    // A card's enabled flag is about its buttons. It is true for the second card although that
    // memory's own enabled is false.
    EXPECT_TRUE(left.enabled && taken.enabled);

    input.busy = true;
    shown = extras(input);
    EXPECT_FALSE(shown.memories[0].enabled || shown.memories[1].enabled);
}

// Each builder turns an optional record into an optional dialog: no record, no question. The
// dialog pairs the request with an answer function that maps the pressed button's index to an
// action.
TEST(AIExtrasRoutesTest, Confirmations) {
    EXPECT_EQ(deletion(std::nullopt), std::nullopt);
    EXPECT_EQ(payment(std::nullopt), std::nullopt);

    const std::optional<Dialog> remove = deletion(NativeAIExtrasStore::Memory{2, u"Пишу на C++"_s, false});
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->request.message, u"Удалить запись памяти?"_s);
    EXPECT_EQ(remove->request.buttons, QStringList({u"Удалить"_s, u"Отмена"_s}));
    EXPECT_EQ(remove->request.roles,
              (QList<DialogRequest::Role>{DialogRequest::Role::Destructive, DialogRequest::Role::Cancel}));
    EXPECT_EQ(remove->answer({0, {}, {}}), AIAction::of(AICall::DeleteMemory));
    EXPECT_EQ(remove->answer({1, {}, {}}), AIAction::of(AICall::CancelDeleteMemory));
    // -1 matches no button and must end as a cancel; only index 0 may delete.
    EXPECT_EQ(remove->answer({-1, {}, {}}), AIAction::of(AICall::CancelDeleteMemory));

    // A random id proves that the pay action takes it from this very quote.
    const QUuid id = QUuid::createUuid();
    const std::optional<Dialog> pay =
        payment(NativeAIExtrasStore::Quote{id, u"topup"_s, u"qwen_35_flash"_s, 1490, u"R&D <b>x</b>"_s});
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->request.message, u"Подтвердите оплату"_s);
    EXPECT_EQ(pay->request.informativeText, u"R&D <b>x</b>"_s) << "the quote's title as sent";
    EXPECT_EQ(pay->request.buttons, QStringList({u"Оплатить 1490 ₽"_s, u"Отмена"_s}));
    EXPECT_EQ(pay->request.roles,
              (QList<DialogRequest::Role>{DialogRequest::Role::Accept, DialogRequest::Role::Cancel}));
    // The id travels as text without braces; the braced form of the same QUuid is a different
    // string and would not compare equal.
    EXPECT_EQ(pay->answer({0, {}, {}}), AIAction::of(AICall::PayOffer, id.toString(QUuid::WithoutBraces)));
    EXPECT_EQ(pay->answer({1, {}, {}}), AIAction::of(AICall::CancelPayment));
    EXPECT_EQ(pay->answer({-1, {}, {}}), AIAction::of(AICall::CancelPayment));
}
