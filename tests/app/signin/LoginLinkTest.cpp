// One-time login links from the clipboard and deep links, against the fake portal.
#include "ModelHarness.h"
#include "VelmoraModel.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// 15 characters, within the 12 to 256 that the deep-link table accepts, with both _ and - among
// them.
const QString token = u"AbCdEfGh12_-xyz"_s;
// The answer to a 401 for the link. Other statuses get the text of httpText.
const QString used = u"Ссылка уже использована или просрочена. Получите новую в Telegram."_s;

// Also used with 200: a login that reaches its last page without a usable session has failed, and
// the text then quotes a success status.
QString httpText(int status) {
    return u"Сервер не подтвердил вход (HTTP "_s + QString::number(status) + u"). Получите новую ссылку."_s;
}

class LoginLinkTest : public ::testing::Test, public ModelHarness {
protected:
    // A successful sign-in starts a refresh, whose reply has to be applied while the model still
    // exists.
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    }

    // The user copies `text` in another program and comes back to the application.
    void copyAndReturn(const QString& text) {
        seams.pasteboard.copy(text);
        model.checkTelegramClipboard();
        // Returns at once when the copied text starts no sign-in. Otherwise it waits through the
        // whole chain of redirects.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSigningIn(); }, 10'000));
        // The end of the sign-in does not wait for the cookie store, so a cookie may still be on
        // its way into it.
        QTest::qWait(20);
    }
    // Built on the fake portal's own origin, because the same path on another host is not taken
    // for a login link.
    QString linkText(const QString& t = token) { return portal.server.origin() + u"/login/"_s + t; }
};

} // namespace

TEST_F(LoginLinkTest, CopiedLinkSignsInWithTheCookieOfAnEarlierHop) {
    portal.serveLoginLink(token, "link-session");
    portal.answerOverview();
    model.beginTelegramLogin();
    EXPECT_TRUE(model.waitingForTelegram());
    EXPECT_EQ(seams.urls.opened.value(0), QUrl(u"https://t.me/VelmoraVPNBot"_s));

    // The link stands in the middle of a sentence. The request checked below is looked up by the
    // exact token, so neither the words before it nor those after it may end up in the path.
    copyAndReturn(u"Ваша ссылка для входа: "_s + linkText() + u" — действует 5 минут"_s);
    EXPECT_EQ(model.nativeAccountGeneration(), 1);
    EXPECT_EQ(QCoro::waitFor(cookies.allCookies()).value(0).value(), "link-session");
    const FakeRequest first = portal.server.requests(u"/login/"_s + token).value(0);
    EXPECT_EQ(first.header("Accept"), "text/html");
    EXPECT_TRUE(first.header("Cookie").isEmpty());
    // Needs its own wait, since copyAndReturn waits for the sign-in and not for the refresh after
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAuthenticated(); }, 5000));
}

// One model goes through four failures in turn: a used link, a redirect to another server, a
// cookie without Secure and a text that is no login link. Waiting for Telegram has to survive
// them, so that the next copy is tried without pressing the button again.
TEST_F(LoginLinkTest, FailuresWaitForANewCopy) {
    portal.serveLoginLink(token, "link-session");
    // Set after serveLoginLink for the same path, so that the 401 takes the place of the
    // successful answer.
    portal.server.route(u"/login/"_s + token, FakeResponse::text("used", 401));
    model.beginTelegramLogin();
    copyAndReturn(linkText());
    EXPECT_EQ(model.loginStatus(), used);
    EXPECT_TRUE(model.waitingForTelegram());
    // The first try is already in the log, so the repeated check is measured against this number
    // and not against zero.
    const qsizetype sent = portal.server.requests().size();
    model.checkTelegramClipboard(); // the same clipboard: not tried again
    EXPECT_EQ(portal.server.requests().size(), sent);

    // A redirect off the portal ends with that redirect's own status.
    FakeHttpServer foreign;
    // Each failure has its own token and so its own route, and the earlier answers cannot
    // interfere.
    const QString away = u"AwayAwayAway1"_s;
    portal.server.route(u"/login/"_s + away, FakeResponse::redirect(foreign.url(u"/cabinet"_s).toEncoded()));
    copyAndReturn(linkText(away));
    EXPECT_EQ(model.loginStatus(), httpText(302));
    EXPECT_TRUE(foreign.requests().isEmpty());

    // The cabinet reached, but the session cookie lacks Secure.
    const QString plain = u"PlainPlainPlain"_s;
    portal.server.route(u"/login/"_s + plain,
                        FakeResponse::redirect("/cabinet").settingCookies({"velmoravpn_session=v; Path=/"}));
    portal.server.route(u"/cabinet"_s, FakeResponse::text("cabinet"));
    copyAndReturn(linkText(plain));
    // The last page answered 200, but without a usable cookie that is no sign-in, hence the 200 in
    // a failure text.
    EXPECT_EQ(model.loginStatus(), httpText(200));
    EXPECT_EQ(model.nativeAccountGeneration(), 0);

    // Not a login link.
    copyAndReturn(u"https://example.com/login/"_s + token);
    // The token and the path are well formed, and the host alone rules the link out. Just the
    // beginning of the text is compared.
    EXPECT_TRUE(model.loginStatus().startsWith(u"Скопирована не ссылка входа."_s));
    EXPECT_TRUE(model.waitingForTelegram());
}

