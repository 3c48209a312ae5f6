// E-mail and password sign-in and registration, and the texts of the portal's refusals.
#include "ModelHarness.h"
#include "ModelKeys.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Expected for a missing @ and an empty password, and also for a press while the account is busy,
// which has no text of its own.
const QString enterBoth = u"Введите почту и пароль."_s;
// Applies to registration alone: the table of local checks signs in with 9 characters and expects
// the request to go out.
const QString tooShort = u"Пароль для нового аккаунта — не короче 10 символов."_s;
// Expected when the portal accepts the password but its cookies yield no session. The tests look
// for it in accountInfo, not in activationError.
const QString noSession = u"Сервер не выдал сессию приложения. Повторите вход или обратитесь в поддержку."_s;
const QString wrongPassword = u"Неверная почта или пароль."_s;

// The fallback for a refusal without a known code. The status is printed as it stands, so a
// request that got no reply reads "(HTTP 0)".
QString httpText(int status) {
    return u"Сервер не принял запрос (HTTP "_s + QString::number(status) + u"). Попробуйте позже."_s;
}

// The portal's acceptance of a sign-in. The order of `cookies` counts, as the cookie test shows,
// and an empty list gives an acceptance without a session.
FakeResponse signedIn(const QList<QByteArray>& cookies = {FakePortal::sessionSetCookie("mail-session")}) {
    return FakeResponse::json({{"ok", true}}).settingCookies(cookies);
}

class AccountSignInTest : public ::testing::Test, public ModelHarness {
protected:
    // A refresh started by a sign-in is answered before the model goes.
    void TearDown() override {
        // qWaitFor runs the event loop, so an outstanding reply can still be delivered here. The
        // model belongs to the harness base and is destroyed after TearDown has returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    }

    // Types `email`, presses the button with `password` and waits until the reply has been applied.
    void press(const QString& email, const QString& password, bool registering = false) {
        // The address goes in as typed, padding included, so that the trimming is left to the
        // model.
        model.accountEmail.set(email);
        model.accountSignIn(password, registering);
        // The wait relies on accountSignIn raising accountBusy before it returns; otherwise the
        // condition would hold at once. A failed ASSERT leaves this helper only, and the calling
        // test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.accountBusy(); }, 5000));
        QTest::qWait(20); // a cookie being stored
    }
    // Reads the first logged request for `path`, so a test that sends several has to clear the log
    // in between. If nothing was sent, the result is an empty object, which matches none of the
    // expected bodies.
    QJsonObject sentBody(const QString& path) {
        return QJsonDocument::fromJson(portal.server.requests(path).value(0).body).object();
    }
    std::optional<QString> storedEmail() { return defaults.stringValue(ModelKeys::accountEmail); }
};

} // namespace

TEST_F(AccountSignInTest, SignInEndToEnd) {
    portal.answerAccount(FakePortal::accountLoginPath, signedIn());
    portal.answerOverview();
    press(u"  me@example.com \n"_s, u"pass word"_s);
    EXPECT_EQ(model.activationError(), u""_s);
    EXPECT_EQ(model.accountInfo(), u""_s);
    // Goes from 0 to 1 with the accepted session. Replies that bring no usable session leave the
    // number alone.
    EXPECT_EQ(model.nativeAccountGeneration(), 1);
    EXPECT_EQ(sentBody(FakePortal::accountLoginPath),
              (QJsonObject{{"email", "me@example.com"}, {"password", "pass word"}}));
    EXPECT_EQ(storedEmail(), u"me@example.com"_s);
    // press waits for the login reply, not for the refresh that follows it, so authentication
    // needs a wait of its own. After it the overview request is in the log and its cookie can be
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAuthenticated(); }, 5000));
    EXPECT_EQ(portal.server.requests(FakePortal::overviewPath).value(0).header("Cookie"),
              "velmoravpn_session=mail-session");
}

