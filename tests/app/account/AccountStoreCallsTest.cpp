// The store's requests: reply shapes to notes, the action guard, the account checks around every wait,
// and the JSON readers.
#include "AccountStoreFixture.h"
#include "Translation.h"

#include <QJsonArray>
#include <QLocale>
#include <QTimeZone>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A reply whose body goes out exactly as given, labelled as JSON. A broken or unexpected body is
// then judged by its content and not by its type. The assignment replaces whatever headers text()
// had set.
FakeResponse raw(const QByteArray& body, int status = 200) {
    FakeResponse r = FakeResponse::text(body, status);
    r.headers = {{"Content-Type", "application/json"}};
    return r;
}

} // namespace

TEST_F(AccountStoreTest, ReplyShapesBecomeNotes) {
    const QString price = u"Стоимость изменилась. Обновите расчёт."_s;
    const QString pending = u"Уже есть заявка на оплату. Проверьте её статус, прежде чем создавать новую."_s;
    const QString again = u"Войдите в аккаунт ещё раз."_s;
    const QJsonArray rows{QJsonObject{{"id", 7}, {"up", 1}}};
    struct Case {
        const char* what;
        FakeResponse reply;
        QString note;          // `before` when the request succeeded
        QList<qint64> traffic; // after the reply
    };
    // The rows fix an order of precedence. A known error code decides first, whatever the status
    // or "ok" says; then 401 asks for a new sign-in; other failures give the generic text. So 401
    // with quote_changed shows the price text, while 401 with just a message asks to sign in. As
    // for "ok", the boolean false fails and the text "false" does not.
    const Case cases[] = {
        {"an error code wins over 401", FakeResponse::json({{"error", "quote_changed"}}, 401), price, {}},
        {"pending payment over 401",
         FakeResponse::json({{"error", "pending_payment_exists"}}, 401),
         pending,
         {}},
        {"an error code on a 2xx",
         FakeResponse::json({{"ok", false}, {"error", "quote_changed"}}),
         price,
         {}},
        {"an error code on a 500",
         FakeResponse::json({{"error", "pending_payment_exists"}}, 500),
         pending,
         {}},
        {"an error code with ok true",
         FakeResponse::json({{"ok", true}, {"error", "quote_changed"}}, 403),
         price,
         {}},
        {"401 without a body", FakeResponse::text("", 401), again, {}},
        {"the server's message never shows",
         FakeResponse::json({{"message", "Сессия истекла"}}, 401),
         again,
         {}},
        {"403 with a message", FakeResponse::json({{"message", "Доступ запрещён"}}, 403), generic, {}},
        {"500 without a body", FakeResponse::text("", 500), generic, {}},
        {"an unknown error code", FakeResponse::json({{"error", "rate_limited"}}, 429), generic, {}},
        {"ok false", FakeResponse::json({{"ok", false}, {"message", "Нет"}}), generic, {}},
        {"a top-level array", raw("[{\"id\": 7}]"), generic, {}},
        {"not JSON", raw("<html>502</html>"), generic, {}},
        {"a redirect", FakeResponse::redirect("/login", 302), generic, {}},
        {"ok as the text false succeeds",
         FakeResponse::json({{"ok", "false"}, {"subscriptions", rows}}),
         before,
         {7}},
        {"an empty object succeeds", FakeResponse::json({}), before, {}},
    };
    accountStore->section.set(u"traffic"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Row 99 occurs in no reply, so it tells a list that was kept from one that was replaced.
        accountStore->traffic.set({Item{99, {}}});
        accountStore->note.set(before);
        cabinet.answer(FakeCabinet::trafficPath, c.reply);
        finish(accountStore->load());
        EXPECT_EQ(accountStore->note(), c.note);
        // After a failure row 99 must still be there, so the case's own list counts for the
        // successful rows alone. An empty object is a success: it replaces row 99 with nothing.
        EXPECT_EQ(ids(accountStore->traffic()), c.note == before ? c.traffic : QList<qint64>{99});
        // Checked after failures as well: a store left busy would drop the next round's load.
        EXPECT_FALSE(accountStore->busy());
    }
}

TEST_F(AccountStoreTest, ARefusedPathGivesTheGenericText) {
    accountStore->selectedSubscription.set(7);
    // The subscription is chosen, which leaves the 0 days as what stops the request.
    accountStore->days.set(0); // the portal's paths admit 1 to 9999 days only
    finish(accountStore->quote());
    EXPECT_EQ(accountStore->note(), generic);
    EXPECT_EQ(portal.server.requests().size(), 0);
}

