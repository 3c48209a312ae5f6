// Sign-in requests, session establishment, one-time codes and sign-out, against the fake portal.
#include "ActivationCode.h"
#include "CookieStore.h"
#include "DeviceIdentity.h"
#include "ModelHarness.h"
#include "SessionCookie.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The display form: the prefix and twenty characters in groups of five. It is both what the tests
// type and what normalization must produce.
const QString code = u"VVPN-AB1CD-2EF3G-H4IJ5-KLM6N"_s;
const QString formatText = u"Введите код из Telegram в формате VVPN-XXXXX-XXXXX-XXXXX-XXXXX."_s;
const QString usedText = u"Код просрочен или уже использован. Запросите новый в Telegram."_s;

// Status 0 stands for a request that got no reply. 200 appears here as well, when the portal
// agreed but sent no usable session cookie.
QString httpText(int status) {
    return u"Вход не выполнен (HTTP "_s + QString::number(status) +
           u"). Проверьте соединение и попробуйте ещё раз."_s;
}

VPNSubscription homeSubscription() {
    VPNSubscription subscription;
    subscription.id = 7;
    subscription.email = u"Дом"_s;
    subscription.active = true;
    return subscription;
}

class SignInTest : public ::testing::Test, public ModelHarness {
protected:
    QList<QNetworkCookie> stored() { return QCoro::waitFor(cookies.allCookies()); }
    // Filters by the model's own rule, so an expired or insecure cookie may be in the store
    // without being counted as a session.
    QList<QNetworkCookie> storedSessions() {
        QList<QNetworkCookie> sessions;
        for (const QNetworkCookie& cookie : stored())
            if (model.validCookie(cookie))
                sessions.append(cookie);
        return sessions;
    }

    // Types `typed` and redeems it, then waits until the redeem has ended.
    void redeem(const QString& typed) {
        model.activationCode.set(typed);
        model.redeemActivationCode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRedeeming(); }, 10'000));
        // Runs what the end of the redeem left queued in the event loop before the caller looks at
        // the state.
        QCoreApplication::processEvents();
    }

    // The outcome of loginEndpoint: the status, or the error it threw.
    std::variant<int, NetError> login(const QString& path, const QJsonObject& json = {{"a", "b"}}) {
        // The coroutine uses the lambda's references after suspending. That holds because waitFor
        // blocks until it has finished, while the lambda object still exists. Turning the
        // exception into a value lets one comparison cover both outcomes.
        return QCoro::waitFor([&]() -> QCoro::Task<std::variant<int, NetError>> {
            try {
                const HttpResult result = co_await model.loginEndpoint(path, json);
                co_return result.status;
            } catch (const NetFailure& failure) {
                co_return failure.error;
            }
        }());
    }
};

} // namespace

TEST_F(SignInTest, CodeSignInEndToEnd) {
    portal.acceptCode(code, "fresh");
    portal.answerOverview(FakePortal::overview({FakePortal::subscription(7, u"Дом"_s)}));
    bool transferCancelled = false;
    // Plays a transfer started under the previous account; the sign-in has to cancel it, which
    // runs this callback.
    model.addNativeTransfer(QUuid::createUuid(), TaskHandle([&] { transferCancelled = true; }));
    // The generation must be up before the store is asked to keep the new cookie.
    qint64 generationWhenStored = -1;
    // The start value -1 tells a signal that never came from a cookie stored while the generation
    // was still 0.
    QObject::connect(&cookies, &CookieStore::cookieSet,
                     [&](const QNetworkCookie&) { generationWhenStored = model.nativeAccountGeneration(); });

    // Lower case, blanks for hyphens and blanks around it: the portal must still receive the
    // display form.
    redeem(u"  vvpn ab1cd 2ef3g h4ij5 klm6n "_s);
    const FakeRequest sent = portal.server.requests(FakePortal::redeemPath).value(0);
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value("code").toString(), code) << "display form";
    EXPECT_EQ(body.value("request_id").toString().size(), 32);
    EXPECT_EQ(sent.header("X-HWID"), DeviceIdentity::hwid().toUtf8());
    EXPECT_EQ(model.activationError(), u""_s);
    EXPECT_EQ(model.activationCode(), u""_s);
    // Exactly one step up from 0: a sign-in raises the generation once.
    EXPECT_EQ(model.nativeAccountGeneration(), 1);
    EXPECT_EQ(generationWhenStored, 1);
    EXPECT_TRUE(transferCancelled);
    ASSERT_EQ(storedSessions().size(), 1);
    EXPECT_EQ(storedSessions()[0].value(), "fresh");

    // The redeem ends when the session is stored, but the model counts as signed in only later, so
    // this needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAuthenticated(); }, 5000));
    EXPECT_EQ(portal.server.requests(FakePortal::overviewPath).value(0).header("Cookie"),
              "velmoravpn_session=fresh");
    EXPECT_EQ(model.selectedSubscriptionID(), 7);
}