// The reply is the same as for a sign-in, session cookie included. The empty cookie store and
// generation 0 therefore show that registering does not use the session: the address has to be
// confirmed from the mail first.
TEST_F(AccountSignInTest, RegistrationShowsTheMessageAndStaysSignedOut) {
    portal.answerAccount(FakePortal::accountRegisterPath, signedIn());
    press(u" new@example.com\t"_s, u"0123456789"_s, true);
    EXPECT_EQ(model.accountInfo(), u"Аккаунт создан. Мы отправили письмо на new@example.com — откройте "
                                   u"ссылку из письма (30 минут), затем войдите здесь."_s);
    EXPECT_EQ(model.nativeAccountGeneration(), 0);
    EXPECT_TRUE(QCoro::waitFor(cookies.allCookies()).isEmpty());
    EXPECT_TRUE(portal.server.requests(FakePortal::overviewPath).isEmpty());
    EXPECT_FALSE(model.isAuthenticated());
}

// All cases run on one model, so the loop puts back what the case before may have changed: the
// request log, the stored address, the info text and the busy flag.
TEST_F(AccountSignInTest, LocalChecksAndWhatIsSent) {
    struct Case {
        const char* what;
        QString email;
        QString password;
        bool registering;
        // Raised on the model before the call, as if another account request were running.
        bool busy;
        QString refusal; // empty: sent
    };
    // The emoji rows sit on both sides of the limit of 10. Eight digits and 👍 are 9 characters but
    // 10 UTF-16 units and are refused; nine digits and 👍 are 10 characters and go out. A check on
    // QString::size() would let the first one through.
    const Case cases[] = {
        {"no @", u"me.example.com"_s, u"secret"_s, false, false, enterBoth},
        {"empty password", u"me@example.com"_s, u""_s, false, false, enterBoth},
        {"busy", u"me@example.com"_s, u"secret"_s, false, true, enterBoth},
        {"registration, 9", u"me@example.com"_s, u"123456789"_s, true, false, tooShort},
        // 👍 is one character but two UTF-16 units.
        {"registration, 9 with an emoji", u"me@example.com"_s, u"12345678👍"_s, true, false, tooShort},
        {"registration, 10 with an emoji", u"me@example.com"_s, u"123456789👍"_s, true, false, {}},
        {"sign-in, 9", u"me@example.com"_s, u"123456789"_s, false, false, {}},
        {"spaces kept", u" me@example.com "_s, u"  a b  "_s, false, false, {}},
    };
    // Every request sent fails, and the address is stored all the same.
    portal.answerAccount(FakePortal::accountLoginPath,
                         FakePortal::accountRefusal(u"invalid_credentials"_s, 401));
    portal.answerAccount(FakePortal::accountRegisterPath, FakePortal::accountRefusal(u"email_taken"_s, 409));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.server.clearLog();
        // An address left by the previous case would make it look as if a refused press had stored
        // one.
        defaults.remove(ModelKeys::accountEmail);
        // A marker: a local refusal leaves this text standing, while a request that is sent clears
        // it.
        model.accountInfo.set(u"earlier"_s);
        model.accountBusy.set(c.busy);
        model.accountEmail.set(c.email);
        model.accountSignIn(c.password, c.registering);
        if (!c.refusal.isEmpty()) { // refused at once
            // Gives the event loop time in which a request sent by mistake would reach the server.
            // Without it the empty log would prove nothing.
            QTest::qWait(20);
            EXPECT_EQ(model.activationError(), c.refusal);
            EXPECT_EQ(model.accountInfo(), u"earlier"_s);
            EXPECT_TRUE(portal.server.requests().isEmpty());
            EXPECT_EQ(storedEmail(), std::nullopt);
            // The test raised this flag itself and no reply will lower it. Left up, it would get
            // the next case refused as busy.
            model.accountBusy.set(false);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.accountBusy(); }, 5000));
        const QString path = c.registering ? FakePortal::accountRegisterPath : FakePortal::accountLoginPath;
        EXPECT_EQ(sentBody(path), (QJsonObject{{"email", u"me@example.com"_s}, {"password", c.password}}));
        EXPECT_EQ(model.activationError(),
                  c.registering
                      ? u"Аккаунт с этой почтой уже есть. Войдите или восстановите пароль на сайте."_s
                      : wrongPassword);
        EXPECT_EQ(model.accountInfo(), u""_s);
        EXPECT_EQ(storedEmail(), u"me@example.com"_s);
    }
}