TEST_F(AccountStoreTest, ASecondActionWhileOneRunsIsDropped) {
    accountStore->section.set(u"traffic"_s);
    accountStore->note.set(before);
    QCoro::Task<> first = startHeld(FakeCabinet::trafficPath, [&] { return accountStore->load(); });
    EXPECT_TRUE(accountStore->busy());

    // Gives the calls below something to work on, so that what stops them is the running load and
    // not an empty draft or a missing ticket.
    accountStore->selectedSubscription.set(7);
    accountStore->replyDraft.set(u"ответ"_s);
    accountStore->supportTicket.set(5);
    accountStore->supportBefore.set(3);
    accountStore->message.set(u"длинное описание"_s);
    const LoginSession session{u"fedcba9876543210"_s, {}};
    // Functions and not tasks, because a QCoro task starts running as soon as it is created. This
    // way each one starts inside the loop.
    const std::function<QCoro::Task<>()> others[] = {
        [&] { return accountStore->load(); },
        [&] { return accountStore->quote(); },
        [&] {
            return accountStore->pay(Purchase{QUuid::createUuid(), 0, 30, 299, u"30 дней"_s, false, 3, {}});
        },
        [&] {
            return accountStore->toggle(Item{7, {}});
        },
        [&] { return accountStore->openSupport(6); },
        [&] { return accountStore->olderSupport(); },
        [&] { return accountStore->replySupport(); },
        [&] { return accountStore->sendSupport(); },
        [&] { return accountStore->endSession(session); },
        [&] { return accountStore->readLoginEvent(session); },
    };
    for (const auto& operation : others)
        finish(operation());
    // Gives a request that was wrongly sent the chance to get out before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(portal.server.requests().size(), 1) << "only the first load went out";
    EXPECT_EQ(accountStore->note(), before);
    // openSupport(6) was among the dropped calls. Had it got past the guard, the ticket would now
    // be 6.
    EXPECT_EQ(accountStore->supportTicket(), 5) << "a dropped action changes nothing";
    EXPECT_EQ(accountStore->replyDraft(), u"ответ"_s);
    // The dropped calls must not release the guard that the first load still holds.
    EXPECT_TRUE(accountStore->busy());

    releaseAndFinish(FakeCabinet::trafficPath, std::move(first));
    EXPECT_FALSE(accountStore->busy());
    finish(accountStore->load());
    // One from the held load and one from this load; the dropped one in between adds nothing.
    EXPECT_EQ(sent(FakeCabinet::trafficPath), 2) << "the next load runs";
}

// Every byte restarts a call's idle time-out, so a reply sent a byte a second would keep the cabinet busy,
// every section disabled, for as long as the server likes. Below the call's rate floor it is no reply.
TEST_F(AccountStoreTest, AReplyTricklingInBelowTheRateFloorEndsAndFreesTheStore) {
    // A copy of the usual services with the floor's byte count unchanged and its time set to two
    // seconds, so the test ends soon.
    ModelServices impatient = services();
    impatient.replyFloor = {ReplyLimits::rateFloor.bytes, 2s};
    // The changed floor needs a model and a store of its own, and the new model has to be signed
    // in before its store may ask.
    VelmoraModel quick(impatient);
    quick.isAuthenticated.set(true);
    NativeAccountStore cabinetStore(quick);
    cabinetStore.section.set(u"traffic"_s);
    cabinetStore.note.set(before);
    FakeResponse trickle = FakeResponse::json({{"ok", true}});
    // One byte a second: even this short body takes longer to arrive than the two seconds allowed
    // above.
    trickle.chunkSize = 1;
    trickle.chunkDelay = 1s;
    cabinet.answer(FakeCabinet::trafficPath, trickle);
    finish(cabinetStore.load());
    EXPECT_EQ(cabinetStore.note(), generic);
    // The part that did arrive is not used: the call ends as a failure with the generic text, and
    // the store is free again.
    EXPECT_TRUE(cabinetStore.traffic().isEmpty());
    EXPECT_FALSE(cabinetStore.busy());

    // A slow reply is no blocked network: the next call goes out directly.
    EXPECT_FALSE(noTunnel.tunnel.preferred());
    cabinet.answer(FakeCabinet::trafficPath,
                   FakeResponse::json({{"subscriptions", QJsonArray{QJsonObject{{"id", 7}}}}}));
    // The note still holds the failure, so it is set back to show that the successful load leaves
    // it alone.
    cabinetStore.note.set(before);
    finish(cabinetStore.load());
    EXPECT_EQ(cabinetStore.note(), before);
    EXPECT_EQ(ids(cabinetStore.traffic()), QList<qint64>{7});
}