TEST(ActivationCode, Normalization) {
    // Letters and digits are kept and raised to upper case, separators are dropped, and a leading
    // VVPN is removed. Exactly twenty characters must then remain, and they are grouped again
    // behind the prefix. Letters outside the Latin alphabet pass, so refusing them is left to the
    // portal.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"VVPN-AB1CD-2EF3G-H4IJ5-KLM6N"_s, code},
        {u"vvpn ab1cd_2ef3g.h4ij5/klm6n"_s, code},
        {u"AB1CD2EF3GH4IJ5KLM6N"_s, code},                  // the prefix may be left out
        {u"VVPNAB1CD2EF3GH4IJ5K"_s, std::nullopt},          // twenty that begin with VVPN lose it: sixteen
        {u"VVPN-AB1CD-2EF3G-H4IJ5-KLM6"_s, std::nullopt},   // 19
        {u"VVPN-AB1CD-2EF3G-H4IJ5-KLM6NX"_s, std::nullopt}, // 21
        {u"VVPN-ÄB1CD-2EF3G-H4IJ5-KLM6N"_s, u"VVPN-ÄB1CD-2EF3G-H4IJ5-KLM6N"_s}, // letters by Unicode
        {u"VVPN-ab1cd-2ef3g-h4ij5-klm6н"_s, u"VVPN-AB1CD-2EF3G-H4IJ5-KLM6Н"_s},
        {u""_s, std::nullopt},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(normalizedActivationCode(typed), expected) << typed.toStdString();
}

TEST_F(SignInTest, CodeFailuresAndRequestIds) {
    // Malformed: the format text, nothing sent.
    redeem(u"VVPN-123"_s);
    // The format is judged before anything is sent, so this attempt adds no request id to the list
    // below either.
    EXPECT_EQ(model.activationError(), formatText);
    EXPECT_TRUE(portal.server.requests().isEmpty());

    // Used or unknown code: 401; the typed code stays; a retry within 100 s keeps its request id.
    portal.acceptCode(u"VVPN-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ"_s);
    // Reads the ids from the recorded bodies in the order in which the portal received them.
    auto requestIds = [&] {
        QStringList ids;
        for (const FakeRequest& r : portal.server.requests(FakePortal::redeemPath))
            ids.append(QJsonDocument::fromJson(r.body).object().value("request_id").toString());
        return ids;
    };
    redeem(code);
    EXPECT_EQ(model.activationError(), usedText);
    EXPECT_EQ(model.activationCode(), code);
    // Exactly 100 s after the first send, which still belongs to the period.
    clock.set(clock.now().addSecs(100));
    redeem(code);
    clock.set(clock.now().addMSecs(1));
    // Only 1 ms after the retry, yet the id changes: its age counts from the first send, and a
    // retry does not renew it.
    redeem(code); // 100.001 s after the first send
    redeem(u"VVPN-YYYYY-YYYYY-YYYYY-YYYYY"_s);
    // No time has passed since this code was last sent, but the other code has replaced it. Only
    // the latest code and its id are remembered.
    redeem(code);
    const QStringList ids = requestIds();
    ASSERT_EQ(ids.size(), 5);
    EXPECT_EQ(ids[1], ids[0]) << "within 100 s";
    EXPECT_NE(ids[2], ids[1]) << "more than 100 s after the first send";
    EXPECT_NE(ids[3], ids[2]) << "another code";
    EXPECT_NE(ids[4], ids[2]) << "another code in between";
    EXPECT_EQ(model.nativeAccountGeneration(), 0);
}

