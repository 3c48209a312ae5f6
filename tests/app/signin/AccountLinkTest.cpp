// Linking the bot's account to a signed-in e-mail account, on virtual time against the fake portal.
#include "PollingHarness.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString poll = FakePortal::accountLinkBase + u"/poll"_s;
const QString creating = u"Создаём запрос привязки…"_s;
// AB2C is the code in FakePortal's default start reply; rows that change the code build this text
// themselves.
const QString codeShown = u"Код проверки: AB2C. Сверьте его в Telegram и подтвердите привязку."_s;
// Besides a bad reply, this text also ends a link cancelled while a request is under way; a link
// cancelled in a pause ends with the next one.
const QString failed = u"Не удалось завершить привязку. Проверьте интернет и повторите."_s;
const QString cancelled = u"Привязка отменена."_s;
const QString expired = u"Время привязки истекло. Можно начать заново."_s;
const QString linked =
    u"Telegram привязан. Доступны оба способа входа. На других устройствах войдите заново."_s;
const QByteArray session = "mail-session";

// The body says "pending" whatever the status, so a test can pair it with a 503 and show that the
// link goes on polling.
FakeResponse pending(int status = 202) {
    return FakeResponse::json({{"ok", true}, {"status", "pending"}}, status);
}
// The body alone does not complete a link: it is the session cookie beside it that does, so
// PollEndings passes cookies the model must not accept.
FakeResponse confirmed(const QByteArray& setCookie = FakePortal::sessionSetCookie("linked-session")) {
    return FakeResponse::json({{"ok", true}}).settingCookies({setCookie});
}
// The other fields keep their good values, so a refused start can be put down to the one field
// changed.
FakeResponse startWith(const char* key, const QJsonValue& value) {
    return FakePortal::confirmationStart({{QString::fromUtf8(key), value}});
}

class AccountLinkTest : public ::testing::Test, public PollingHarness {
protected:
    // Signed in by e-mail without a sign-in run: the session lies in the jar and the flag is set
    // by hand.
    void SetUp() override {
        store(sessionCookie(session));
        model.isAuthenticated.set(true);
    }
    // Every link ends before the model goes: a cancelled pause wakes on a later turn, and a refresh
    // started by a link is answered.
    void TearDown() override {
        model.cancelAccountLink();
        settle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.accountBusy() && !model.isLoading(); }, 5000));
    }
    // Counts since the log was last cleared, so a test with several links clears it before each
    // one whose polls it counts from 0.
    qsizetype polls() { return portal.server.requests(poll).size(); }
    // Tells the harness whether the link still runs, so that waiting for a pause can also stop at
    // a link that has ended.
    bool flowRunning() override { return model.accountBusy(); }
    // Starts a link and waits until it pauses before its first poll, or has ended.
    void start() {
        model.linkAccountTelegram();
        waitForPause();
    }
    // Hides the base's method of the same name, hence the qualified call. The counter passed in
    // lets the harness see the poll reach the server.
    void nextPoll() {
        PollingHarness::nextPoll([&] { return polls(); });
    }
    // Lists only the cookies the model itself accepts as its session, so a foreign or expired one
    // in the jar does not show up here.
    QStringList storedSessions() {
        QStringList values;
        for (const QNetworkCookie& c : QCoro::waitFor(cookies.allCookies()))
            if (model.validCookie(c))
                values.append(QString::fromUtf8(c.value()));
        return values;
    }
};

} // namespace

TEST_F(AccountLinkTest, LinkEndToEnd) {
    // The three replies answer the three nextPoll calls below in turn. The middle one is a 503
    // whose body still says pending, and it must not end the link.
    portal.scriptAccountLink(FakePortal::confirmationStart(), {pending(), pending(503), confirmed()},
                             session);
    portal.answerOverview();
    model.linkAccountTelegram();
    // No event turn has run since the call, so the busy flag and the first text are set before
    // linkAccountTelegram returns.
    EXPECT_TRUE(model.accountBusy());
    EXPECT_EQ(model.accountInfo(), creating);
    waitForPause();
    EXPECT_EQ(model.accountInfo(), codeShown);
    ASSERT_EQ(seams.urls.opened.size(), 1);
    // The bot is opened with the request id from the start reply, 32 times "r", the same id that
    // the poll sends in its body.
    EXPECT_EQ(seams.urls.opened[0].query(), u"start=vvlogin_"_s + QString(32, u'r'));
    EXPECT_EQ(polls(), 0) << "the first poll waits 3 s";
    nextPoll();
    nextPoll();
    nextPoll();
    EXPECT_EQ(model.accountInfo(), linked);
    EXPECT_FALSE(model.accountBusy());
    EXPECT_EQ(model.nativeAccountGeneration(), 1);
    // The new session takes the place of "mail-session": one cookie is left, not two.
    EXPECT_EQ(storedSessions(), QStringList{u"linked-session"_s});
    EXPECT_EQ(QJsonDocument::fromJson(portal.server.requests(poll)[0].body).object(),
              (QJsonObject{{"request_id", QString(32, u'r')}, {"poll_secret", QString(40, u's')}}));
    // The overview is fetched after the link has ended, so it needs a wait of its own. Its header
    // must carry the new session and nothing of the old one.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !portal.server.requests(FakePortal::overviewPath).isEmpty(); }, 5000));
    EXPECT_EQ(portal.server.requests(FakePortal::overviewPath)[0].header("Cookie"),
              "velmoravpn_session=linked-session");
}

