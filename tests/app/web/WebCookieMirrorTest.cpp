// The application's cookie store and the web engine's, mirrored both ways and kept across a restart.
#include "WebCookieMirror.h"

#include "CookieStore.h"
#include "FakeClock.h"
#include "FakePortal.h"
#include "HttpTransport.h"
#include "HubWebView.h"
#include "MemoryUserDefaults.h"
#include "ModelHarness.h"
#include "SessionCookie.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"
#include "WebProfile.h"
#include "WebTestFolder.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One launch of the application's cookie side: its store, the engine's profile and the mirror.
struct Launch {
    // `webFolder`: the engine's own storage, which a launch may leave behind to start from the
    // application's store alone.
    // `awaited`: the mirror's start is waited for, where the application goes on at once.
    explicit Launch(const QTemporaryDir& dir, const QString& webFolder = u"web"_s, bool awaited = true)
        : cookies(dir.filePath(u"cookies.json"_s))
        , profile(WebProfile::create(dir.filePath(webFolder)))
        , mirror(cookies, *profile->cookieStore())
        , started(mirror.start()) {
        if (awaited)
            QCoro::waitFor(started);
    }
    ~Launch() {
        delete view;
        delete profile;
    }

    // Loads the address in a view of this profile and waits for the page.
    void load(const QUrl& url) {
        if (!view)
            view = new HubWebView(*profile);
        view->loadAddress(url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->currentUrl() == url && !view->isLoading(); }, 20000));
    }
    QStringList appDomains(const QByteArray& name) {
        QStringList domains;
        for (const QNetworkCookie& cookie : QCoro::waitFor(cookies.allCookies()))
            if (cookie.name() == name)
                domains.append(cookie.domain());
        domains.sort();
        return domains;
    }
    std::optional<QNetworkCookie> appCookie(const QByteArray& name) {
        for (const QNetworkCookie& cookie : QCoro::waitFor(cookies.allCookies()))
            if (cookie.name() == name)
                return cookie;
        return std::nullopt;
    }

    CookieStore cookies;
    QWebEngineProfile* profile;
    WebCookieMirror mirror;
    QCoro::Task<> started;
    HubWebView* view = nullptr;
};

QNetworkCookie nativeCookie(const QString& host, const QByteArray& name = "native_pref",
                            const QByteArray& value = "n1") {
    QNetworkCookie cookie(name, value);
    cookie.setDomain(host);
    cookie.setPath(u"/"_s);
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    return cookie;
}

// The values of the portal sessions in the application's store.
QList<QByteArray> sessionValues(CookieStore& cookies) {
    QList<QByteArray> values;
    for (const QNetworkCookie& cookie : QCoro::waitFor(cookies.allCookies()))
        if (cookie.name() == sessionCookieName.toUtf8())
            values.append(cookie.value());
    return values;
}

// The session value a request sent; empty for none.
QByteArray sentSession(const FakeRequest& request) {
    for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(request.header("Cookie")))
        if (cookie.name() == sessionCookieName.toUtf8())
            return cookie.value();
    return {};
}

} // namespace

TEST(WebCookieMirrorTest, BothWaysAndTheSessionSurvivesARestart) {
    FakePortal portal;
    WebTestFolder dir;
    FakeResponse login = FakeResponse::text("<p>signed in</p>");
    login.headers = {{"Content-Type", "text/html"},
                     {"Set-Cookie", "velmoravpn_session=s1; Path=/; Secure; HttpOnly; Max-Age=86400"}};
    portal.server.route(u"/login"_s, login);
    portal.server.route(u"/echo"_s, FakeResponse::text("<p>echo</p>"));
    const auto cookieHeaderOfLastEcho = [&] {
        return portal.server.requests(u"/echo"_s).last().header("Cookie");
    };
    const QString host = u"127.0.0.1"_s;
    {
        Launch first(dir);
        // Set natively: the page sees it.
        QCoro::waitFor(first.cookies.setCookie(nativeCookie(host)));
        first.load(portal.server.url(u"/echo"_s));
        EXPECT_TRUE(cookieHeaderOfLastEcho().contains("native_pref=n1"))
            << cookieHeaderOfLastEcho().toStdString();

        // Set by the page: native code sees it, once, with all its attributes.
        first.load(portal.server.url(u"/login"_s));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return first.appCookie("velmoravpn_session").has_value(); }, 10000));
        const QNetworkCookie session = *first.appCookie("velmoravpn_session");
        EXPECT_EQ(session.value(), "s1");
        EXPECT_TRUE(session.isSecure());
        EXPECT_TRUE(session.isHttpOnly());
        QTest::qWait(100);
        EXPECT_EQ(QCoro::waitFor(first.cookies.allCookies()).size(), 2) << "no echo, no duplicate";

        // Deleted natively: gone from the pages too.
        QCoro::waitFor(first.cookies.deleteCookie(nativeCookie(host)));
        QTest::qWait(100);
        first.load(portal.server.url(u"/echo"_s));
        EXPECT_FALSE(cookieHeaderOfLastEcho().contains("native_pref"))
            << cookieHeaderOfLastEcho().toStdString();
        EXPECT_TRUE(cookieHeaderOfLastEcho().contains("velmoravpn_session=s1"));
    }

    // The next launch: the model's first portal call carries the session, and so do the pages.
    Launch second(dir);
    portal.answerOverview();
    MemoryUserDefaults defaults;
    HttpTransport transport;
    FakeClock clock(QDateTime::currentDateTimeUtc());
    NoTunnel noTunnel(transport, clock);
    ModelSeams seams(clock, transport, defaults);
    VelmoraModel model(modelServices(defaults, second.cookies, transport, clock, noTunnel.tunnel, seams));
    const PortalResult result =
        QCoro::waitFor(model.portalCall(FakePortal::overviewPath, u"GET"_s, std::nullopt));
    EXPECT_EQ(result.status, 200);
    ASSERT_EQ(portal.server.requests(FakePortal::overviewPath).size(), 1);
    EXPECT_EQ(portal.server.requests(FakePortal::overviewPath)[0].header("Cookie"), "velmoravpn_session=s1");

    second.load(portal.server.url(u"/echo"_s));
    EXPECT_TRUE(cookieHeaderOfLastEcho().contains("velmoravpn_session=s1"));
}