// Calls the mapping directly, without a server or a fixture, so the rows show how code and status
// alone decide the text.
TEST(AccountError, EveryCodeAndTheHttpText) {
    const QString delivery = u"Не удалось отправить письмо. Попробуйте позже или войдите через Telegram."_s;
    const std::pair<const char*, QString> codes[] = {
        {"invalid_reset", u"Код неверный, использован или истёк. Запросите новое письмо."_s},
        {"account_merge_review_required",
         u"В почтовом профиле уже есть данные. Для объединения с Telegram без потери подписок обратитесь в "
         u"поддержку. Ничего не изменено."_s},
        {"telegram_already_linked", u"Этот Telegram уже привязан к другой почте. Ничего не изменено."_s},
        {"account_already_linked", u"К аккаунту уже привязан другой Telegram."_s},
        {"login_required",
         u"Войдите по почте. Если вы вошли через Telegram, сначала добавьте почту в кабинете."_s},
        {"account_busy", u"Дождитесь завершения текущих запросов и повторите привязку."_s},
        {"invalid_credentials", wrongPassword},
        {"email_not_verified", u"Почта ещё не подтверждена. Откройте ссылку из письма VelmoraVPN."_s},
        {"too_many_attempts", u"Слишком много попыток. Подождите 15 минут."_s},
        {"email_taken", u"Аккаунт с этой почтой уже есть. Войдите или восстановите пароль на сайте."_s},
        {"invalid_email_or_password", u"Проверьте почту. Пароль — от 10 символов."_s},
        {"smtp_not_configured", delivery},
        {"email_delivery_failed", delivery},
        {"", httpText(400)},
        {"Invalid_Credentials", httpText(400)}, // compared exactly
        {"unknown_code", httpText(400)},
    };
    for (const auto& [code, text] : codes) {
        EXPECT_EQ(VelmoraModel::accountError(QString::fromUtf8(code), 400), text) << code;
        // A known code wins whatever the status.
        if (text != httpText(400)) {
            EXPECT_EQ(VelmoraModel::accountError(QString::fromUtf8(code), 500), text) << code;
        }
    }
    // A null code is treated like an empty one, and status 0 is no special case.
    EXPECT_EQ(VelmoraModel::accountError({}, 0), httpText(0));
}

// A code counts when it is text in the expected place of a JSON reply. A number under "error", a
// bare JSON string, HTML and an empty body all fall back to the status. Even {"ok": true} is a
// refusal when it comes with 201.
TEST_F(AccountSignInTest, RefusalsReadTheCodeOfTheReply) {
    const std::pair<FakeResponse, QString> replies[] = {
        {FakePortal::accountRefusal(u"too_many_attempts"_s, 429),
         u"Слишком много попыток. Подождите 15 минут."_s},
        {FakeResponse::text("", 429), httpText(429)},
        {FakePortal::accountRefusal(u"invalid_credentials"_s, 500), wrongPassword},
        {FakeResponse::json({{"error", 5}}, 403), httpText(403)},
        {FakeResponse::text("\"invalid_credentials\"", 403), httpText(403)},
        {FakeResponse::text("<html>bad gateway</html>", 502), httpText(502)},
        {FakeResponse::json({{"ok", true}}, 201), httpText(201)},
    };
    for (const auto& [reply, text] : replies) {
        portal.answerAccount(FakePortal::accountLoginPath, reply);
        press(u"me@example.com"_s, u"secret"_s);
        EXPECT_EQ(model.activationError(), text) << reply.body.toStdString();
        EXPECT_EQ(model.nativeAccountGeneration(), 0);
    }

    // No reply at all: status 0.
    ServiceOrigins origins;
    // Nothing listens on this port, so the connection fails and no HTTP status exists.
    origins.portal = QUrl(u"http://127.0.0.1:"_s + QString::number(unusedLoopbackPort()));
    // The origins are set through a static call, so the change reaches the model that has already
    // been built.
    ASSERT_TRUE(Service::configure(origins));
    press(u"me@example.com"_s, u"secret"_s);
    EXPECT_EQ(model.activationError(), httpText(0));
}