TEST_F(AccountLinkTest, NothingAtAllWhenSignedOutOrBusy) {
    portal.scriptAccountLink(FakePortal::confirmationStart(), {pending()}, session);
    // A text of the test's own: if either refused call wrote anything, even an empty text, it
    // would be gone.
    model.accountInfo.set(u"earlier"_s);
    model.isAuthenticated.set(false);
    model.linkAccountTelegram();
    EXPECT_FALSE(model.accountBusy());
    model.isAuthenticated.set(true);
    model.accountBusy.set(true);
    model.linkAccountTelegram();
    // Requests leave on later event turns, so a stray one gets 50 ms to reach the server before
    // the log is checked.
    QTest::qWait(50);
    EXPECT_EQ(model.accountInfo(), u"earlier"_s);
    EXPECT_TRUE(portal.server.requests().isEmpty());
    // Set by hand above, so no link will clear it; left on, TearDown would wait its full 5 s and
    // fail.
    model.accountBusy.set(false);
}

TEST_F(AccountLinkTest, StartReplies) {
    const QString polling; // the start is good: the code shows and the polls begin
    // The rows stand on both sides of each limit. A request id has exactly 32 characters: 31 and
    // 33 fail. A poll secret has 32 to 128: 31 and 129 fail. The code takes capitals and digits,
    // "ZO9K" included, but not 0, 1 or small letters. A good body with status 200 is refused too.
    // Of the bodies without a usable object, valid JSON under 409 names the status, while one that
    // is not JSON gives the general failure.
    const std::pair<FakeResponse, QString> replies[] = {
        {FakePortal::confirmationStart(), polling},
        {FakeResponse::json(QJsonDocument::fromJson(FakePortal::confirmationStart().body).object(), 200),
         u"Сервер не принял запрос (HTTP 200). Попробуйте позже."_s},
        {startWith("request_id", QString(31, u'r')), failed},
        {startWith("request_id", QString(33, u'r')), failed},
        {startWith("poll_secret", QString(31, u's')), failed},
        {startWith("poll_secret", QString(32, u's')), polling},
        {startWith("poll_secret", QString(128, u's')), polling},
        {startWith("poll_secret", QString(129, u's')), failed},
        {startWith("verification_code", "ZO9K"), polling},
        {startWith("verification_code", "AB20"), failed},
        {startWith("verification_code", "AB21"), failed},
        {startWith("verification_code", "ab2c"), failed},
        {FakePortal::accountRefusal(u"login_required"_s, 403),
         u"Войдите по почте. Если вы вошли через Telegram, сначала добавьте почту в кабинете."_s},
        {FakePortal::accountRefusal(u"account_already_linked"_s, 201), failed}, // 201, but no request
        {FakeResponse::text("\"busy\"", 409), u"Сервер не принял запрос (HTTP 409). Попробуйте позже."_s},
        {FakeResponse::text("[1]", 201), failed},
        {FakeResponse::text("<html>oops</html>", 500), failed}, // not JSON at all
        {FakeResponse::text("", 403), failed},
    };
    for (const auto& [reply, ending] : replies) {
        SCOPED_TRACE(reply.body.toStdString());
        portal.scriptAccountLink(reply, {pending()}, session);
        portal.server.clearLog();
        // Returns with the link either paused before its first poll or already ended, so both
        // branches can check at once.
        start();
        if (ending == polling) {
            // Read from the reply, because the rows carry different codes.
            const QString code =
                QJsonDocument::fromJson(reply.body).object().value("verification_code").toString();
            EXPECT_EQ(model.accountInfo(),
                      u"Код проверки: "_s + code + u". Сверьте его в Telegram и подтвердите привязку."_s);
            EXPECT_TRUE(model.accountBusy());
            // A good start leaves the link in its pause; it has to end here, or the next row's
            // link would find the model busy.
            model.cancelAccountLink();
            settle();
            EXPECT_EQ(model.accountInfo(), cancelled);
        } else {
            EXPECT_EQ(model.accountInfo(), ending);
        }
        EXPECT_FALSE(model.accountBusy());
        EXPECT_EQ(polls(), 0);
        EXPECT_EQ(model.nativeAccountGeneration(), 0);
    }
}