TEST_F(SignInTest, OnlyTheFirstSecureSessionCookieOfTheReplyCounts) {
    // The first secure session cookie has expired; a later valid one does not save the sign-in.
    const FakeResponse reply = FakeResponse::json({{"ok", true}})
                                   .settingCookies({FakePortal::sessionSetCookie("old", "; Max-Age=-1"),
                                                    FakePortal::sessionSetCookie("good")});
    // The cookies come from the prepared reply alone. The expired one is first, and the choice
    // stops there instead of moving on to "good".
    portal.acceptCode(code, {}, reply);
    redeem(code);
    // The HTTP status was fine, so the text names 200 although the sign-in failed.
    EXPECT_EQ(model.activationError(), httpText(200));
    EXPECT_EQ(model.nativeAccountGeneration(), 0) << "nothing stored, the generation stays";
    EXPECT_TRUE(storedSessions().isEmpty());
}

TEST_F(SignInTest, NoNetworkAndASecondPress) {
    ServiceOrigins origins;
    // Nothing listens on this port, so the connection fails without any HTTP status and the text
    // shows 0.
    origins.portal = QUrl(u"http://127.0.0.1:"_s + QString::number(unusedLoopbackPort()));
    ASSERT_TRUE(Service::configure(origins));
    redeem(code);
    EXPECT_EQ(model.activationError(), httpText(0));

    // A press while a redeem runs sends nothing more. (The failure above made the tunnel preferred for
    // the portal for 600 s; that has to pass first.)
    clock.set(clock.now().addSecs(601));
    origins.portal = QUrl(portal.server.origin());
    ASSERT_TRUE(Service::configure(origins));
    FakeResponse slow = FakeResponse::json({{"ok", false}}, 401);
    // Keeps the first redeem running while the second press arrives; the calls below follow each
    // other without the event loop running in between.
    slow.headerDelay = std::chrono::milliseconds(300);
    portal.server.route(FakePortal::redeemPath, slow);
    model.activationCode.set(code);
    model.redeemActivationCode();
    model.redeemActivationCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRedeeming(); }, 5000));
    // The attempt with the unused port never reached this server, so the single request belongs to
    // the first press.
    EXPECT_EQ(portal.server.requests(FakePortal::redeemPath).size(), 1);
}

