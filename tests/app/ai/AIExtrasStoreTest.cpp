// The AI memories and payments store over the real model and hub client: memory lengths and edits, the
// purchase section's reload, quotes, payments and their status.
#include "AIStoreFixture.h"
#include "FakeFileChooser.h"
#include "NativeAIExtrasStore.h"
#include "TextRules.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The note shared by add() and edit() when a text is refused for its length.
const QString lengthText = u"Введите от 1 до 1000 символов."_s;

} // namespace

// Adds one extras store to the AI store fixture. A test sets replies on ai and dialog answers on
// seams, runs a store call through finish(), then reads the store's values and the request log.
class AIExtrasStoreTest : public AIStoreTest {
protected:
    using Memory = NativeAIExtrasStore::Memory;
    using Quote = NativeAIExtrasStore::Quote;

    // Waits up to five seconds for the store to fall idle before the base fixture is taken down,
    // so no call is left running against it. A null store counts as idle.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !extras || !extras->busy(); }, 5000));
        AIStoreTest::TearDown();
    }
    // Replaces the store, which drops the note, draft and payment of the case before, while the
    // model, the replies and the request log stay. A reference from an earlier call is dangling
    // afterwards.
    NativeAIExtrasStore& fresh() {
        extras = std::make_unique<NativeAIExtrasStore>(model, AIServices{seams.urls, files, seams.dialogs});
        return *extras;
    }
    static QString key(const QString& path) { return path + u"?model_key=qwen_35_flash"_s; }
    // Gives "METHOD /path" in the order of arrival and leaves the query out, so tests can compare
    // the sequence of calls without repeating the model key.
    static QStringList paths(const QList<FakeRequest>& requests) {
        QStringList list;
        for (const FakeRequest& r : requests)
            list.append(QString::fromLatin1(r.method) + u' ' + r.path());
        return list;
    }
    // 299 is the price at which pay() goes through in these tests; another amount stands for a
    // quote that has gone stale. Every call makes a new id.
    Quote quote(qint64 amount = 299) const {
        return {QUuid::createUuid(), u"subscription"_s, u"qwen_35_flash"_s, amount, u"Подписка на 30 дней"_s};
    }

    // Must be declared before extras: members are built in this order and destroyed in reverse, so
    // the chooser exists whenever the store does.
    FakeFileChooser files;
    std::unique_ptr<NativeAIExtrasStore> extras =
        std::make_unique<NativeAIExtrasStore>(model, AIServices{seams.urls, files, seams.dialogs});
};

TEST_F(AIExtrasStoreTest, MemoriesAreReadLeniently) {
    finish(extras->load());
    EXPECT_EQ(extras->memories(),
              QList<Memory>({{1, u"Меня зовут Аня"_s, true}, {2, u"Пишу на C++"_s, false}}));
    EXPECT_EQ(portal.server.requests().front().url.query(), u"model_key=qwen_35_flash"_s);

    ai.answer(
        FakeAI::memoriesPath,
        QJsonObject{{"ok", true},
                    {"memories", QJsonArray{QJsonObject{{"id", "7"}, {"content", "текст"}, {"enabled", true}},
                                            QJsonObject{{"id", 8.9}}, QJsonObject{{"enabled", "yes"}}}}});
    finish(extras->load());
    // A wrong type costs the field, not the entry: the text id "7" reads as 0, 8.9 is cut to 8,
    // "yes" is not true, and missing content is empty.
    EXPECT_EQ(extras->memories(), QList<Memory>({{0, u"текст"_s, true}, {8, {}, false}, {0, {}, false}}));
    // An entry that is no object at all is treated more strictly: it empties the whole list, so
    // neither the valid id 1 nor the three memories of the previous load remain.
    ai.answer(FakeAI::memoriesPath,
              QJsonObject{{"ok", true}, {"memories", QJsonArray{QJsonObject{{"id", 1}}, 2}}});
    finish(extras->load());
    EXPECT_TRUE(extras->memories().isEmpty());
}