TEST_F(AccountLinkTest, AHundredPendingPollsExpire) {
    seams.urls.answer = false; // the bot did not open: the user may still confirm elsewhere
    // The first poll gets the 503, and the second reply serves the other 99.
    portal.scriptAccountLink(FakePortal::confirmationStart(), {pending(503), pending()}, session);
    start();
    for (int i = 0; i < 100; ++i)
        nextPoll();
    EXPECT_EQ(polls(), 100);
    EXPECT_EQ(model.accountInfo(), expired);
    EXPECT_FALSE(model.accountBusy());
    // Gives a link that wrongly went on the chance to send one more poll before the count is read
    // again.
    settle();
    EXPECT_EQ(polls(), 100) << "no 101st poll";
}

TEST_F(AccountLinkTest, PollEndings) {
    // An error code counts only inside an object: the array with "account_busy" gives the plain
    // HTTP text. The last four replies all say ok and still fail, as none brings a usable session:
    // one cookie is for another domain, one lacks the usual attributes, one has expired, and one
    // reply has no cookie at all.
    const std::pair<FakeResponse, QString> replies[] = {
        {FakePortal::accountRefusal(u"telegram_already_linked"_s, 409),
         u"Этот Telegram уже привязан к другой почте. Ничего не изменено."_s},
        {FakeResponse::text("<html>", 500), u"Сервер не принял запрос (HTTP 500). Попробуйте позже."_s},
        {FakeResponse::text("[\"account_busy\"]", 423),
         u"Сервер не принял запрос (HTTP 423). Попробуйте позже."_s},
        {confirmed(FakePortal::sessionSetCookie("foreign", "; Domain=other.example")), failed},
        {confirmed("velmoravpn_session=plain; Path=/"), failed},
        {confirmed(FakePortal::sessionSetCookie("old", "; Max-Age=-1")), failed},
        {FakeResponse::json({{"ok", true}}), failed},
    };
    for (const auto& [reply, text] : replies) {
        SCOPED_TRACE(reply.body.toStdString());
        portal.scriptAccountLink(FakePortal::confirmationStart(), {pending(), reply}, session);
        portal.server.clearLog();
        start();
        // The first poll is answered with pending and the second with the row's reply, so each
        // ending comes in a link that has already gone round once.
        nextPoll();
        nextPoll();
        EXPECT_EQ(model.accountInfo(), text);
        EXPECT_FALSE(model.accountBusy());
        EXPECT_EQ(model.nativeAccountGeneration(), 0);
        EXPECT_EQ(storedSessions(), QStringList{QString::fromUtf8(session)}) << "the old session stays";
    }
}

TEST_F(AccountLinkTest, Cancellation) {
    // During the pause: cancelled, no poll.
    portal.scriptAccountLink(FakePortal::confirmationStart(), {pending()}, session);
    start();
    model.cancelAccountLink();
    settle();
    EXPECT_EQ(model.accountInfo(), cancelled);
    EXPECT_FALSE(model.accountBusy());
    EXPECT_EQ(polls(), 0);

    // During a request: the broken transfer's failure text.
    FakeResponse slow = pending();
    // The server holds the answer back for 2 s, which leaves time to cancel while the request is
    // under way.
    slow.headerDelay = 2000ms;
    portal.scriptAccountLink(FakePortal::confirmationStart(), {slow}, session);
    start();
    // The clock is moved by hand to the first poll, since the cancel has to fall between its
    // arrival and its late answer.
    seams.scheduler.advance(3000ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() == 1; }, 5000));
    model.cancelAccountLink();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.accountBusy(); }, 5000));
    EXPECT_EQ(model.accountInfo(), failed);

    // A sign-out cancels it too; a new link can start after it has ended.
    portal.scriptAccountLink(FakePortal::confirmationStart(), {pending()}, session);
    // The poll of the part above is still in the log, and this part expects none.
    portal.server.clearLog();
    start();
    model.logout();
    settle();
    EXPECT_EQ(model.accountInfo(), cancelled);
    EXPECT_FALSE(model.accountBusy());
    EXPECT_EQ(polls(), 0);
}