TEST(SessionCandidates, EachFlowPicksByItsOwnRule) {
    FakePortal portal; // the portal host is 127.0.0.1
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The defaults give a cookie that passes every rule, and each row changes just the property it
    // is about.
    auto cookie = [&](const QByteArray& value, const QString& domain = u"127.0.0.1"_s, bool secure = true,
                      std::optional<qint64> expiresIn = std::nullopt,
                      const QByteArray& name = "velmoravpn_session") {
        QNetworkCookie c(name, value);
        c.setDomain(domain);
        c.setSecure(secure);
        // Without a date the cookie has no expiry at all, which the rule accepts.
        if (expiresIn)
            c.setExpirationDate(now.addSecs(*expiresIn));
        return c;
    };
    struct Case {
        const char* what;
        QList<QNetworkCookie> cookies;
        QByteArray firstValid, firstSecure, withValue, ofPortalHost; // "" = no candidate
        bool secureValid;                                            // the FirstSecure pick passes the rule
    };
    // FirstValid passes over cookies that break the rule, so in the first row it reaches "b". The
    // other picks stop at the first secure session cookie even if it has expired. A parent domain
    // is refused by FirstValid and by the pick for the portal's host; the remaining two do not
    // look at the domain. Only FirstSecureWithValue passes over an empty value.
    const Case cases[] = {
        {"two, the first expired",
         {cookie("a", u"127.0.0.1"_s, true, -10), cookie("b")},
         "b",
         "a",
         "a",
         "a",
         false},
        {"leading dot", {cookie("a", u".127.0.0.1"_s)}, "a", "a", "a", "a", true},
        {"parent domain", {cookie("a", u"0.0.1"_s)}, "", "a", "a", "", false},
        {"no Secure", {cookie("a", u"127.0.0.1"_s, false)}, "", "", "", "", false},
        {"expiry in the past", {cookie("a", u"127.0.0.1"_s, true, -1)}, "", "a", "a", "a", false},
        {"no expiry", {cookie("a")}, "a", "a", "a", "a", true},
        {"empty value first", {cookie(""), cookie("b")}, "", "", "b", "", true}, // the rule ignores values
        {"other name first",
         {cookie("x", u"127.0.0.1"_s, true, {}, "other"), cookie("b")},
         "b",
         "b",
         "b",
         "b",
         true},
    };
    auto value = [&](const QList<QNetworkCookie>& list, SessionPick pick) {
        // A picked cookie with an empty value and no pick at all both give "". For FirstSecure,
        // the check of secureValid at the end of the loop tells the two apart.
        const auto c = sessionCandidate(list, pick, now);
        return c ? c->value() : QByteArray();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(value(c.cookies, SessionPick::FirstValid), c.firstValid);
        EXPECT_EQ(value(c.cookies, SessionPick::FirstSecure), c.firstSecure);
        EXPECT_EQ(value(c.cookies, SessionPick::FirstSecureWithValue), c.withValue);
        EXPECT_EQ(value(c.cookies, SessionPick::FirstSecureOfPortalHost), c.ofPortalHost);
        const auto secure = sessionCandidate(c.cookies, SessionPick::FirstSecure, now);
        EXPECT_EQ(secure && isSessionCookie(*secure, now), c.secureValid);
    }
}

