/*
 * Drives the model's promo-code flow against a fake portal. A check turns the typed code into
 * promoChoices and a promoStatus line, a redeem sends the option picked by promoSelection, and
 * polls then follow the accepted redemption to its end. The tests script the portal's replies
 * before the call that needs them. Replies arrive in real time through the event loop, while poll
 * pauses pass only when a test advances the virtual scheduler. The helpers take promoBusy as the
 * sign that a step is still running.
 */
#include "ModelHarness.h"
#include "VelmoraModel.h"

#include <QJsonArray>
#include <QTest>
#include <ctime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The status after an ordinary code for 30 days, which is shown as one month.
const QString validText = u"Код подходит: 1 мес. VelmoraVPN. Выберите, как его использовать."_s;

QList<QString> titles(const QList<PromoChoice>& choices) {
    QList<QString> result;
    for (const PromoChoice& choice : choices)
        result.append(choice.title);
    return result;
}

class PromoCodesTest : public ::testing::Test, public ModelHarness {
protected:
    PromoCodesTest() {
        store(sessionCookie());
        // Expiry dates are shown in the local time zone: here one east of Greenwich, without summer time.
        qputenv("TZ", "Asia/Yekaterinburg");
        // The C library keeps the zone it has read, so it must be told to read TZ again before the
        // model formats a date.
        tzset();
    }
    // TZ belongs to the whole process: left set, it would change the dates seen by tests that run
    // later in the same executable.
    ~PromoCodesTest() override {
        qunsetenv("TZ");
        tzset();
    }

    // Checks `typed` against a portal that answers `reply` to its trimmed form, and waits for the reply.
    void check(const QString& typed, const FakeResponse& reply) {
        // The answer is registered for the trimmed code only, so a code typed with blanks around
        // it gets this reply only if the model trims it before sending.
        portal.answerPromoCheck(typed.trimmed(), reply);
        model.promoCode.set(typed);
        model.promoCheck();
        // promoCheck has to raise the flag before it returns. Otherwise the wait below would end
        // at once and the caller would read the state from before the reply.
        ASSERT_TRUE(model.promoBusy());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.promoBusy(); }, 5000));
    }

    // Waiting one-shot actions; the account refresh leaves a repeating expiry check behind.
    qsizetype waiting() const { return seams.scheduler.pending() - seams.scheduler.repeatingCount(); }

    void redeem() {
        model.promoRedeem();
        ASSERT_TRUE(model.promoBusy());
        // A redeem can come to rest in two ways: a refusal lowers promoBusy, while an accepted one
        // stays busy with its first poll waiting. Virtual time stands still here, so that poll is
        // not sent until runPolls advances the scheduler.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.promoBusy() || waiting() > 0; }, 5000));
    }

    // Runs the polls in virtual time, each 1.5 s after the previous reply, until the redemption ends.
    void runPolls() {
        while (model.promoBusy()) {
            // The previous poll's reply travels in real time, so the next pause may not be
            // scheduled yet. If neither a pause nor the end comes within 5 s, the assertion leaves
            // the helper.
            ASSERT_TRUE(QTest::qWaitFor([&] { return waiting() > 0 || !model.promoBusy(); }, 5000));
            if (!model.promoBusy())
                break;
            // Exactly one pause may wait at a time; a second would mean two polling chains for the
            // same redemption.
            ASSERT_EQ(waiting(), 1);
            ASSERT_EQ(seams.scheduler.pendingDelays().first(), std::chrono::milliseconds(1500));
            seams.scheduler.advance(std::chrono::milliseconds(1500));
        }
    }

    // Counts by redemption id, so a test that uses a fresh id starts from zero.
    qsizetype polls(qint64 id) const { return portal.server.requests(FakePortal::redemptionPath(id)).size(); }
};

} // namespace