// A new memory is trimmed before it is counted and sent; an edit goes as typed and is counted so.
TEST_F(AIExtrasStoreTest, AddAndEditLengths) {
    const QString inner999 = QString(999, u'я');
    struct Case {
        const char* what;
        QString text;
        bool added;  // sent as trimmed by add()
        bool edited; // sent as typed by edit()
    };
    // The fourth case parts the two rules: 999 letters and two blanks are 1001 as typed, which
    // edit() refuses, but 999 once trimmed, which add() takes. In the last case each emoji is two
    // code points and four UTF-16 units, so 4000 units still count as 1000 characters.
    const Case cases[] = {
        {"blanks around text", u"  Люблю кофе \n"_s, true, true},
        {"only blanks", u" \n\t "_s, false, false},
        {"empty", u""_s, false, false},
        {"999 letters with a blank each side", u' ' + inner999 + u' ', true, false},
        {"1000 letters", QString(1000, u'я'), true, true},
        {"1001 letters", QString(1001, u'я'), false, false},
        {"1000 emoji of two code points", QString(u"👍🏽"_s).repeated(1000), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh().draft.set(c.text);
        // Emptied before each call, so the bodies and counts below belong to this case alone.
        portal.server.clearLog();
        finish(extras->add());
        const QList<QJsonObject> added = ai.bodies(FakeAI::memoriesPath);
        if (c.added) {
            ASSERT_EQ(added.size(), 2); // the post, then the reload's GET without a body
            EXPECT_EQ(added.front().value("content").toString(), TextRules::trimmed(c.text));
            // The draft is cleared only once the memory has been sent; after a refusal the typed
            // text stays for correction.
            EXPECT_EQ(extras->draft(), u""_s);
        } else {
            EXPECT_EQ(added.size(), 0);
            EXPECT_EQ(extras->note(), lengthText);
            EXPECT_EQ(extras->draft(), c.text);
        }

        // Button 0 is "Сохранить", and the list holds the text of the dialog's single field.
        seams.dialogs.answers = {DialogAnswer{0, {}, {c.text}}};
        fresh();
        portal.server.clearLog();
        finish(extras->edit({1, u"было"_s, true}));
        const QList<QJsonObject> edited = ai.bodies(FakeAI::memoryPath(1));
        if (c.edited) {
            // The body carries the content alone, so an edit does not touch whether the memory is
            // taken into account.
            EXPECT_EQ(edited, QList<QJsonObject>({{{"content", c.text}}}));
            EXPECT_EQ(sent(FakeAI::memoriesPath), 1) << "reloaded";
        } else {
            EXPECT_TRUE(edited.isEmpty());
            EXPECT_EQ(extras->note(), lengthText);
        }
    }
    // The last dialog asked. Its field starts from the memory's old text, not from the draft.
    const DialogRequest& asked = seams.dialogs.requests.back();
    EXPECT_EQ(asked.message, u"Изменить память"_s);
    EXPECT_EQ(asked.buttons, QStringList({u"Сохранить"_s, u"Отмена"_s}));
    ASSERT_EQ(asked.fields.size(), 1);
    EXPECT_EQ(asked.fields[0].text, u"было"_s);
    EXPECT_EQ(asked.fields[0].size, QSize(400, 90));
    EXPECT_TRUE(asked.fields[0].multiline);
}

TEST_F(AIExtrasStoreTest, EditCancelledOrWhileBusySendsNothing) {
    // 1 is the cancel button and -1 a dialog closed without one. Both answers carry a text, which
    // must still not be sent.
    for (const int button : {1, -1}) {
        seams.dialogs.answers = {DialogAnswer{button, {}, {u"новое"_s}}};
        finish(extras->edit({1, u"было"_s, true}));
    }
    EXPECT_EQ(seams.dialogs.requests.size(), 2);
    EXPECT_TRUE(portal.server.requests().isEmpty());
    EXPECT_EQ(extras->note(), u""_s);

    // The dialog shows while another operation runs; its answer is then dropped.
    QCoro::Task<> load = startHeld(FakeAI::memoriesPath, [&] { return extras->load(); });
    seams.dialogs.answers = {DialogAnswer{0, {}, {u"новое"_s}}};
    finish(extras->edit({1, u"было"_s, true}));
    EXPECT_EQ(seams.dialogs.requests.size(), 3);
    // The load has to finish before the count below, so that an edit merely put off until the
    // store was idle would be seen too.
    releaseAndFinish(FakeAI::memoriesPath, std::move(load));
    EXPECT_EQ(sent(FakeAI::memoryPath(1)), 0);
}

TEST_F(AIExtrasStoreTest, ToggleAndRemoveFollowTheRowGiven) {
    // The new value is the opposite of the row passed in. Nothing has been loaded here, so it
    // cannot come from the store's own list.
    finish(extras->toggle({2, u"Пишу на C++"_s, false}));
    finish(extras->toggle({1, u"Меня зовут Аня"_s, true}));
    EXPECT_EQ(ai.bodies(FakeAI::memoryPath(2)), QList<QJsonObject>({{{"enabled", true}}}));
    EXPECT_EQ(ai.bodies(FakeAI::memoryPath(1)), QList<QJsonObject>({{{"enabled", false}}}));
    // Set beforehand to show that remove() leaves it alone.
    extras->deleting.set(Memory{2, {}, false});
    finish(extras->remove({2, {}, false}));
    // Each toggle logs two requests, the change and the reload, so the first four are skipped.
    EXPECT_EQ(paths(portal.server.requests()).mid(4),
              QStringList({u"DELETE /api/miniapp/memories/2"_s, u"GET /api/miniapp/memories"_s}));
    EXPECT_EQ(extras->deleting(), std::optional<Memory>({2, {}, false})) << "the view's to clear";
    // One reload for each of the two toggles and one for the removal.
    EXPECT_EQ(sent(FakeAI::memoriesPath), 3);
}

// The subscription's price is required, the top-up's optional, and a payment's status comes last.
TEST_F(AIExtrasStoreTest, ThePurchaseReload) {
    // The section decides what load() asks for; with "purchase" the memories are not requested.
    extras->section.set(u"purchase"_s);
    extras->payment.set(9300);
    finish(extras->load());
    EXPECT_EQ(
        paths(portal.server.requests()),
        QStringList({u"GET /api/miniapp/ai/payment-info/subscription"_s,
                     u"GET /api/miniapp/ai/payment-info/topup"_s, u"GET /api/miniapp/ai/payments/9300"_s}));
    EXPECT_EQ(extras->offers().size(), 2u);
    EXPECT_EQ(extras->paymentStatus(), u"processing"_s);

    // The top-up offer from the first load must go when its price cannot be read, so only the
    // subscription is left.
    ai.answer(FakeAI::pricePath(u"topup"_s), FakeResponse::json({{"detail", "Недоступно"}}, 503));
    finish(extras->load());
    EXPECT_EQ(extras->offers().size(), 1u);
    EXPECT_TRUE(extras->offers().contains(u"subscription"_s));
    EXPECT_EQ(extras->note(), u""_s) << "a missing top-up says nothing";

    ai.answer(FakeAI::pricePath(u"topup"_s),
              FakeResponse::json({{"ok", true}, {"amount", 99}, {"title", "100"}}));
    // Brings both offers back; without this load the check that two offers stay would start from
    // one.
    finish(extras->load());
    ai.answer(FakeAI::pricePath(u"subscription"_s), FakeResponse::json({{"message", "Подписки нет"}}, 404));
    // The count at the end must see the last load only. The subscription is asked first, and its
    // failure ends the reload before the top-up is requested.
    portal.server.clearLog();
    finish(extras->load());
    EXPECT_EQ(extras->note(), u"Подписки нет"_s);
    EXPECT_EQ(extras->offers().size(), 2u) << "the offers stay";
    EXPECT_EQ(sent(FakeAI::pricePath(u"topup"_s)), 0);
}

TEST_F(AIExtrasStoreTest, PrepareRefusalsKeepTheSelectedQuote) {
    finish(extras->prepare(u"topup"_s));
    // Stops here if no quote was made, as the next line reads through the optional.
    ASSERT_TRUE(extras->selected());
    const Quote kept = *extras->selected();
    EXPECT_EQ(kept.kind, u"topup"_s);
    EXPECT_EQ(kept.amount, 99);
    EXPECT_EQ(kept.title, u"100 запросов"_s);
    // A quote needs a whole amount above zero and a text title. Each reply breaks one of these:
    // zero, negative, text, fraction, title missing, title a number.
    const QJsonObject replies[] = {
        {{"amount", 0}, {"title", "x"}},
        {{"amount", -5}, {"title", "x"}},
        {{"amount", "99"}, {"title", "x"}},
        {{"amount", 99.5}, {"title", "x"}},
        {{"amount", 99}},
        {{"amount", 99}, {"title", 5}},
    };
    for (const QJsonObject& reply : replies) {
        SCOPED_TRACE(QJsonDocument(reply).toJson().toStdString());
        ai.answer(FakeAI::pricePath(u"topup"_s), reply);
        // Cleared each time, otherwise the note of the previous reply would satisfy the check by
        // itself.
        extras->note.set({});
        finish(extras->prepare(u"topup"_s));
        EXPECT_EQ(extras->note(), u"Не удалось подтвердить стоимость."_s);
        EXPECT_EQ(extras->selected(), kept);
    }
}

// pay() asks the current price first and creates the payment only if it equals the quoted one. It
// then needs a numeric payment id to record the payment, and an acceptable link to open the page.
TEST_F(AIExtrasStoreTest, PayChecksThePriceTheIdAndTheLink) {
    const QString created = u"Заявка №9300 создана. После оплаты обновите статус."_s;
    struct Case {
        const char* what;
        qint64 quoted;
        std::optional<QJsonObject> creation; // none: the fake's
        QString note;
        // Kept apart from opened because a payment with an id exists even when its link is
        // missing, plain http or carries a user name: it is recorded with the usual note, and only
        // the page stays closed.
        bool paid;   // payment recorded
        bool opened; // page opened
    };
    const Case cases[] = {
        {"paid", 299, std::nullopt, created, true, true},
        {"the price changed", 249, std::nullopt, u"Стоимость изменилась. Обновите предложение."_s, false,
         false},
        {"no payment id", 299, QJsonObject{{"ok", true}, {"pay_url", "https://pay.example.com/ai/1"}},
         u"Статус заказа нужно уточнить. Обновите кабинет перед повторной оплатой."_s, false, false},
        {"a text payment id", 299, QJsonObject{{"payment_id", "9300"}},
         u"Статус заказа нужно уточнить. Обновите кабинет перед повторной оплатой."_s, false, false},
        {"an http link", 299,
         QJsonObject{{"payment_id", 9300}, {"pay_url", "http://pay.example.com/ai/9300"}}, created, true,
         false},
        {"a user name", 299,
         QJsonObject{{"payment_id", 9300}, {"pay_url", "https://shop@pay.example.com/ai/9300"}}, created,
         true, false},
        {"no link", 299, QJsonObject{{"payment_id", 9300}}, created, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store starts with payment 0 and no status, so a value left by an earlier paid case
        // cannot pass for this one's.
        fresh();
        extras->model.set(u"gpt_56_luna"_s); // the quote's own model is asked
        seams.urls.opened.clear();
        // Both branches set the reply, so no case depends on the one before it.
        if (c.creation)
            ai.answer(FakeAI::paymentPath(u"subscription"_s), *c.creation);
        else
            ai.answer(FakeAI::paymentPath(u"subscription"_s),
                      QJsonObject{{"ok", true},
                                  {"payment_id", 9300},
                                  {"pay_url", "https://pay.example.com/ai/9300"}});
        portal.server.clearLog();
        finish(extras->pay(quote(c.quoted)));
        EXPECT_EQ(extras->note(), c.note);
        // With 249 quoted against 299 the call stops after the price request, and no payment is
        // created.
        EXPECT_EQ(sent(FakeAI::paymentPath(u"subscription"_s)), c.quoted == 299 ? 1 : 0);
        // The first request is the price check, and it already names the quote's model although
        // another one is chosen in the store.
        EXPECT_EQ(portal.server.requests().front().url.query(), u"model_key=qwen_35_flash"_s);
        EXPECT_EQ(extras->payment(), c.paid ? 9300 : 0);
        EXPECT_EQ(extras->paymentStatus(), c.paid ? u"pending"_s : u""_s);
        EXPECT_EQ(extras->paymentDetails(), c.paid ? u"Оплата картой, чек придёт на почту"_s : u""_s);
        EXPECT_EQ(seams.urls.opened.size(), c.opened ? 1 : 0);
    }
}

TEST_F(AIExtrasStoreTest, StatusLabelsAndChecks) {
    // Keys compare exactly: "Approved" gets the same fallback label as an unknown or empty status.
    const std::pair<QString, QString> labels[] = {
        {u"pending"_s, u"Ожидает оплаты"_s}, {u"processing"_s, u"Обрабатывается"_s},
        {u"approved"_s, u"Оплачено"_s},      {u"rejected"_s, u"Отклонено"_s},
        {u"Approved"_s, u"Уточняется"_s},    {u""_s, u"Уточняется"_s},
        {u"refunded"_s, u"Уточняется"_s},
    };
    for (const auto& [status, label] : labels) {
        // The label is worked out from the current status, so setting the value is enough and no
        // request is needed.
        extras->paymentStatus.set(status);
        EXPECT_EQ(extras->statusLabel(), label) << status.toStdString();
    }
    // No payment is recorded yet, so there is nothing to ask about and the call ends without a
    // request.
    finish(extras->checkPayment());
    EXPECT_TRUE(portal.server.requests().isEmpty());
    extras->payment.set(9300);
    finish(extras->checkPayment());
    EXPECT_EQ(extras->paymentStatus(), u"processing"_s);
    // The payment is a text here instead of an object. The old "processing" is not kept: the
    // status becomes empty, which reads as "Уточняется".
    ai.answer(FakeAI::paymentPath(u"9300"_s), QJsonObject{{"ok", true}, {"payment", "paid"}});
    finish(extras->checkPayment());
    EXPECT_EQ(extras->paymentStatus(), u""_s);
}

TEST_F(AIExtrasStoreTest, ASignOutMidCallLeavesNoNote) {
    // A note set beforehand reveals both a new error text and a clearing of the old one.
    extras->note.set(before);
    QCoro::Task<> task = startHeld(FakeAI::memoriesPath, [&] { return extras->load(); });
    // The sign-out comes while the reply is held, so the released reply belongs to a session that
    // has ended and must not fill the memories. The store still has to become idle again.
    model.logout();
    releaseAndFinish(FakeAI::memoriesPath, std::move(task));
    EXPECT_EQ(extras->note(), before);
    EXPECT_TRUE(extras->memories().isEmpty());
    EXPECT_FALSE(extras->busy());
    finish(extras->add()); // refused by the client before sending: no note either
    EXPECT_EQ(extras->note(), before);
}