TEST_F(SignInTest, LoginEndpointHeadersAndAddresses) {
    FakeHttpServer foreign;
    // loginEndpoint takes the path without its leading slash, while the server's routes need it.
    const QString start = u"api/desktop/v2/login/start"_s;
    const QString account = u"api/account/verify/resend"_s;
    portal.server.route(u"/"_s + start, FakeResponse::json({{"ok", true}}, 201));
    portal.server.route(u"/"_s + account, FakeResponse::json({{"ok", true}}));

    // Signed out, an account path goes out without a cookie; a sign-in path never has one.
    EXPECT_EQ(login(account), (std::variant<int, NetError>(200)));
    store(sessionCookie("s"));
    // The leading dot gives this cookie another domain, so it is stored beside "s" instead of
    // replacing it. Only its expiry keeps it out of the header below.
    QNetworkCookie stale = sessionCookie("stale", u".127.0.0.1"_s);
    stale.setExpirationDate(clock.now().addDays(-1));
    store(stale);
    EXPECT_EQ(login(start), (std::variant<int, NetError>(201)));
    EXPECT_EQ(login(account), (std::variant<int, NetError>(200)));
    const QList<FakeRequest> accountCalls = portal.server.requests(u"/"_s + account);
    ASSERT_EQ(accountCalls.size(), 2);
    EXPECT_TRUE(accountCalls[0].header("Cookie").isEmpty());
    const FakeRequest& withSession = accountCalls[1];
    EXPECT_EQ(withSession.header("Cookie"), "velmoravpn_session=s") << "valid session cookies only";
    EXPECT_EQ(withSession.header("Origin"), portal.server.origin().toUtf8());
    EXPECT_EQ(withSession.header("X-Requested-With"), "VelmoraVPN-Portal");
    EXPECT_EQ(withSession.header("Content-Type"), "application/json");
    EXPECT_EQ(withSession.header("Accept"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(withSession.body).object(), (QJsonObject{{"a", "b"}}));
    const FakeRequest signIn = portal.server.requests(u"/"_s + start).value(0);
    // These headers go with account paths only; a sign-in path gets none of them, even while a
    // session is stored.
    for (const QByteArray name : {"Cookie", "Origin", "X-Requested-With"})
        EXPECT_TRUE(signIn.header(name).isEmpty()) << name.toStdString();

    // Status is the caller's business; another address is not.
    portal.server.route(u"/"_s + start, FakeResponse::json({{"ok", false}}, 401));
    EXPECT_EQ(login(start), (std::variant<int, NetError>(401)));
    portal.server.route(u"/"_s + start, FakeResponse::text("oops", 500));
    EXPECT_EQ(login(start), (std::variant<int, NetError>(500)));
    // The target is on the portal itself and would answer 200, yet the call fails: a reply must
    // come from the address that was asked.
    portal.server.route(u"/"_s + start, FakeResponse::redirect("/api/desktop/v2/login/other"));
    portal.server.route(u"/api/desktop/v2/login/other"_s, FakeResponse::json({{"ok", true}}));
    EXPECT_EQ(login(start), (std::variant<int, NetError>(NetError::BadServerResponse)));
    // 307 makes a client repeat the method and the body at the new address, so following it would
    // hand the JSON to the other server.
    portal.server.route(u"/"_s + account, FakeResponse::redirect(foreign.url(u"/steal"_s).toEncoded(), 307));
    EXPECT_EQ(login(account), (std::variant<int, NetError>(NetError::BadServerResponse)));
    // The foreign server got no request at all, so the redirect was refused before it was
    // followed, not judged by its reply.
    EXPECT_TRUE(foreign.requests().isEmpty()) << "the session and the body never leave the portal";
}

TEST_F(SignInTest, SignOutWhileTheVPNRunsKeepsTheSession) {
    store(sessionCookie("s"));
    model.isAuthenticated.set(true);
    model.subscriptions.set({homeSubscription()});
    model.loginPending.set(true);
    // Each pass sets just one of the two flags: a running VPN and a busy model must each be enough
    // to keep the session.
    for (const bool vpnOn : {true, false}) {
        model.vpnActive.set(vpnOn);
        model.isBusy.set(!vpnOn);
        const qint64 before = model.nativeAccountGeneration();
        model.logout();
        // Deleting cookies is asynchronous, so a wrong deletion would show only after the event
        // loop has run.
        QTest::qWait(50);
        // The generation goes up although the account stays, because a sign-in still under way has
        // to be cancelled.
        EXPECT_EQ(model.nativeAccountGeneration(), before + 1);
        EXPECT_EQ(model.loginStatus(), u"Вход отменён."_s);
        EXPECT_FALSE(model.loginPending());
        EXPECT_TRUE(model.isAuthenticated());
        EXPECT_EQ(model.subscriptions().size(), 1);
        EXPECT_EQ(storedSessions().size(), 1);
    }
}

TEST_F(SignInTest, SignOutDeletesOnlySessionCookiesAndResetsTheAccount) {
    store(sessionCookie("s"));
    // A different domain for each session cookie keeps them apart in the store; with the same
    // name, domain and path, one would replace another.
    QNetworkCookie insecure = sessionCookie("insecure", u"127.0.0.2"_s);
    insecure.setSecure(false);
    QNetworkCookie expired = sessionCookie("expired", u".127.0.0.1"_s);
    expired.setExpirationDate(clock.now().addDays(-1));
    QNetworkCookie preference("theme", "dark");
    preference.setDomain(u"127.0.0.1"_s);
    for (const QNetworkCookie& c : {insecure, expired, preference})
        store(c);
    // Everything starts away from its default, so each reset shows and "kept" means more than
    // never set.
    model.isAuthenticated.set(true);
    model.subscriptions.set({homeSubscription()});
    model.selectedSubscriptionID.set(7);
    model.selectedNodeID.set(u"vless://x"_s);
    model.selectedTab.set(4);
    model.activationError.set(u"e"_s);
    model.accountName.set(u"Anna"_s);
    model.activationCode.set(code);

    QSignalSpy generations(&model, &PortalAccount::authGenerationChanged);
    bool signedOutWhenRaised = false;
    // Reads the state inside the signal: observers must not meet the new generation together with
    // the old account's signed-in state.
    QObject::connect(&model, &PortalAccount::authGenerationChanged,
                     [&] { signedOutWhenRaised = !model.isAuthenticated(); });
    model.logout();
    EXPECT_TRUE(signedOutWhenRaised) << "observers of the generation already see the account signed out";
    // The tab goes from 4 back to 0 only after the asynchronous part of the sign-out, so it serves
    // as the sign that this part has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectedTab() == 0; }, 2000));
    // Leaves time for a second, unwanted rise of the generation to be recorded.
    QTest::qWait(20);
    EXPECT_EQ(generations.size(), 1);
    EXPECT_FALSE(model.isAuthenticated());
    EXPECT_TRUE(model.subscriptions().isEmpty());
    EXPECT_EQ(model.selectedSubscriptionID(), 0);
    EXPECT_EQ(model.selectedNodeID(), u""_s);
    EXPECT_EQ(model.activationError(), u""_s);
    EXPECT_EQ(model.accountName(), u"Anna"_s) << "kept";
    EXPECT_EQ(model.activationCode(), code) << "kept";
    QStringList left;
    for (const QNetworkCookie& c : stored())
        left.append(QString::fromUtf8(c.value()));
    // Sorted because the order in which the store lists its cookies is not part of the test.
    left.sort();
    EXPECT_EQ(left, (QStringList{u"dark"_s, u"expired"_s, u"insecure"_s}));

    // With no session left, a portal call sends nothing.
    portal.answerOverview();
    // The portal would answer this call, and it records no request: the 401 is made by the model
    // itself.
    EXPECT_EQ(QCoro::waitFor(model.portalCall(FakePortal::overviewPath, u"GET"_s, std::nullopt)).status, 401);
    EXPECT_TRUE(portal.server.requests().isEmpty());
}

TEST_F(SignInTest, ASignInThatLandsDuringSignOutKeepsItsSession) {
    store(sessionCookie("old"));
    model.isAuthenticated.set(true);
    model.selectedSubscriptionID.set(7);
    // Returns while its work on the store is still to come; that work runs once the event loop
    // does, in the wait below.
    model.logout();
    // Before the store lists its cookies for the sign-out, a code sign-in establishes its session.
    model.raiseAuthGeneration();
    // The sign-in's order: generation first, then the cookie. The sign-out can thus see that a
    // newer generation has begun and that this session is not its own to delete.
    store(sessionCookie("new", u".127.0.0.1"_s));
    model.isAuthenticated.set(true);
    QTest::qWait(50);
    QStringList sessions;
    for (const QNetworkCookie& c : storedSessions())
        sessions.append(QString::fromUtf8(c.value()));
    // Only the new session is required; whether the old one is still stored does not matter here.
    EXPECT_TRUE(sessions.contains(u"new"_s)) << sessions.join(u',').toStdString();
    EXPECT_TRUE(model.isAuthenticated());
    // The rest of the sign-out must skip its resets as well, or it would clear the selection of
    // the account that has just signed in.
    EXPECT_EQ(model.selectedSubscriptionID(), 7);
}