TEST_F(LoginLinkTest, DeepLinks) {
    struct Case {
        QString url;
        bool accepted;
    };
    // Scheme and host match in any letter case, and the token is a single path segment: 12 and 256
    // characters are accepted, 11 and 257 are not. A query, a port, a user name or a further
    // segment spoils the link even when the token is good.
    const Case cases[] = {
        {u"velmoravpn://login/"_s + token, true},
        {u"VELMORAVPN://LOGIN/"_s + token, true},
        {u"velmoravpn://login/"_s + QString(12, u'a'), true},
        {u"velmoravpn://login/"_s + QString(256, u'a'), true},
        {u"velmoravpn://login/"_s + QString(11, u'a'), false},
        {u"velmoravpn://login/"_s + QString(257, u'a'), false},
        {u"velmoravpn://login/"_s + token + u"?x=1"_s, false},
        {u"velmoravpn://login:8443/"_s + token, false},
        {u"velmoravpn://user@login/"_s + token, false},
        {u"velmoravpn://login/"_s + token + u"/more"_s, false},
        {u"velmoravpn://other/"_s + token, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Moved away from 0 first, so that the check below shows the link itself switching the
        // tab. It does so for refused links too.
        model.selectedTab.set(4);
        model.acceptDeepLink(QUrl(c.url));
        EXPECT_EQ(model.selectedTab(), 0);
        if (!c.accepted) {
            EXPECT_EQ(model.loginStatus(),
                      u"Некорректная ссылка VelmoraHub. Получите новую ссылку из бота."_s);
            continue;
        }
        // The sign-in has begun before acceptDeepLink returns, so no wait is needed. How it ends
        // is not checked here.
        EXPECT_TRUE(model.isSigningIn());
        // It has to end before the next case, because a link that arrives during a sign-in is held
        // back and not started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSigningIn(); }, 10'000));
    }
}

TEST_F(LoginLinkTest, ADeepLinkDuringASignInIsNotSent) {
    FakeResponse slow = FakeResponse::text("used", 401);
    // Keeps the first link unanswered long enough for the second to arrive in the middle of it.
    slow.headerDelay = std::chrono::milliseconds(300);
    portal.server.route(u"/login/"_s + token, slow);
    model.acceptDeepLink(QUrl(u"velmoravpn://login/"_s + token));
    ASSERT_TRUE(model.isSigningIn());
    const QString second = u"SecondSecond2"_s;
    model.acceptDeepLink(QUrl(u"velmoravpn://login/"_s + second));
    EXPECT_EQ(model.loginStatus(), u"Telegram передал ссылку. Проверяю вход…"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSigningIn(); }, 10'000));
    // Checked after the first sign-in has ended: its end does not send off the waiting link
    // either.
    EXPECT_TRUE(portal.server.requests(u"/login/"_s + second).isEmpty());
    EXPECT_EQ(model.loginStatus(), used);

    // The link waiting in the model goes out only when asked for.
    model.loginWithOneTimeURL();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !portal.server.requests(u"/login/"_s + second).isEmpty(); }, 5000));
    // TearDown waits for loading alone, so the sign-in itself has to be seen to its end here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSigningIn(); }, 10'000));
}

