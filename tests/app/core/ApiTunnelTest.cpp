/*
 * These tests run ApiTunnel over loopback sockets: the portal origin points at a port nobody
 * listens on, so a direct attempt is refused, while env.farEnd holds the replies found behind the
 * tunnel. A test sends a request through the fixture and then judges the path it took from the
 * result, the requests the far end recorded, the tunnel launches and the count of fallback log
 * lines. The preference for the tunnel runs on a clock that the tests move by hand. Service and
 * the Qt message handler are process-wide, so the fixture sets both before a test and puts them
 * back after it.
 */
#include "ApiTunnel.h"

#include "FakeClock.h"
#include "HttpCookieJar.h"
#include "ReplyLimits.h"
#include "Service.h"
#include "TestTunnel.h"
#include "TunnelEnvironment.h"

#include <QTemporaryFile>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString fallbackLine = u"VelmoraVPN: site unreachable directly, trying the DNS tunnel"_s;
const QString overviewPath = u"/api/miniapp/vpn/v2/overview"_s;

// At namespace scope because a Qt message handler is a plain function pointer and cannot capture
// the fixture; the fixture's constructor sets it back to zero for each test.
int fallbackLogs = 0;
// Matches the whole text, so a reworded log line leaves the count at 0. Messages are not passed on
// to the previous handler, which means other Qt log output is swallowed while a fixture is alive.
void countFallbacks(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message == fallbackLine)
        ++fallbackLogs;
}

class ApiTunnelTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so ApiTunnel exists before the portal
    // origin is set. The origin must be in place before portal() is called, as that reads
    // Service::base().
    ApiTunnelTest() {
        ServiceOrigins origins;
        // A closed port gives CannotConnectToHost at once, one of the errors that count as
        // blocked, so no test has to wait for a time-out to see a blocked portal.
        origins.portal = QUrl(u"http://127.0.0.1:"_s + QString::number(unusedLoopbackPort()));
        Service::configure(origins);
        env.farEnd.route(overviewPath, FakeResponse::json({{"ok", true}}));
        fallbackLogs = 0;
        previousHandler = qInstallMessageHandler(countFallbacks);
    }
    // This body runs before the members are destroyed, so anything logged while the tunnel and its
    // environment shut down goes to the previous handler.
    ~ApiTunnelTest() override {
        qInstallMessageHandler(previousHandler);
        Service::configure(ServiceOrigins{});
    }

    // Redirect policy, cookie jar and rate floor keep their defaults; a test that depends on one
    // sets it on the returned request. The five seconds of idle time bound a request that stalls.
    static HttpRequest request(const QUrl& url, const QByteArray& method = "GET") {
        HttpRequest r;
        r.url = url;
        r.method = method;
        r.idleTimeout = std::chrono::seconds(5);
        return r;
    }
    static QUrl portal(const QString& path) { return ServiceOrigin::at(Service::base(), path); }

    // dataTask() only hands back a starter. It is resume() that begins the work, and waitFor()
    // turns the event loop until the result is there.
    HttpResult dataTask(const HttpRequest& r, bool retry) {
        return QCoro::waitFor(tunnel.dataTask(r, u"1.2.2"_s, retry).resume());
    }

    QtMessageHandler previousHandler = nullptr;
    TunnelEnvironment env;
    HttpTransport transport;
    FakeClock clock;
    SystemScheduler scheduler;
    const ApiTunnel::Settings settings = testTunnelSettings();
    // Declared last because it is built from the members above. Destruction goes in reverse order,
    // so the tunnel goes before the transport, clock and scheduler it was given.
    ApiTunnel tunnel{transport, clock, scheduler, settings};
};

} // namespace

