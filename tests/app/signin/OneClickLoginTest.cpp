// The bot and phone sign-in, on virtual time against the fake portal.
#include "ConfirmationStart.h"
#include "PollingHarness.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString bot = u"/api/desktop/v2/login"_s;
// Both ways of signing in have /start and /poll under their base, so the helpers below take the
// base as a parameter and default to the bot.
const QString phoneBase = u"/api/phone/v1"_s;
// One text for several endings: a refused start, a bot link that could not be opened, an
// unexpected poll status and a transfer broken off by cancelling.
const QString failed = u"Не удалось войти через Telegram. Проверьте интернет и повторите попытку."_s;
const QString cancelled = u"Вход отменён."_s;

// 202 means that the user has not confirmed yet, and the flow goes on polling.
FakeResponse pending() {
    return FakeResponse::json({{"ok", true}, {"status", "pending"}}, 202);
}
// The poll reply that ends the flow. It brings the session as a cookie, and `value` lets a test
// recognise it.
FakeResponse confirmed(const QByteArray& value = "bot-session") {
    return FakeResponse::json({{"ok", true}}).settingCookies({FakePortal::sessionSetCookie(value)});
}

class OneClickLoginTest : public ::testing::Test, public PollingHarness {
protected:
    // Every flow ends before the model goes: a cancelled pause wakes on a later turn, and a refresh
    // started by a sign-in is answered.
    void TearDown() override {
        // The three steps depend on their order: the running flow is cancelled, its end is
        // awaited, and then any refresh a sign-in has started.
        if (model.loginPending())
            model.cancelOneClickLogin();
        settle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    }
    // The harness's hook into the model: a flow counts as running while loginPending is set, for
    // the bot and the phone alike.
    bool flowRunning() override { return model.loginPending(); }
    // Counted from the server's log, so clearLog starts it again from 0. Otherwise the polls of
    // earlier flows in the same test are included.
    qsizetype polls(const QString& base = bot) { return portal.server.requests(base + u"/poll"_s).size(); }
    void nextPoll(const QString& base = bot) {
        // Passed as a callable because the number changes while the harness waits.
        PollingHarness::nextPoll([&] { return polls(base); });
    }
    // Both codes have to be gone once a flow is over, whichever way it ended, so that no code of a
    // finished request stays on the screen.
    void expectIdle() {
        EXPECT_FALSE(model.loginPending());
        EXPECT_EQ(model.automaticLoginCode(), u""_s);
        EXPECT_EQ(model.pairCode(), u""_s);
    }
};

} // namespace

TEST_F(OneClickLoginTest, BotSignInEndToEnd) {
    // The script gives one reply for each poll: two of 202, then a 200 with the session. Hence the
    // three calls of nextPoll below.
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), {pending(), pending(), confirmed()});
    portal.answerOverview();
    model.startOneClickLogin(true);
    // Set before startOneClickLogin returns, while the start request has yet to be answered.
    EXPECT_EQ(model.loginStatus(), u"Создаём запрос входа…"_s);
    waitForPause();
    EXPECT_EQ(model.automaticLoginCode(), u"AB2C"_s);
    EXPECT_EQ(model.loginStatus(), u"В Telegram нажмите «Подтвердить вход». Сверьте код на двух экранах."_s);
    ASSERT_EQ(seams.urls.opened.size(), 1);
    // The bot link carries the request id behind a prefix that tells the flows apart: vvlogin_
    // here, phone_ for the phone.
    EXPECT_EQ(seams.urls.opened[0].query(), u"start=vvlogin_"_s + QString(32, u'r'));
    EXPECT_EQ(polls(), 0) << "the first poll waits 3 s";
    nextPoll();
    nextPoll();
    nextPoll();
    EXPECT_EQ(model.loginStatus(), u"Вход подтверждён. Загружаем подписки…"_s);
    expectIdle();
    EXPECT_EQ(model.nativeAccountGeneration(), 1);
    // The poll secret travels in the body of the poll, next to the request id. The link opened in
    // Telegram holds the id alone.
    const QJsonObject pollBody =
        QJsonDocument::fromJson(portal.server.requests(bot + u"/poll"_s)[0].body).object();
    EXPECT_EQ(pollBody, (QJsonObject{{"request_id", QString(32, u'r')}, {"poll_secret", QString(40, u's')}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAuthenticated(); }, 5000));
}