// Signed out, a link signs in unasked; signed in, it first asks, and Return or Escape keeps the account.
TEST_F(LoginLinkTest, ADeepLinkReplacesTheSignedInAccountOnlyWhenTheUserAgrees) {
    portal.serveLoginLink(token, "first-session");
    portal.answerOverview();
    model.acceptDeepLink(QUrl(u"velmoravpn://login/"_s + token));
    // Both conditions are needed: the account is signed in and its refresh is over, so the links
    // below meet a settled account.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAuthenticated() && !model.isLoading(); }, 10'000));
    EXPECT_TRUE(seams.dialogs.requests.isEmpty());

    struct Case {
        const char* what;
        // An index into the dialog's buttons, where 0 is "Отмена"; -1 stands for a dialog closed
        // without a choice.
        int button;
        QByteArray session; // the session afterwards
    };
    // The order matters. The two refusals need first-session still in place, and agreeing replaces
    // it.
    const Case cases[] = {
        {"Return: the default button", 0, "first-session"},
        {"closed without a button", -1, "first-session"},
        {"the user agrees", 1, "second-session"},
    };
    const QString second = u"SecondSecond2"_s;
    portal.serveLoginLink(second, "second-session");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype asked = seams.dialogs.requests.size();
        const qint64 generation = model.nativeAccountGeneration();
        const QString status = model.loginStatus();
        // Assigned and not appended, so each case starts with exactly one answer.
        seams.dialogs.answers = {DialogAnswer{c.button, {}, {}}};
        model.acceptDeepLink(QUrl(u"velmoravpn://login/"_s + second));
        // The question is asked and answered inside acceptDeepLink, so it is recorded on return.
        // The ASSERT also keeps last() from being called on an empty list.
        ASSERT_EQ(seams.dialogs.requests.size(), asked + 1);
        const DialogRequest& request = seams.dialogs.requests.last();
        EXPECT_EQ(request.message, u"Войти по ссылке в другой аккаунт?"_s);
        EXPECT_EQ(request.informativeText, u"Текущий аккаунт будет закрыт."_s);
        EXPECT_EQ(request.buttons.value(0), u"Отмена"_s);
        EXPECT_EQ(request.roles,
                  (QList<DialogRequest::Role>{DialogRequest::Role::Cancel, DialogRequest::Role::Destructive}))
            << "Return keeps the account";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSigningIn(); }, 10'000));
        QTest::qWait(20);
        EXPECT_EQ(QCoro::waitFor(cookies.allCookies()).value(0).value(), c.session);
        const bool replaced = c.session == "second-session";
        EXPECT_EQ(model.nativeAccountGeneration(), generation + (replaced ? 1 : 0));
        // The question comes before the request: a declined link is not sent at all.
        EXPECT_EQ(portal.server.requests(u"/login/"_s + second).size(), replaced ? 1 : 0);
        if (!replaced) {
            EXPECT_EQ(model.loginStatus(), status);
        }
    }
}

// A link that starts the application comes while the stored session is still being checked: it waits for
// the check, and a session the portal confirms is then asked about like any signed-in account.
TEST_F(LoginLinkTest, ADeepLinkDuringTheAccountCheckWaitsForItsAnswer) {
    store(sessionCookie("first-session"));
    portal.answerOverview();
    // Keeps the reply back, so the check of the stored session stays unfinished until release is
    // called.
    portal.server.hold(FakePortal::overviewPath);
    model.refresh();
    // The request has to be at the server before the link arrives, or the link might come ahead of
    // the check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.server.held(FakePortal::overviewPath) == 1; }, 5000));

    const QString second = u"SecondSecond2"_s;
    portal.serveLoginLink(second, "second-session");
    // Has to be ready in advance: the dialog opens from the event loop after the release, not from
    // a call made here.
    seams.dialogs.answers = {DialogAnswer{0, {}, {}}};
    model.acceptDeepLink(QUrl(u"velmoravpn://login/"_s + second));
    // Time in which a question or a request that came too early would show up.
    QTest::qWait(50);
    EXPECT_TRUE(seams.dialogs.requests.isEmpty()) << "nothing is asked before the portal has answered";
    EXPECT_TRUE(portal.server.requests(u"/login/"_s + second).isEmpty());

    portal.server.release(FakePortal::overviewPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.dialogs.requests.size() == 1; }, 5000));
    EXPECT_EQ(seams.dialogs.requests[0].message, u"Войти по ссылке в другой аккаунт?"_s);
    QTest::qWait(50);
    EXPECT_TRUE(model.isAuthenticated());
    EXPECT_TRUE(portal.server.requests(u"/login/"_s + second).isEmpty()) << "the user kept the account";
    EXPECT_EQ(QCoro::waitFor(cookies.allCookies()).value(0).value(), "first-session");
}