// The errors that count are those where no connection came up or an open one was lost. Redirect,
// address, file and server reply errors would not be cured by another route, and Unknown is listed
// as not blocked, so an unclassified failure does not start a tunnel.
TEST(ApiTunnelRules, BlockedNetworkErrors) {
    const std::pair<NetError, bool> cases[] = {
        {NetError::None, false},
        {NetError::TimedOut, true},
        {NetError::TooSlow, false}, // a slow link is no blocked one
        {NetError::CannotConnectToHost, true},
        {NetError::NetworkConnectionLost, true},
        {NetError::CannotFindHost, true},
        {NetError::DNSLookupFailed, true},
        {NetError::SecureConnectionFailed, true},
        {NetError::ServerCertificateUntrusted, false}, // a certificate failure is no blocked network
        {NetError::Cancelled, false},
        {NetError::TooManyRedirects, false},
        {NetError::BadURL, false},
        {NetError::CannotOpenFile, false},
        {NetError::CannotWriteToFile, false},
        {NetError::FileDoesNotExist, false},
        {NetError::UserAuthenticationRequired, false},
        {NetError::BadServerResponse, false},
        {NetError::Unknown, false},
    };
    for (const auto& [error, blocked] : cases)
        EXPECT_EQ(ApiTunnel::isBlocked(error), blocked) << netErrorName(error).toStdString();
}

// The two hosts follow different rules. The portal host matches by name alone, whatever the port
// or scheme, while the VPN domain needs port 2096 spelled out: without a port, or with 443, it is
// no site. The row with 2096 on a third host shows that the port alone is not enough, and an empty
// URL must give false.
TEST_F(ApiTunnelTest, SitesArePortalHostOnAnyPortAndSubscriptionPortOnVpnDomain) {
    const std::pair<QString, bool> cases[] = {
        {u"http://127.0.0.1:1/api"_s, true},
        {u"https://127.0.0.1:2053/"_s, true},
        {u"https://127.0.0.1/"_s, true},
        {u"https://127.0.0.2:2096/sub/1"_s, true},
        {u"https://127.0.0.2/sub/1"_s, false},
        {u"https://127.0.0.2:443/sub/1"_s, false},
        {u"https://127.0.0.3:2096/sub/1"_s, false},
        {u"https://chat.example/"_s, false},
        {QString(), false},
    };
    for (const auto& [url, site] : cases)
        EXPECT_EQ(tunnel.isSite(QUrl(url)), site) << url.toStdString();
}

TEST_F(ApiTunnelTest, SubscriptionAddressIsRewrittenToThePortalProxy) {
    // The address has a query of its own, so it must be escaped to travel as one value. Placed raw
    // into the proxy's query, its & would end the value after x=1 and turn y into a separate
    // parameter.
    const QString subscription = u"https://127.0.0.2:2096/sub/abc?x=1&y=a+b"_s;
    HttpRequest r = request(QUrl(subscription), "POST");
    r.body = "keep";
    r.setHeader("X-Keep", "1");
    // Only the URL and the User-Agent change; method, body and other headers are carried over.
    // With no version given, the agent string ends at its slash.
    const HttpRequest rewritten = tunnel.tunnelRequest(r, {});
    EXPECT_EQ(rewritten.url.path(), u"/api/desktop/v1/subproxy"_s);
    EXPECT_TRUE(Service::isPortalUrl(rewritten.url));
    EXPECT_EQ(QUrlQuery(rewritten.url).queryItemValue(u"u"_s, QUrl::FullyDecoded), subscription);
    EXPECT_EQ(rewritten.header("User-Agent"), "VelmoraVPN-macOS/");
    EXPECT_EQ(rewritten.method, "POST");
    EXPECT_EQ(rewritten.body, "keep");
    EXPECT_EQ(rewritten.header("X-Keep"), "1");

    // A portal address needs no proxy, so its URL stays as it is, and a User-Agent set by the
    // caller wins over the one built from version 9.
    HttpRequest own = request(portal(overviewPath));
    own.setHeader("User-Agent", "caller's own");
    const HttpRequest kept = tunnel.tunnelRequest(own, u"9"_s);
    EXPECT_EQ(kept.url, own.url);
    EXPECT_EQ(kept.header("User-Agent"), "caller's own");

    // tunnelSession() decides how the request travels, not what it asks for: it adds the local
    // relay as proxy and raises the idle limit from the helper's 5 seconds to 90.
    const HttpRequest carried = tunnel.tunnelSession(own);
    ASSERT_TRUE(carried.proxy);
    EXPECT_EQ(carried.proxy->host, u"127.0.0.1"_s);
    EXPECT_EQ(carried.proxy->port, settings.tunnel.relayPort);
    EXPECT_EQ(carried.idleTimeout, std::chrono::seconds(90));
}