// A cookie becomes the candidate by its name, a non-empty value and Secure; domain and expiry do
// not take part in the choice. If the candidate then proves unusable, the sign-in ends without a
// session instead of trying the next cookie. So "foreign" ahead of "good" fails, while an empty
// value ahead of "good" is passed over.
TEST_F(AccountSignInTest, OnlyTheFirstSecureSessionCookieWithAValueIsTried) {
    const QByteArray valid = FakePortal::sessionSetCookie("good");
    struct Case {
        const char* what;
        QList<QByteArray> cookies;
        bool signsIn;
    };
    const Case cases[] = {
        {"another domain ahead of the valid one",
         {FakePortal::sessionSetCookie("foreign", "; Domain=other.example"), valid},
         false},
        {"expired ahead of the valid one",
         {FakePortal::sessionSetCookie("old", "; Max-Age=-1"), valid},
         false},
        {"empty value skipped", {FakePortal::sessionSetCookie(""), valid}, true},
        {"not secure skipped", {"velmoravpn_session=plain; Path=/", valid}, true},
        {"none", {}, false},
    };
    // Answers the refresh that each successful case starts.
    portal.answerOverview();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.answerAccount(FakePortal::accountLoginPath, signedIn(c.cookies));
        // The cases share the model, so the generation is compared with its value before the press
        // and not with a fixed number.
        const qint64 before = model.nativeAccountGeneration();
        // A noSession text left by the case before must not pass for the result of this one.
        model.accountInfo.set({});
        press(u"me@example.com"_s, u"secret"_s);
        EXPECT_EQ(model.nativeAccountGeneration(), before + (c.signsIn ? 1 : 0));
        EXPECT_EQ(model.accountInfo(), c.signsIn ? u""_s : noSession);
        // The refresh has to end here, or it would run on into the next case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    }
}

// 307 tells a client to repeat the same method and body at the new address, so following it would
// hand over the password. The other server would answer with a session cookie, which must not turn
// up in the store either.
TEST_F(AccountSignInTest, ARedirectOffThePortalNeverCarriesThePassword) {
    FakeHttpServer foreign;
    foreign.route(FakePortal::accountLoginPath, signedIn({"velmoravpn_session=stolen; Path=/; Secure"}));
    portal.redirectTo(FakePortal::accountLoginPath, foreign, 307);
    press(u"me@example.com"_s, u"secret"_s);
    EXPECT_TRUE(foreign.requests().isEmpty()) << "the password went to another server";
    // The redirect is not followed and counts as the reply itself, so its own status appears in
    // the text.
    EXPECT_EQ(model.activationError(), httpText(307));
    EXPECT_EQ(model.nativeAccountGeneration(), 0);
    EXPECT_TRUE(QCoro::waitFor(cookies.allCookies()).isEmpty());
}

// A sign-in refreshes the account, which reads the VPN's state on a worker; a test may end before that
// read starts, and its harness waits for it before the VPN control goes.
TEST(AccountSignInHarness, TheVPNReadOfARefreshEndsBeforeTheHarnessGoes) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    // With a single worker, tasks run one after another: the blocker started first keeps the VPN
    // read queued until it ends.
    pool.setMaxThreadCount(1);
    // Held by pointer so that it can be destroyed at a chosen moment, while the read is still
    // queued.
    auto harness = std::make_unique<ModelHarness>();
    // The read waits behind this until the harness has gone, or for a second while the harness waits.
    QSemaphore gone;
    // The timeout prevents a deadlock. A harness that waits for the read would otherwise wait for
    // a worker that is itself waiting for the harness to go. A harness that did not wait would be
    // gone before release(), and the read would then run without it.
    pool.start([&gone] { gone.tryAcquire(1, 1000); });
    harness->model.updateVPNStatus();
    harness.reset();
    gone.release();
    // The blocker holds `gone` by reference, so it has to be finished before the semaphore leaves
    // scope.
    pool.waitForDone();
    // The pool is shared by the whole process, so the limit must not stay at 1 for later tests.
    pool.setMaxThreadCount(threads);
}