TEST_F(OneClickLoginTest, PhoneSignInEndToEnd) {
    portal.scriptConfirmation(phoneBase, FakePortal::confirmationStart(), {pending(), confirmed()});
    portal.answerOverview();
    DialogAnswer answer;
    // Here 0 is "Продолжить". The meaning of an index depends on the dialog: in the question about
    // replacing an account, 0 is "Отмена".
    answer.button = 0;
    answer.texts = {u"  +7 (912) 345-67.89 "_s};
    // Queued before the call, because startPhoneLogin asks for the number at once.
    seams.dialogs.answers.append(answer);
    model.startPhoneLogin();
    const DialogRequest asked = seams.dialogs.requests.value(0);
    EXPECT_EQ(asked.buttons, (QStringList{u"Продолжить"_s, u"Отмена"_s}));
    ASSERT_EQ(asked.fields.size(), 1);
    EXPECT_EQ(asked.fields[0].text, u"+7"_s);
    EXPECT_EQ(asked.fields[0].size, QSize(300, 26));
    waitForPause();
    const FakeRequest start = portal.server.requests(phoneBase + u"/start"_s).value(0);
    // The outer spaces are trimmed, but the number is not normalised: brackets, dash and dot are
    // sent as typed.
    EXPECT_EQ(QJsonDocument::fromJson(start.body).object(), (QJsonObject{{"phone", "+7 (912) 345-67.89"}}));
    EXPECT_EQ(seams.urls.opened.value(0).query(), u"start=phone_"_s + QString(32, u'r'));
    nextPoll(phoneBase);
    nextPoll(phoneBase);
    EXPECT_EQ(model.loginStatus(), u"Вход подтверждён. Загружаем подписки…"_s);
}

TEST_F(OneClickLoginTest, PhoneNumberShape) {
    // "+7912345" with seven digits passes and "+791234" with six does not. Spaces, dashes, dots
    // and brackets may stand between digits, and the plus may be missing, but letters spoil a
    // number that has digits enough.
    const std::pair<QString, bool> cases[] = {
        {u"+7 912 345-67-89"_s, true}, {u"(912) 345.67.89"_s, true},   {u"+7912345"_s, true},
        {u"+791234"_s, false},         {u"+7 912 ABC-67-89"_s, false}, {u"+7 912 345 67 89 ext"_s, false},
    };
    for (const auto& [typed, sent] : cases) {
        SCOPED_TRACE(typed.toStdString());
        // The 500 ends an accepted number right after its start request, without any polling. The
        // request count still tells a number that was sent from one refused locally.
        portal.scriptConfirmation(phoneBase, FakeResponse::json({}, 500), {pending()});
        portal.server.clearLog();
        DialogAnswer answer;
        answer.button = 0;
        answer.texts = {typed};
        seams.dialogs.answers.append(answer);
        model.startPhoneLogin();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.loginPending(); }, 5000));
        EXPECT_EQ(portal.server.requests().size(), sent ? 1 : 0);
        if (!sent) {
            EXPECT_EQ(model.loginStatus(), u"Введите номер с кодом страны, например +7 912 345-67-89."_s);
        }
    }
    DialogAnswer cancel;
    // Index 1 is "Отмена". The number typed is a good one, so the button alone keeps it from being
    // sent.
    cancel.button = 1;
    cancel.texts = {u"+7 912 345-67-89"_s};
    seams.dialogs.answers.append(cancel);
    portal.server.clearLog();
    model.startPhoneLogin();
    EXPECT_TRUE(portal.server.requests().isEmpty());
}