// Host names on loopback (the engine resolves every name under "localhost" there): the portal's
// host-only session must never reach the chat host below it, while a cookie of the portal's domain does.
TEST(WebCookieMirrorTest, HostOnlyCookiesReachTheirHostAloneBothWays) {
    FakePortal portal; // the configured origin: plain HTTP on loopback
    WebTestFolder dir;
    const quint16 port = portal.server.port();
    const QUrl portalEcho(u"http://portal.localhost:%1/portal-echo"_s.arg(port));
    const QUrl chatEcho(u"http://chat.portal.localhost:%1/chat-echo"_s.arg(port));
    portal.server.route(u"/portal-echo"_s, FakeResponse::text("<p>portal</p>"));
    portal.server.route(u"/chat-echo"_s, FakeResponse::text("<p>chat</p>"));
    FakeResponse setByPage = FakeResponse::text("<p>set</p>");
    setByPage.headers = {{"Content-Type", "text/html"},
                         {"Set-Cookie", "page_pref=p1; Path=/; Max-Age=86400"},
                         {"Set-Cookie", "shared=host; Path=/; Max-Age=86400"}};
    portal.server.route(u"/set"_s, setByPage);
    const auto cookieHeader = [&](const QString& path) {
        return portal.server.requests(path).last().header("Cookie");
    };
    const auto expectCookies = [&](const QString& path, const QList<QByteArray>& sent,
                                   const QList<QByteArray>& notSent) {
        const QByteArray header = cookieHeader(path);
        for (const QByteArray& pair : sent)
            EXPECT_TRUE(header.contains(pair)) << path.toStdString() << ": " << header.toStdString();
        for (const QByteArray& name : notSent)
            EXPECT_FALSE(header.contains(name)) << path.toStdString() << ": " << header.toStdString();
    };
    {
        Launch first(dir);
        // Set natively: the host-only session and a cookie for the whole portal domain.
        QCoro::waitFor(
            first.cookies.setCookie(nativeCookie(u"portal.localhost"_s, "velmoravpn_session", "s1")));
        QCoro::waitFor(first.cookies.setCookie(nativeCookie(u".portal.localhost"_s, "shared", "domain")));
        first.load(portalEcho);
        expectCookies(u"/portal-echo"_s, {"velmoravpn_session=s1", "shared=domain"}, {});
        first.load(chatEcho);
        expectCookies(u"/chat-echo"_s, {"shared=domain"}, {"velmoravpn_session"});

        // Set by a portal page without a Domain attribute: host-only in the application's store too,
        // beside the domain cookie of the same name.
        first.load(QUrl(u"http://portal.localhost:%1/set"_s.arg(port)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.appDomains("shared").size() == 2; }, 10000))
            << first.appDomains("shared").join(u' ').toStdString();
        EXPECT_EQ(first.appDomains("shared"), (QStringList{u".portal.localhost"_s, u"portal.localhost"_s}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return first.appCookie("page_pref").has_value(); }, 10000));
        EXPECT_EQ(first.appDomains("page_pref"), QStringList{u"portal.localhost"_s});

        // Deleted natively: the host-only cookie goes, the domain cookie of its name stays on both sides.
        QCoro::waitFor(first.cookies.deleteCookie(nativeCookie(u"portal.localhost"_s, "shared")));
        QTest::qWait(300);
        EXPECT_EQ(first.appDomains("shared"), QStringList{u".portal.localhost"_s});
        first.load(portalEcho);
        expectCookies(u"/portal-echo"_s, {"shared=domain"}, {"shared=host"});
        QCoro::waitFor(first.cookies.setCookie(nativeCookie(u"portal.localhost"_s, "shared", "host")));
    }

    // The next launch, with the engine's own storage gone: the application's store alone seeds it.
    Launch second(dir, u"web-fresh"_s);
    second.load(chatEcho);
    expectCookies(u"/chat-echo"_s, {"shared=domain"}, {"velmoravpn_session", "page_pref", "shared=host"});
    second.load(portalEcho);
    expectCookies(u"/portal-echo"_s,
                  {"velmoravpn_session=s1", "page_pref=p1", "shared=domain", "shared=host"}, {});
}