TEST_F(ApiTunnelTest, BlockedPortalIsReachedThroughTheTunnelWhichStaysPreferredFor600Seconds) {
    // The direct attempt is refused, which counts as blocked, and retry is true, so the fallback
    // is logged once, the tunnel is launched and the far end answers.
    const HttpResult first = dataTask(request(portal(overviewPath)), true);
    EXPECT_EQ(first.error, NetError::None) << first.errorDetail.toStdString();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(env.farEnd.requests(overviewPath).size(), 1);
    EXPECT_EQ(fallbackLogs, 1);
    EXPECT_TRUE(tunnel.preferred());

    // Without retry, but preferred: straight through the tunnel, no direct attempt and no log line.
    clock.advance(599);
    // A POST with retry off could not recover from a failed direct attempt, so status 200 here can
    // only come from the preference, now 599 seconds old.
    const HttpResult second = dataTask(request(portal(overviewPath), "POST"), false);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(env.farEnd.requests(overviewPath).size(), 2);
    EXPECT_EQ(fallbackLogs, 1);

    // The preference ends by time: the same call goes direct and meets the closed port.
    clock.advance(1);
    // 599 + 1 makes exactly 600, and the preference is already over at that point. It is counted
    // from the first request; the successful second one did not extend it.
    EXPECT_FALSE(tunnel.preferred());
    const HttpResult third = dataTask(request(portal(overviewPath), "POST"), false);
    EXPECT_EQ(third.error, NetError::CannotConnectToHost);
    EXPECT_EQ(env.farEnd.requests(overviewPath).size(), 2);
    // Both tunnelled requests shared the one process, and the failed third call launched nothing.
    EXPECT_EQ(env.launches().size(), 1) << "a running tunnel is reused";
}

TEST_F(ApiTunnelTest, UploadIsNeverRetriedButUsesAPreferredTunnel) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("file body");
    // Moves the bytes out of the write buffer, since the upload is given only the file's name. The
    // QTemporaryFile must also outlive both uploads, because its destructor deletes the file.
    file.flush();
    env.farEnd.route(u"/api/cloud/upload"_s, FakeResponse::json({{"ok", true}}));
    HttpRequest upload = request(portal(u"/api/cloud/upload"_s), "PUT");
    upload.uploadFile = file.fileName();

    // The refusal would count as blocked for a data request, but an upload returns it as it is: no
    // second attempt, no launch and no change of the preferred state.
    EXPECT_EQ(QCoro::waitFor(tunnel.upload(upload)).error, NetError::CannotConnectToHost);
    EXPECT_FALSE(tunnel.preferred());
    EXPECT_TRUE(env.launches().isEmpty()) << "no tunnel was started";

    // data() takes no retry flag and falls back by itself. It is used here to switch the
    // preference on, after which the same upload request goes through the tunnel at its first
    // attempt.
    ASSERT_EQ(QCoro::waitFor(tunnel.data(request(portal(overviewPath)))).status, 200);
    ASSERT_TRUE(tunnel.preferred());
    const HttpResult tunnelled = QCoro::waitFor(tunnel.upload(upload));
    EXPECT_EQ(tunnelled.status, 200);
    // Exactly one arrival shows that the body was sent once and that the earlier failed upload
    // left nothing behind to be sent later.
    ASSERT_EQ(env.farEnd.requests(u"/api/cloud/upload"_s).size(), 1);
    EXPECT_EQ(env.farEnd.requests(u"/api/cloud/upload"_s).first().body, "file body");
}

TEST_F(ApiTunnelTest, OtherHostsAreNeverTunnelled) {
    // The host is neither the portal's nor the VPN domain's. Its refusal is the same error that
    // sends a portal request to the tunnel, so the host alone makes the difference here.
    const QUrl elsewhere(u"http://127.0.0.3:"_s + QString::number(unusedLoopbackPort()) + u"/x"_s);
    EXPECT_EQ(dataTask(request(elsewhere), true).error, NetError::CannotConnectToHost);
    EXPECT_EQ(QCoro::waitFor(tunnel.data(request(elsewhere))).error, NetError::CannotConnectToHost);
    EXPECT_FALSE(tunnel.preferred());
    EXPECT_EQ(fallbackLogs, 0);
    EXPECT_TRUE(env.launches().isEmpty());
}