TEST_F(AccountStoreTest, PayPressedTwiceSendsOneOrder) {
    // Both calls pass the same order with the same id, as two clicks on one button would.
    const Purchase order{QUuid::createUuid(), 0, 30, 299, u"30 дней"_s, false, 3, {}};
    QCoro::Task<> first = startHeld(FakeCabinet::orderPath, [&] { return accountStore->pay(order); });
    // Comes back while the first request is still held: the second press is dropped and does not
    // wait its turn.
    finish(accountStore->pay(order));
    releaseAndFinish(FakeCabinet::orderPath, std::move(first));
    EXPECT_EQ(sent(FakeCabinet::orderPath), 1);
    // One order opens one address. A second press that got through would open another.
    EXPECT_EQ(seams.urls.opened.size(), 1);
}

// A reply that arrives after the account changed leaves the store as it was.
TEST_F(AccountStoreTest, AnAccountChangeWhileAReplyIsOnItsWayChangesNothing) {
    // Three ways for the account to change: a new generation while still signed in, the signed-in
    // flag falling, and a full sign-out. The first shows that checking the flag alone would not be
    // enough.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"another sign-in", [&] { model.raiseAuthGeneration(); }},
        {"the session refused", [&] { model.isAuthenticated.set(false); }},
        {"sign-out", [&] { model.logout(); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // The round before may have signed out, so the flag and the cookie are put back. The store
        // is made afresh after that, because it takes its generation when it is built.
        model.isAuthenticated.set(true);
        store(sessionCookie());
        freshStore();
        accountStore->note.set(before);
        // Payment 1 would give way to the overview's rows if the late reply were used.
        accountStore->payments.set({Item{1, {}}});
        QCoro::Task<> task = startHeld(FakeCabinet::overviewPath, [&] { return accountStore->load(); });
        // Happens while the portal holds the reply, so the request was sent for one account and
        // answered after the change.
        change();
        releaseAndFinish(FakeCabinet::overviewPath, std::move(task));
        EXPECT_TRUE(accountStore->subscriptions().isEmpty());
        EXPECT_EQ(ids(accountStore->payments()), QList<qint64>{1});
        EXPECT_EQ(accountStore->note(), before);
        // Although the reply is thrown away, the action still has to end and free the store.
        EXPECT_FALSE(accountStore->busy());
        // The load stops at the overview, so the second half of the section is not asked for.
        EXPECT_EQ(sent(FakeCabinet::plansPath), 0);
        // Waits until the model has finished what the change started, so that no late request
        // falls into the next round's log.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        portal.server.clearLog();
    }
}

TEST_F(AccountStoreTest, AChangeBetweenOverviewAndPlansKeepsTheOverview) {
    // A term the fake's plans do not have: 365 stays only if they are never read.
    accountStore->offers.set({Item{365, {}}});
    accountStore->note.set(before);
    // The moment the overview's rows are in, before the plans are asked for.
    accountStore->payments.setObserver([&](const QList<Item>&) { model.raiseAuthGeneration(); });
    // The observer fires in the middle of this call, as the store writes the payments. The change
    // thus falls in the gap between the two requests and not during a wait for a reply.
    finish(accountStore->load());
    // The overview was taken before the change, so its rows stay. The check before the next
    // request is what stops the plans.
    EXPECT_EQ(ids(accountStore->subscriptions()), QList<qint64>{7});
    EXPECT_EQ(ids(accountStore->payments()), QList<qint64>{501});
    EXPECT_EQ(ids(accountStore->offers()), QList<qint64>{365});
    EXPECT_EQ(sent(FakeCabinet::plansPath), 0);
    EXPECT_EQ(accountStore->note(), before);
    EXPECT_FALSE(accountStore->busy());
}

TEST_F(AccountStoreTest, AStoreDroppedWhileItsRequestRunsIsNeverCalledBack) {
    QCoro::Task<> load = startHeld(FakeCabinet::overviewPath, [&] { return accountStore->load(); });
    // The poll can run beside the load, so two requests are under way at once, each waiting for
    // its own reply.
    QCoro::Task<> poll = startHeld(FakeCabinet::eventsPath, [&] { return accountStore->checkLoginEvents(); });
    // Destroys the store while both calls are waiting. When they go on, they have to notice that
    // it is gone before touching any of its fields.
    accountStore.reset();
    releaseAndFinish(FakeCabinet::overviewPath, std::move(load));
    releaseAndFinish(FakeCabinet::eventsPath, std::move(poll));
    // The load would ask for the plans next; with no store left it must end instead.
    EXPECT_EQ(sent(FakeCabinet::plansPath), 0);
}

TEST_F(AccountStoreTest, ASectionAskedForByTheWindowIsTheFirstOne) {
    EXPECT_EQ(accountStore->section(), u"account"_s);
    model.nativeAccountSection.set(u"support"_s);
    // The wish is set before the store is made because a new store takes its first section from
    // the model.
    freshStore();
    EXPECT_EQ(accountStore->section(), u"support"_s);
    // The store remembers the generation it was built under, which is how it can later tell that
    // the account changed.
    EXPECT_EQ(accountStore->generation(), model.nativeAccountGeneration());
    EXPECT_TRUE(portal.server.requests().isEmpty()) << "a new store asks nothing";
}

TEST_F(AccountStoreTest, NoNoteOrLogLineHoldsTheSessionCookie) {
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture a local list. It outlives the test and is therefore emptied first, in case the test
    // is repeated.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& line) { lines.append(line); });
    const QString secret = QString::fromUtf8(sessionCookie().value());
    accountStore->section.set(u"traffic"_s);
    // The first two replies hand the cookie back inside the error code and the message, the places
    // from which a careless note or log line would copy it.
    for (const FakeResponse& reply : {FakeResponse::json({{"error", secret}, {"message", secret}}, 500),
                                      FakeResponse::json({{"ok", false}, {"message", "cookie " + secret}}),
                                      FakeResponse::text("", 401)}) {
        cabinet.answer(FakeCabinet::trafficPath, reply);
        finish(accountStore->load());
        EXPECT_FALSE(accountStore->note().contains(secret));
    }
    // The earlier handler returns before the lines are checked, so messages from here on go where
    // they usually do.
    qInstallMessageHandler(previous);
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST(AccountReadersTest, ReadersKeepTheirConversions) {
    // Parsed from text as a reply is, so the large numbers pass through Qt's own JSON parser.
    const QJsonObject object = QJsonDocument::fromJson(R"({
        "fraction": 12.9, "negative": -5.5, "yes": true, "no": false, "digits": "12",
        "max": 9223372036854775807, "min": -9223372036854775808, "exact": 9007199254740993,
        "above": 9223372036854775808, "far": 1e30, "below": -1e30, "null": null,
        "object": {"id": 1}, "text": "слово",
        "mixed": [{"id": 1}, 2], "list": [{"id": 3}, {"id": 4.7}, {"x": 1}], "notList": {"id": 1},
        "empty": []
    })")
                                   .object();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    // "exact" is 2^53 + 1, which a double cannot hold: a detour through one would give a last
    // digit of 2. "above" is one past the largest qint64 and is expected at the limit, not wrapped
    // to a negative number. Fractions are cut toward zero, so -5.5 becomes -5, and digits given as
    // text count as 0.
    const std::pair<const char*, qint64> numbers[] = {
        {"fraction", 12}, {"negative", -5}, {"yes", 1},     {"no", 0},
        {"digits", 0},    {"max", max},     {"min", min},   {"exact", 9'007'199'254'740'993},
        {"above", max},   {"far", max},     {"below", min}, {"null", 0},
        {"object", 0},    {"text", 0},      {"missing", 0},
    };
    for (const auto& [key, expected] : numbers)
        EXPECT_EQ(NativeAccountStore::n(object, QString::fromLatin1(key)), expected) << key;

    EXPECT_EQ(NativeAccountStore::t(object, u"text"_s), u"слово"_s);
    EXPECT_EQ(NativeAccountStore::t(object, u"digits"_s), u"12"_s);
    // Values that are not text are expected as an empty string, not spelled out as "12.9" or
    // "true".
    for (const char* key : {"fraction", "yes", "object", "null", "missing"})
        EXPECT_EQ(NativeAccountStore::t(object, QString::fromLatin1(key)), QString()) << key;

    using Item = NativeAccountStore::Item;
    // A row's id is cut to a whole number, 4.7 to 4, and is 0 when missing, while the object
    // beside it keeps its original 4.7.
    EXPECT_EQ(NativeAccountStore::rows(object, u"list"_s),
              (QList<Item>{
                  {3, QJsonObject{{"id", 3}}}, {4, QJsonObject{{"id", 4.7}}}, {0, QJsonObject{{"x", 1}}}}));
    // In "mixed" a single element that is not an object empties the list, including the good row
    // before it.
    for (const char* key : {"mixed", "notList", "empty", "text", "missing"})
        EXPECT_TRUE(NativeAccountStore::rows(object, QString::fromLatin1(key)).isEmpty()) << key;
}

TEST(AccountReadersTest, EndDatesAndMoney) {
    // A default-built QLocale is the current default. It is put back below so that other tests do
    // not inherit the Russian one.
    QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // A fixed zone, so the expected days do not depend on where the test runs.
    const QTimeZone utc = QTimeZone::utc();
    // Zero and negative times mean no end. The unit is told by size: 100,000,000,000 is read as
    // seconds and lands in 5138, while one more is read as milliseconds, about 100,000,000
    // seconds, and lands in 1973. The extra 999 milliseconds in the last row do not change the
    // day.
    const std::pair<qint64, QString> ends[] = {
        {0, u"Без ограничения срока"_s},
        {-1, u"Без ограничения срока"_s},
        {1, u"До 1 янв. 1970"_s},
        {100'000'000'000, u"До 16 нояб. 5138"_s}, // still seconds
        {100'000'000'001, u"До 3 мар. 1973"_s},   // milliseconds from here on
        {1'700'000'000, u"До 14 нояб. 2023"_s},
        {1'700'000'000'000, u"До 14 нояб. 2023"_s},
        {1'700'000'000'999, u"До 14 нояб. 2023"_s},
    };
    for (const auto& [time, text] : ends)
        EXPECT_EQ(NativeAccountStore::date(time, utc), text) << time;
    // The day is the zone's: 22:13 UTC is already the next day three hours east.
    EXPECT_EQ(NativeAccountStore::date(1'700'000'000, QTimeZone(3 * 3600)), u"До 15 нояб. 2023"_s);
    // The same moment given in milliseconds must move to the next day as well, so the zone applies
    // to both units.
    EXPECT_EQ(NativeAccountStore::date(1'700'000'000'000, QTimeZone(3 * 3600)), u"До 15 нояб. 2023"_s);
    QLocale::setDefault(saved);

    // Amounts are written without digit grouping, so 1234567 stays in one piece, and a minus sign
    // is kept.
    const std::pair<qint64, QString> amounts[] = {
        {0, u"0 ₽"_s}, {299, u"299 ₽"_s}, {1'234'567, u"1234567 ₽"_s}, {-5, u"-5 ₽"_s}};
    for (const auto& [amount, text] : amounts)
        EXPECT_EQ(NativeAccountStore::money(amount), text) << amount;
}

TEST(AccountTextsTest, ComposedTextsTranslateWhole) {
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    // The first two texts contain a number, as they do on screen. They must be translated as a
    // whole sentence with 7000 and 77 carried over. "До " keeps its space at the end in English
    // too, because the date is put straight after it.
    const std::pair<QString, QString> cases[] = {
        {u"Заявка №7000 создана. После оплаты обновите аккаунт."_s,
         u"Order No. 7000 has been created. Refresh the account after paying."_s},
        {u"Обращение №77 отправлено. Ответ придёт в Telegram или на указанную почту."_s,
         u"Request No. 77 has been sent. The answer will come in Telegram or to the e-mail address given."_s},
        {u"Запрос не выполнен. Проверьте статус перед повторной отправкой."_s,
         u"The request failed. Check the status before sending it again."_s},
        {u"Без рекламы"_s, u"No ads"_s},
        {u"Без ограничения срока"_s, u"No end date"_s},
        {u"До "_s, u"Until "_s},
    };
    for (const auto& [russian, expected] : cases)
        EXPECT_EQ(english.translate(russian), expected);
}