// The engine starts with the first page shown: that page, made as the mirror starts, already carries the
// session the application's store holds.
TEST(WebCookieMirrorTest, APageMadeAsTheMirrorStartsCarriesTheSession) {
    FakePortal portal;
    WebTestFolder dir;
    portal.server.route(u"/echo"_s, FakeResponse::text("<p>echo</p>"));
    {
        CookieStore earlier(dir.filePath(u"cookies.json"_s));
        QCoro::waitFor(earlier.setCookie(nativeCookie(u"127.0.0.1"_s, "velmoravpn_session", "s1")));
    }
    Launch launch(dir, u"web"_s, false);
    launch.load(portal.server.url(u"/echo"_s));
    const QByteArray header = portal.server.requests(u"/echo"_s).first().header("Cookie");
    EXPECT_TRUE(header.contains("velmoravpn_session=s1")) << header.toStdString();
}

// What the application did with its session while the engine was not running holds for the pages from
// the engine's first request on, and the start never drops the application's session on the way. A
// portal page that renews whatever session it receives, as the portal does, must not bring an old one
// back into the application.
TEST(WebCookieMirrorTest, TheEnginesKeptSessionFollowsTheApplicationAcrossARestart) {
    enum class Between { Nothing, SignOut, SignInAnew };
    struct Case {
        const char* name;
        Between between;
        QByteArray session; // what the pages send and the application holds afterwards; empty for none
    };
    const Case cases[] = {
        {"signed out", Between::SignOut, {}},
        {"still signed in", Between::Nothing, "s1"},
        {"signed in as another account", Between::SignInAnew, "s2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QByteArray> held =
            c.session.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{c.session};
        FakePortal portal;
        WebTestFolder dir;
        portal.server.route(u"/login"_s,
                            FakeResponse::text("<p>signed in</p>")
                                .settingCookies({FakePortal::sessionSetCookie("s1", "; Max-Age=86400")}));
        portal.server.route(u"/echo"_s, FakeResponse::text("<p>echo</p>"));
        portal.server.route(u"/kino"_s, [](const FakeRequest& request) {
            const QByteArray session = sentSession(request);
            const FakeResponse page = FakeResponse::text("<p>films</p>");
            return session.isEmpty()
                       ? page
                       : page.settingCookies({FakePortal::sessionSetCookie(session, "; Max-Age=172800")});
        });
        {
            Launch first(dir);
            first.load(portal.server.url(u"/login"_s));
            ASSERT_TRUE(QTest::qWaitFor([&] { return sessionValues(first.cookies).size() == 1; }, 10000));
        }
        {
            // No engine runs now.
            CookieStore cookies(dir.filePath(u"cookies.json"_s));
            MemoryUserDefaults defaults;
            HttpTransport transport;
            FakeClock clock(QDateTime::currentDateTimeUtc());
            NoTunnel noTunnel(transport, clock);
            ModelSeams seams(clock, transport, defaults);
            VelmoraModel model(modelServices(defaults, cookies, transport, clock, noTunnel.tunnel, seams));
            if (c.between == Between::SignOut)
                model.logout();
            if (c.between == Between::SignInAnew) {
                QNetworkCookie session = nativeCookie(u"127.0.0.1"_s, "velmoravpn_session", "s2");
                session.setSecure(true);
                session.setHttpOnly(true);
                QCoro::waitFor(cookies.setCookie(session));
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return sessionValues(cookies) == held; }, 10000));
        }

        Launch second(dir, u"web"_s, false);
        int sessionsDropped = 0;
        QObject::connect(&second.cookies, &CookieStore::cookieDeleted, [&](const QNetworkCookie& cookie) {
            sessionsDropped += cookie.name() == sessionCookieName.toUtf8();
        });
        second.load(portal.server.url(u"/echo"_s));
        EXPECT_EQ(sentSession(portal.server.requests(u"/echo"_s).first()), c.session);
        QTest::qWait(300);
        EXPECT_EQ(sessionsDropped, 0);

        second.load(portal.server.url(u"/kino"_s));
        EXPECT_EQ(sentSession(portal.server.requests(u"/kino"_s).first()), c.session);
        // The page's renewal, if any, reaches the application's store.
        QTest::qWait(300);
        EXPECT_EQ(sessionValues(second.cookies), held);
    }
}