TEST(PromoDaysTest, MonthsUpToAYearOtherwiseDays) {
    // Multiples of 30 up to 360 become months: 360 / 30 = 12. 45 is no multiple, and 390 would be
    // 13 months, past the limit, so both stay in days. Zero counts as a multiple and gives 0
    // months.
    const std::pair<qint64, QString> cases[] = {
        {30, u"1 мес."_s}, {45, u"45 дн."_s}, {360, u"12 мес."_s}, {390, u"390 дн."_s}, {0, u"0 мес."_s},
    };
    for (const auto& [days, text] : cases)
        EXPECT_EQ(VelmoraModel::daysText(days), text) << days;
}

TEST_F(PromoCodesTest, CheckReplies) {
    const QString newOnly = u"Новая подписка на 1 мес."_s;
    struct Case {
        const char* name;
        FakeResponse reply;
        QList<QString> titles;
        QString status;
    };
    // 1700000000 is 22:13 UTC on 14 November 2023, already the 15th in the fixture's zone, five
    // hours ahead. A missing expiry is read as 0, hence 1 January 1970. Days count only as a whole
    // JSON number: 30.5, true and "30" are refused, and the server's own message, if there is one,
    // replaces the HTTP text. With 401 the days in the body are ignored.
    const Case cases[] = {
        {"30 days, no targets", FakeResponse::json({{"days", 30}}), {newOnly}, validText},
        {"a gift",
         FakeResponse::json({{"days", 30}, {"kind", "gift"}}),
         {newOnly},
         u"Это подарок! 1 мес. VelmoraVPN. Выберите, как его использовать."_s},
        {"targets in order, one without e-mail skipped, one without expiry dated 1970",
         FakeResponse::json(
             {{"days", 45},
              {"targets",
               QJsonArray{QJsonObject{{"email", "a@x.ru"}, {"expires_at", 1700000000}},
                          QJsonObject{{"expires_at", 1700000000}}, QJsonObject{{"email", "b@x.ru"}}}}}),
         {u"Новая подписка на 45 дн."_s, u"Продлить a@x.ru (до 15 нояб. 23)"_s,
          u"Продлить b@x.ru (до 1 янв. 70)"_s},
         u"Код подходит: 45 дн. VelmoraVPN. Выберите, как его использовать."_s},
        {"a target that is no object discards all",
         FakeResponse::json({{"days", 30}, {"targets", QJsonArray{QJsonObject{{"email", "a@x.ru"}}, 5}}}),
         {newOnly},
         validText},
        {"200 without days",
         FakeResponse::json({{"ok", true}}),
         {},
         u"Сервер не ответил (HTTP 200). Попробуйте ещё раз."_s},
        {"days with a fraction and the server's message",
         FakeResponse::json({{"days", 30.5}, {"message", "Код не найден"}}),
         {},
         u"Код не найден"_s},
        {"days as a Boolean",
         FakeResponse::json({{"days", true}}),
         {},
         u"Сервер не ответил (HTTP 200). Попробуйте ещё раз."_s},
        {"days as text",
         FakeResponse::json({{"days", "30"}}),
         {},
         u"Сервер не ответил (HTTP 200). Попробуйте ещё раз."_s},
        {"401", FakeResponse::json({{"days", 30}}, 401), {}, u"Сессия истекла. Войдите снова."_s},
        {"502 without a reply",
         FakeResponse::text("bad gateway", 502),
         {},
         u"Сервер не ответил (HTTP 502). Попробуйте ещё раз."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options of an earlier check, to be replaced or cleared.
        model.promoChoices.set({{u"new"_s, std::nullopt, u"earlier"_s}});
        // The blanks and the line break must be gone before the code is sent, since the portal
        // answers PROMO-1.
        check(u"  PROMO-1\n"_s, c.reply);
        EXPECT_EQ(titles(model.promoChoices()), c.titles);
        EXPECT_EQ(model.promoStatus(), c.status);
        model.promoCode.set({});
    }
}

TEST_F(PromoCodesTest, ShortCodesAndBusyChecksDoNothing) {
    portal.answerPromoCheck(u"ab"_s, FakeResponse::json({{"days", 30}}));
    model.promoStatus.set(u"earlier"_s);
    // Five characters as typed but two once trimmed: the length that counts is the trimmed one.
    model.promoCode.set(u" ab \n"_s);
    model.promoCheck();
    model.promoCode.set(u"abc"_s);
    // "abc" is long enough to be checked, so here the busy flag alone holds the second call back.
    model.promoBusy.set(true);
    model.promoCheck();
    EXPECT_EQ(model.promoStatus(), u"earlier");
    EXPECT_TRUE(model.promoBusy());
    // A request that must not come cannot be waited for, so the event loop gets 50 ms in which a
    // wrong one would reach the portal.
    QTest::qWait(50);
    EXPECT_TRUE(portal.server.requests().isEmpty());
}

TEST_F(PromoCodesTest, RedeemBodiesForANewSubscriptionAndAnExtension) {
    // The reply spells the code differently from the typed "promo-1". The redeem bodies below must
    // carry the reply's spelling, while the input field keeps the user's.
    check(u"promo-1"_s,
          FakeResponse::json({{"days", 30},
                              {"code", "PROMO-1"},
                              {"targets", QJsonArray{QJsonObject{{"email", "a@x.ru"}, {"expires_at", 0}}}}}));
    ASSERT_EQ(model.promoChoices().size(), 2);
    // A refused redeem keeps the code and its options, so the user can choose again.
    portal.answerPromoRedeem(FakeResponse::json({{"message", "Лимит активаций"}}, 409));
    redeem();
    EXPECT_EQ(model.promoStatus(), u"Лимит активаций");
    EXPECT_EQ(model.promoCode(), u"promo-1");
    model.promoSelection.set(1);
    redeem();

    const QList<FakeRequest> sent = portal.server.requests(FakePortal::promoRedeemPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object(),
              (QJsonObject{{"code", "PROMO-1"}, {"mode", "new"}, {"source", "macos"}}));
    EXPECT_EQ(
        QJsonDocument::fromJson(sent[1].body).object(),
        (QJsonObject{{"code", "PROMO-1"}, {"mode", "extend"}, {"source", "macos"}, {"target", "a@x.ru"}}));
}

TEST_F(PromoCodesTest, ThirtyPendingPollsEndWithTheTakingLongerText) {
    check(u"PROMO-1"_s, FakeResponse::json({{"days", 30}}));
    portal.answerPromoRedeem(FakeResponse::json({{"redemption_id", 42}}));
    // A failed request and a reply without a known status count as pending too.
    portal.scriptRedemption(42,
                            {FakeResponse::text("down", 500), FakeResponse::json({{"status", "queued"}})});
    // The clock follows the scheduler's virtual time, so the 30 pauses of 1.5 s add up to exactly
    // 45 s on it, however long the real replies take.
    const QDateTime start = clock.now();
    redeem();
    EXPECT_EQ(model.promoStatus(), u"Активируем…");
    // An accepted redeem empties the code and the options before the first poll, unlike a refused
    // one, which keeps both.
    EXPECT_TRUE(model.promoCode().isEmpty());
    EXPECT_TRUE(model.promoChoices().isEmpty());
    runPolls();
    EXPECT_EQ(polls(42), 30);
    EXPECT_EQ(start.msecsTo(clock.now()), 30 * 1500);
    EXPECT_FALSE(model.promoBusy());
    EXPECT_EQ(
        model.promoStatus(),
        u"Активация занимает больше времени, чем обычно. Бот пришлёт сообщение, когда всё будет готово.");
}

TEST_F(PromoCodesTest, PollingEndsWhenTheRedemptionIsDoneOrFailed) {
    struct Case {
        QString mode;
        FakeResponse end;
        QString status;
        qsizetype refreshes; // of the account overview, counted over the cases
    };
    // The refresh counts run on from row to row: each "done" adds one, and "failed" adds none, so
    // the last row stays at 2.
    const Case cases[] = {
        {u"new"_s, FakeResponse::json({{"status", "done"}, {"email", "new@x.ru"}}),
         u"Готово! Создана подписка new@x.ru."_s, 1},
        {u"extend"_s, FakeResponse::json({{"status", "done"}, {"email", "a@x.ru"}}),
         u"Готово! Продлена подписка a@x.ru."_s, 2},
        {u"new"_s, FakeResponse::json({{"status", "failed"}, {"email", "new@x.ru"}}),
         u"Не получилось активировать код, он остался действующим. Попробуйте позже."_s, 2},
    };
    portal.answerOverview();
    qint64 id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        // A new id for each row keeps the polls of earlier rows out of the count.
        ++id;
        check(u"PROMO-1"_s,
              FakeResponse::json({{"days", 30}, {"targets", QJsonArray{QJsonObject{{"email", "a@x.ru"}}}}}));
        model.promoSelection.set(c.mode == u"new" ? 0 : 1);
        portal.answerPromoRedeem(FakeResponse::json({{"redemption_id", id}}));
        // One pending reply and then the end, which makes two polls per row.
        portal.scriptRedemption(id, {FakeResponse::json({{"status", "pending"}}), c.end});
        redeem();
        runPolls();
        EXPECT_EQ(polls(id), 2);
        EXPECT_EQ(model.promoStatus(), c.status);
        EXPECT_TRUE(model.promoCode().isEmpty());
        // No pause may be left once the redemption has ended, or polling would go on behind the
        // final status.
        EXPECT_EQ(waiting(), 0);
        // The overview refresh is still running when the polls end; counting its requests earlier
        // could miss the last one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
        EXPECT_EQ(portal.server.requests(FakePortal::overviewPath).size(), c.refreshes);
    }
}