TEST_F(ApiTunnelTest, SubscriptionServerIsFetchedThroughThePortalProxy) {
    const QString subscription = u"http://127.0.0.2:2096/sub/abc?x=1&y=2"_s;
    env.farEnd.route(u"/api/desktop/v1/subproxy"_s, FakeResponse::text("vless://node"));
    // The caller asks for the subscription address, yet the far end sees the portal's proxy path
    // with that address in u. The proxy's reply comes back as if the subscription server had sent
    // it.
    const HttpResult result = QCoro::waitFor(tunnel.data(request(QUrl(subscription)), u"1.2.2"_s));
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "vless://node");
    const QList<FakeRequest> seen = env.farEnd.requests(u"/api/desktop/v1/subproxy"_s);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(QUrlQuery(seen.first().url).queryItemValue(u"u"_s, QUrl::FullyDecoded), subscription);
    EXPECT_EQ(seen.first().header("User-Agent"), "VelmoraVPN-macOS/1.2.2");
}

TEST_F(ApiTunnelTest, WithoutTheTunnelClientThePreferredStateFallsBackPerOperation) {
    NoTunnel none(transport, clock);
    ApiTunnel& missing = none.tunnel;
    // A blocked portal request enters the preferred state even though the tunnel cannot start.
    EXPECT_EQ(QCoro::waitFor(missing.dataTask(request(portal(overviewPath))).resume()).error,
              NetError::CannotConnectToHost);
    ASSERT_TRUE(missing.preferred());

    FakeHttpServer reachable; // the portal host on another, open port
    reachable.route(overviewPath, FakeResponse::json({{"ok", true}}));
    // Another port on the portal host is still a site, so the preferred state covers this request
    // although the server could be reached directly.
    const HttpRequest open = request(reachable.url(overviewPath));
    // In the preferred state dataTask() relies on the tunnel alone and reports its failure,
    // whereas data() goes on to a direct attempt once the tunnel fails. The single request
    // recorded at the end is therefore the one from data().
    EXPECT_EQ(QCoro::waitFor(missing.dataTask(open).resume()).error, NetError::CannotConnectToHost);
    EXPECT_TRUE(reachable.requests().isEmpty()) << "the data task makes no direct attempt";
    EXPECT_EQ(QCoro::waitFor(missing.data(open)).status, 200);
    EXPECT_EQ(reachable.requests().size(), 1);
}

// A one-time link: its direct hop sets a cookie and leads to the blocked portal; the tunnel retry, and each
// hop of it, sends and fills the same jar.
TEST_F(ApiTunnelTest, ATunnelRetryCarriesTheRequestsCookieJar) {
    FakeHttpServer direct; // the portal host on an open port: reachable until it redirects
    // An absolute address on the closed portal port, so the direct chain breaks at its second hop,
    // after the first has already set its cookie.
    const QByteArray blocked = portal(u"/cabinet"_s).toEncoded();
    direct.route(u"/login/token"_s, FakeResponse::redirect(blocked).settingCookies({"first=1; Path=/"}));
    // The far end needs the link's path as well, because the retry begins again at the original
    // URL and not at the hop that failed.
    env.farEnd.route(u"/login/token"_s,
                     FakeResponse::redirect("/cabinet").settingCookies({"second=2; Path=/"}));
    env.farEnd.route(u"/cabinet"_s, FakeResponse::text("cabinet").settingCookies(
                                        {"velmoravpn_session=s; Path=/; Secure; HttpOnly"}));

    HttpRequest link = request(direct.url(u"/login/token"_s));
    link.redirectPolicy = HttpTransport::followSecure();
    // Held by shared pointer, so the test can look into the same jar the request filled after the
    // request itself has ended.
    link.cookieJar = std::make_shared<HttpCookieJar>();
    const HttpResult result = dataTask(link, true);

    EXPECT_EQ(result.status, 200) << netErrorName(result.error).toStdString();
    EXPECT_EQ(fallbackLogs, 1);
    ASSERT_EQ(env.farEnd.requests().size(), 2);
    // The cookie from the direct hop is already there at the first tunnelled hop, and the next hop
    // adds the one set in between. A fresh jar for the retry would lose first=1.
    EXPECT_EQ(env.farEnd.requests(u"/login/token"_s).value(0).header("Cookie"), "first=1");
    EXPECT_EQ(env.farEnd.requests(u"/cabinet"_s).value(0).header("Cookie"), "first=1; second=2");
    QByteArrayList held;
    // The session cookie is marked Secure while the portal base is plain http on loopback here;
    // the expected list shows that the jar still offers it.
    for (const QNetworkCookie& cookie : link.cookieJar->cookiesFor(Service::base()))
        held += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    EXPECT_EQ(held, QByteArrayList({"first=1", "second=2", "velmoravpn_session=s"}));
}

