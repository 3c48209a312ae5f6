// The application's cookie store and the web engine's, mirrored both ways and kept across a restart.
#include "WebCookieMirror.h"

#include "CookieStore.h"
#include "FakeClock.h"
#include "FakePortal.h"
#include "HttpTransport.h"
#include "HubWebView.h"
#include "MemoryUserDefaults.h"
#include "ModelHarness.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"
#include "WebProfile.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One launch of the application's cookie side: its store, the engine's profile and the mirror.
struct Launch {
    explicit Launch(const QTemporaryDir& dir)
        : cookies(dir.filePath(u"cookies.json"_s))
        , profile(WebProfile::create(dir.filePath(u"web"_s)))
        , mirror(cookies, *profile->cookieStore()) {
        QCoro::waitFor(mirror.start());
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
    std::optional<QNetworkCookie> appCookie(const QByteArray& name) {
        for (const QNetworkCookie& cookie : QCoro::waitFor(cookies.allCookies()))
            if (cookie.name() == name)
                return cookie;
        return std::nullopt;
    }

    CookieStore cookies;
    QWebEngineProfile* profile;
    WebCookieMirror mirror;
    HubWebView* view = nullptr;
};

QNetworkCookie nativeCookie(const QString& host) {
    QNetworkCookie cookie("native_pref", "n1");
    cookie.setDomain(host);
    cookie.setPath(u"/"_s);
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    return cookie;
}

} // namespace

TEST(WebCookieMirrorTest, BothWaysAndTheSessionSurvivesARestart) {
    FakePortal portal;
    QTemporaryDir dir;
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