TEST(ConfirmationStartReply, Checks) {
    const QJsonObject good{
        {"request_id", QString(32, u'A')}, {"poll_secret", QString(32, u's')}, {"verification_code", "Z9K2"}};
    // Works on a copy of `good`, so each row differs from an acceptable reply in one key.
    // pair_code is missing from `good`, and there the helper adds it.
    auto with = [&](const char* key, QJsonValue value) {
        QJsonObject o = good;
        o.insert(QString::fromUtf8(key), value);
        return o;
    };
    struct Case {
        QJsonObject reply;
        bool accepted;
        QString pair;
    };
    // request_id must be exactly 32 characters, with _ allowed but not + or /. poll_secret may
    // have 32 to 100. The verification code takes neither small letters nor 0 and 1, and a number
    // is no substitute for text. pair_code is optional: a bad one leaves `pair` empty, but the
    // reply is still accepted.
    const Case cases[] = {
        {good, true, {}},
        {with("request_id", QString(31, u'A')), false, {}},
        {with("request_id", QString(33, u'A')), false, {}},
        {with("request_id", QString(31, u'A') + u'+'), false, {}},
        {with("request_id", QString(31, u'A') + u'/'), false, {}},
        {with("request_id", QString(31, u'A') + u'_'), true, {}},
        {with("poll_secret", QString(31, u's')), false, {}},
        {with("poll_secret", QString(100, u's')), true, {}},
        {with("poll_secret", QString(101, u's')), false, {}},
        {with("poll_secret", u"👍"_s.repeated(50)), true, {}}, // counted in characters, not code units
        {with("verification_code", "z9k2"), false, {}},
        {with("verification_code", "Z9K0"), false, {}},
        {with("verification_code", "Z9K1"), false, {}},
        {with("verification_code", 1234), false, {}},
        {with("pair_code", "ABCD-EF23"), true, u"ABCD-EF23"_s},
        {with("pair_code", "ABCD-EFGI"), true, {}}, // I: ignored, the sign-in goes on
        {with("pair_code", "ABCO-EF23"), true, {}},
        {with("pair_code", 5), true, {}},
    };
    for (const Case& c : cases) {
        const auto start = ConfirmationStart::fromJson(c.reply, 100);
        EXPECT_EQ(start.has_value(), c.accepted) << QJsonDocument(c.reply).toJson().toStdString();
        // A refused reply has no value to look into, so its expected pair is not compared.
        if (start) {
            EXPECT_EQ(start->pairCode, c.pair);
        }
    }
}

TEST_F(OneClickLoginTest, StartReplyRefusalsAndThePairCode) {
    // A start answered 200 instead of 201 fails.
    portal.scriptConfirmation(
        bot, FakeResponse::json(QJsonDocument::fromJson(FakePortal::confirmationStart().body).object()),
        {pending()});
    // The body is that of a good start, so the status alone makes it fail.
    model.startOneClickLogin(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.loginPending(); }, 5000));
    EXPECT_EQ(model.loginStatus(), failed);
    expectIdle();

    // A pair code shown instead of the bot link; a malformed one ignored and the link opened after all.
    portal.scriptConfirmation(bot, FakePortal::confirmationStart({{"pair_code", "ABCD-EF23"}}), {pending()});
    model.startOneClickLogin(false);
    waitForPause();
    EXPECT_EQ(model.pairCode(), u"ABCD-EF23"_s);
    // Holds for the whole test so far: the refused start above opened nothing either.
    EXPECT_TRUE(seams.urls.opened.isEmpty());
    model.cancelOneClickLogin();
    // Lets the cancelled flow come to its end before the next one gets its script.
    settle();
    portal.scriptConfirmation(bot, FakePortal::confirmationStart({{"pair_code", "ABCD-EFGI"}}), {pending()});
    model.startOneClickLogin(false);
    waitForPause();
    EXPECT_EQ(model.pairCode(), u""_s);
    EXPECT_EQ(seams.urls.opened.size(), 1);
    model.cancelOneClickLogin();

    // A link the desktop refuses to open fails the sign-in.
    settle();
    // The fake desktop now reports that the link was not opened.
    seams.urls.answer = false;
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), {pending()});
    model.startOneClickLogin(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.loginPending(); }, 5000));
    EXPECT_EQ(model.loginStatus(), failed);
    // Zero for the whole test, without clearing the log: the flows before were cancelled in their
    // first pause, and this one ends before it gets there.
    EXPECT_EQ(polls(), 0);
}

TEST_F(OneClickLoginTest, TimeOutAfterAHundredPollsAndOtherEndings) {
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), {pending()});
    model.startOneClickLogin(true);
    waitForPause();
    // The script holds a single 202, which has to serve all hundred polls.
    for (int i = 0; i < 100; ++i)
        nextPoll();
    EXPECT_EQ(polls(), 100);
    EXPECT_EQ(model.loginStatus(), u"Время ожидания истекло. Нажмите «Войти через Telegram» ещё раз."_s);
    expectIdle();
    // One more pause passes and the event loop gets a turn. A flow still alive would send its
    // 101st poll here.
    seams.scheduler.advance(3000ms);
    QTest::qWait(20);
    EXPECT_EQ(polls(), 100);

    // A 200 on the 100th poll still signs in; another status fails.
    QList<FakeResponse> script(99, pending());
    // Comes after 99 replies of 202, so it answers the last poll allowed. The time-out may
    // therefore be declared only after that reply has been read.
    script.append(confirmed());
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), script);
    // Drops the hundred polls of the first part from the count.
    portal.server.clearLog();
    portal.answerOverview();
    model.startOneClickLogin(true);
    waitForPause();
    for (int i = 0; i < 100; ++i)
        nextPoll();
    EXPECT_EQ(model.loginStatus(), u"Вход подтверждён. Загружаем подписки…"_s);

    // The first poll keeps the flow going, and the 410 on the second ends it without waiting for
    // the hundredth.
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), {pending(), FakeResponse::json({}, 410)});
    model.startOneClickLogin(true);
    waitForPause();
    nextPoll();
    nextPoll();
    EXPECT_EQ(model.loginStatus(), failed);
    expectIdle();
}