TEST_F(PromoCodesTest, AnEditAfterTheCheckMakesRedeemDoNothing) {
    check(u"PROMO-1"_s, FakeResponse::json({{"days", 30}}));
    ASSERT_EQ(model.promoChoices().size(), 1);
    // The portal would accept a redeem, so the silence below is the model's own decision: the
    // options belong to PROMO-1, not to the edited text.
    portal.answerPromoRedeem(FakeResponse::json({{"redemption_id", 1}}));
    model.promoCode.set(u"PROMO-12"_s);
    model.promoRedeem();
    EXPECT_FALSE(model.promoBusy());
    QTest::qWait(50);
    EXPECT_TRUE(portal.server.requests(FakePortal::promoRedeemPath).isEmpty());
}

TEST_F(PromoCodesTest, AReplyForACodeNoLongerTypedOffersNothing) {
    FakeResponse late = FakeResponse::json({{"days", 30}});
    // Holds the reply back long enough for the typed code to change while the check is running.
    late.headerDelay = std::chrono::milliseconds(200);
    portal.answerPromoCheck(u"PROMO-1"_s, late);
    portal.answerPromoRedeem(FakeResponse::json({{"redemption_id", 1}}));
    model.promoCode.set(u"PROMO-1"_s);
    model.promoCheck();
    // The edit has to fall between the request and its reply, so the test first waits until the
    // portal has received the check.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !portal.server.requests(FakePortal::promoCheckPath).isEmpty(); }));
    model.promoCode.set(u"PROMO-2"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.promoBusy(); }, 5000));

    EXPECT_TRUE(model.promoChoices().isEmpty());
    EXPECT_TRUE(model.promoStatus().isEmpty());
    // Without options there is nothing to redeem, neither for the old code nor for the new one.
    model.promoRedeem();
    EXPECT_FALSE(model.promoBusy());
    QTest::qWait(50);
    EXPECT_TRUE(portal.server.requests(FakePortal::promoRedeemPath).isEmpty()) << "PROMO-1 is not redeemed";
}