TEST_F(ApiTunnelTest, AStarterThatIsNeverResumedSendsNothing) {
    // The starter stays alive to the end of the test without being resumed. The turn of the event
    // loop gives any work posted by mistake the chance to run, without which the empty lists would
    // prove little.
    ApiTunnel::Starter starter = tunnel.dataTask(request(portal(overviewPath)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(env.farEnd.requests().isEmpty());
    EXPECT_TRUE(env.launches().isEmpty());
}

// A slow link is no blocked one. Each row goes to a portal reachable directly, with the portal calls' rate
// floor in time sped up 75 times (its 30 s window lasts 400 ms), once at the transport and once through
// the tunnel's transport. Only silence past the idle time-out shows a blocked network and moves the
// portal onto the tunnel.
TEST_F(ApiTunnelTest, ASlowReplyIsNoBlockedNetwork) {
    constexpr int speedUp = 75;
    // The byte count stays and only the window shrinks, so the rate a reply must keep grows
    // 75-fold and the simulated speeds below are scaled the same way.
    const HttpRateFloor floor{ReplyLimits::rateFloor.bytes, ReplyLimits::rateFloor.window / speedUp};
    FakeHttpServer direct; // the portal host on an open port

    FakeResponse steady = FakeResponse::text(QByteArray(2'000'000, 's')); // 20 KB/s: 1,500 KB/s sped up
    // 15,000 bytes every 10 ms make 1,500 KB/s, and 1,500 / 75 = 20. The body takes 134 chunks,
    // about 1.3 seconds, so the floor is tested over several windows.
    steady.chunkSize = 15'000;
    steady.chunkDelay = 10ms;
    direct.route(u"/steady"_s, steady);
    FakeResponse trickle = FakeResponse::text(QByteArray(300, 't')); // a byte a second, sped up
    // 1000 / 13 is about 77 bytes a second, or one when divided by 75. A byte every 13 ms keeps
    // the idle timer from firing, which leaves the rate floor as the only thing to end this reply.
    trickle.chunkSize = 1;
    trickle.chunkDelay = 13ms;
    direct.route(u"/trickle"_s, trickle);
    // Three redirects of 240 ms each: every hop is well within the window, the chain (past 600 ms from its
    // first byte) is not.
    for (const auto& [from, to] : {std::pair(u"/hop1"_s, u"/hop2"_s), std::pair(u"/hop2"_s, u"/hop3"_s),
                                   std::pair(u"/hop3"_s, u"/quick"_s)}) {
        FakeResponse hop = FakeResponse::redirect(direct.url(to).toEncoded());
        // Four chunks of one byte at 60 ms give the 240 ms of a hop. Measured hop by hop, none
        // would fill the 400 ms window, so the floor has to count across redirects.
        hop.body = "abcd";
        hop.chunkSize = 1;
        hop.chunkDelay = 60ms;
        direct.route(from, hop);
    }
    direct.route(u"/quick"_s, FakeResponse::text("quick"));
    // Silent for longer than a window, not than the idle time-out.
    FakeResponse late = FakeResponse::text("late");
    // 700 ms lies between the 400 ms window and the 1500 ms idle limit set on the request below.
    late.headerDelay = 700ms;
    direct.route(u"/late"_s, late);
    // Its headers at once, then silent for longer than a window, as a server that thinks before it answers.
    FakeResponse thinking = FakeResponse::text("thought");
    // Seven bytes are the whole of "thought", so the body comes in one piece after the silence.
    thinking.chunkSize = 7;
    thinking.chunkDelay = 700ms;
    direct.route(u"/thinking"_s, thinking);
    FakeResponse ahead = FakeResponse::text(QByteArray(40, 'a')); // moving steadily for 2 s
    ahead.chunkSize = 1;
    ahead.chunkDelay = 50ms;
    direct.route(u"/ahead"_s, ahead);
    FakeResponse stall;
    stall.silent = true;
    direct.route(u"/stall"_s, stall);
    // The tunnel has an idle allowance of its own, which the floor does not cut.
    FakeResponse tunnelReply = FakeResponse::text("through the tunnel");
    tunnelReply.headerDelay = 700ms;
    env.farEnd.route(u"/stall"_s, tunnelReply);

    // Rows that fail expect an empty body, even the trickle, whose bytes had begun to arrive.
    const struct {
        const char* what;
        QString path;
        int ahead; // requests to the same server sent before it, which keep every connection busy
        NetError error;
        qsizetype bodySize;
    } cases[] = {
        {"2 MB at 20 KB/s", u"/steady"_s, 0, NetError::None, 2'000'000},
        {"a byte a second", u"/trickle"_s, 0, NetError::TooSlow, 0},
        {"three slow redirects", u"/hop1"_s, 0, NetError::TooSlow, 0},
        {"a late start", u"/late"_s, 0, NetError::None, 4},
        {"headers, then a silence", u"/thinking"_s, 0, NetError::None, 7},
        {"queued behind others", u"/quick"_s, 6, NetError::None, 5},
        {"an idle stall", u"/stall"_s, 0, NetError::TimedOut, 0}, // last: it moves the portal onto the tunnel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool throughApiTunnel : {false, true}) {
            SCOPED_TRACE(throughApiTunnel ? "through ApiTunnel" : "at the transport");
            // A new ApiTunnel for each round keeps the preference set by one row out of the next.
            // The environment is shared, so launches and far-end requests are compared with counts
            // taken here.
            ApiTunnel portalBound{transport, clock, scheduler, testTunnelSettings()};
            const qsizetype launches = env.launches().size();
            const qsizetype tunnelled = env.farEnd.requests().size();
            std::vector<QCoro::Task<HttpResult>> before;
            // These start before the measured request and last 40 × 50 ms = 2 seconds. The queued
            // request thus waits longer than its 1500 ms idle limit and must still succeed, so
            // time spent in the queue may not count against it.
            for (int i = 0; i < c.ahead; ++i)
                before.push_back(transport.send(request(direct.url(u"/ahead"_s))));

            HttpRequest r = request(direct.url(c.path));
            r.idleTimeout = 1500ms; // past the silences above by far, short of the two seconds ahead
            r.rateFloor = floor;
            r.redirectPolicy = HttpTransport::followSecure();
            const HttpResult result =
                QCoro::waitFor(throughApiTunnel ? portalBound.data(r) : transport.send(r));
            // Finished before the checks below, one branch of which leaves the round early, so no
            // transfer runs on into the next round.
            for (QCoro::Task<HttpResult>& other : before)
                EXPECT_EQ(QCoro::waitFor(std::move(other)).body.size(), 40)
                    << "the requests ahead kept moving";

            // Only the idle stall gets here: TimedOut counts as blocked, so data() recovers
            // through the tunnel. TooSlow does not, and those rows must give the same error on
            // both paths.
            if (throughApiTunnel && ApiTunnel::isBlocked(c.error)) {
                EXPECT_EQ(result.status, 200) << netErrorName(result.error).toStdString();
                EXPECT_EQ(result.body, "through the tunnel");
                EXPECT_TRUE(portalBound.preferred());
                continue;
            }
            EXPECT_EQ(result.error, c.error) << netErrorName(result.error).toStdString();
            EXPECT_EQ(result.body.size(), c.bodySize);
            EXPECT_FALSE(portalBound.preferred());
            EXPECT_EQ(env.launches().size(), launches) << "no tunnel was started";
            EXPECT_EQ(env.farEnd.requests().size(), tunnelled) << "nothing went through the tunnel";
        }
    }
}