TEST_F(OneClickLoginTest, Cancellation) {
    // During the pause: cancelled at once, no further poll.
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), {pending()});
    model.startOneClickLogin(true);
    waitForPause();
    model.cancelOneClickLogin();
    EXPECT_EQ(model.loginStatus(), cancelled);
    expectIdle();
    // Far beyond the 3 s pause, so a flow that had survived the cancel would have polled by now.
    seams.scheduler.advance(10'000ms);
    QTest::qWait(50);
    EXPECT_EQ(polls(), 0);
    // Looked at again because the cancelled pause wakes up late and must not replace the text.
    EXPECT_EQ(model.loginStatus(), cancelled);

    // During a transfer: the broken transfer's failure text.
    FakeResponse slow = pending();
    // Leaves the poll unanswered for 2 s, so that the cancel falls in the middle of the transfer.
    slow.headerDelay = 2000ms;
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), {slow});
    model.startOneClickLogin(true);
    waitForPause();
    seams.scheduler.advance(3000ms);
    // The poll must have reached the server first; otherwise the cancel would hit the pause, which
    // ends with a different text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() == 1; }, 5000));
    model.cancelOneClickLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.loginStatus() == failed; }, 5000));

    // Cancel, then a new start: the old flow's late end leaves the new one alone.
    portal.server.clearLog();
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), {slow, pending()});
    model.startOneClickLogin(true);
    waitForPause();
    seams.scheduler.advance(3000ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() == 1; }, 5000));
    model.cancelOneClickLogin();
    // A code of its own shows which flow the model is displaying.
    portal.scriptConfirmation(bot, FakePortal::confirmationStart({{"verification_code", "NEW2"}}),
                              {pending()});
    // There is no settle before this start on purpose of the check: the old flow is still ending
    // while the new one begins.
    model.startOneClickLogin(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.automaticLoginCode() == u"NEW2"_s; }, 5000));
    QTest::qWait(300); // the old transfer's failure arrives meanwhile
    EXPECT_TRUE(model.loginPending());
    EXPECT_EQ(model.automaticLoginCode(), u"NEW2"_s);
    // The old flow has to notice that it is no longer the current one. Otherwise its failure would
    // overwrite the status and clear NEW2.
    EXPECT_NE(model.loginStatus(), failed);
    model.cancelOneClickLogin();
}

TEST_F(OneClickLoginTest, CancelledWhileTheCookieIsStoredKeepsItButDoesNotRefresh) {
    portal.scriptConfirmation(bot, FakePortal::confirmationStart(), {confirmed("kept")});
    portal.answerOverview();
    model.startOneClickLogin(true);
    waitForPause();
    // The generation goes up just before the store is asked: cancel right then.
    QObject::connect(&model, &PortalAccount::authGenerationChanged, &model,
                     [&] { model.cancelOneClickLogin(); });
    // Brings the poll whose 200 raises the generation. The connected lambda runs directly inside
    // that signal, so the cancel lands between the new generation and the storing of the cookie.
    seams.scheduler.advance(3000ms);
    // The cookie arrives in spite of the cancel: storing it is neither stopped nor undone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QCoro::waitFor(cookies.allCookies()).isEmpty(); }, 5000));
    // Time in which a refresh would reach the server if the cancelled flow still started one.
    QTest::qWait(100);
    EXPECT_EQ(model.loginStatus(), cancelled);
    // The cancel does not take the generation back, which matches the session that was kept.
    EXPECT_EQ(model.nativeAccountGeneration(), 1);
    EXPECT_TRUE(portal.server.requests(FakePortal::overviewPath).isEmpty()) << "no refresh";
}
