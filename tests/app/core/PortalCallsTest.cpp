/*
 * Drives the model's portal calls against a local fake server and checks both what the server
 * received and what the caller got back. A test stores cookies, sets a route, runs the call to its
 * end and then compares the PortalResult with the server's request log. Cookie store, clock,
 * routes and log are shared by all steps of a test, so the order of storing, routing and clearing
 * decides what an assertion sees. The session copy from the old host and the same-origin redirect
 * policy are exercised outside portalCall.
 */
#include "AppDefaults.h"
#include "CookieStore.h"
#include "FakeClock.h"
#include "FakePortal.h"
#include "HttpTransport.h"
#include "MemoryUserDefaults.h"
#include "ModelHarness.h"
#include "PortalResultPrinter.h"
#include "SameOriginRedirects.h"
#include "TestTunnel.h"
#include "VelmoraModel.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// googletest builds a new fixture object for each test, so the harness members used below start
// anew and no test depends on cookies or routes left by another.
class PortalCallsTest : public ::testing::Test, public ModelHarness {
protected:
    PortalResult call(const QString& path, const QString& method = u"GET"_s,
                      const std::optional<QJsonObject>& body = std::nullopt) {
        // waitFor runs an event loop until the coroutine ends, so timers and socket events are
        // still handled while this call blocks the test.
        return QCoro::waitFor(model.portalCall(path, method, body));
    }
};

const QString overview = FakePortal::overviewPath;
const QString deviceCheck = u"/api/miniapp/vpn/v6/subscriptions/7/devices/current"_s;

} // namespace

TEST_F(PortalCallsTest, RefusedCallsCompleteAtOnceAndSendNothing) {
    store(sessionCookie());
    // The second path begins with two slashes. Resolved against the portal's address it would name
    // a host of its own, even though its tail looks like a genuine portal path.
    for (const QString& path : {u"/api/not/listed"_s, u"//evil.example/api/miniapp/vpn/v2/overview"_s}) {
        // No event loop runs between the request and the check of this flag, so it can only be
        // true if the callback was called synchronously.
        bool done = false;
        model.requestJSON(path, u"GET"_s, std::nullopt,
                          [&](int status, const std::optional<QJsonObject>& reply) {
                              EXPECT_EQ(status, 0);
                              EXPECT_FALSE(reply);
                              done = true;
                          });
        EXPECT_TRUE(done) << "completes before requestJSON returns: " << path.toStdString();
    }
    EXPECT_TRUE(portal.server.requests().isEmpty());
}

TEST_F(PortalCallsTest, NoValidSessionMeans401WithoutSending) {
    portal.answerOverview();
    QNetworkCookie expired = sessionCookie("a");
    expired.setExpirationDate(clock.now().addSecs(-1));
    // What rules this cookie out is its domain: the portal's host in these tests is 127.0.0.1.
    QNetworkCookie insecure = sessionCookie("b", u"127.0.0.2"_s);
    insecure.setPath(u"/b"_s);
    QNetworkCookie notSecure = sessionCookie("c");
    // Cookies are told apart by name, domain and path. Without a path of its own this one would
    // count as the same cookie as `expired`, and the final check would cover fewer cases.
    notSecure.setPath(u"/c"_s);
    notSecure.setSecure(false);
    QNetworkCookie otherName(QByteArray("other"), "d");
    otherName.setDomain(u"127.0.0.1"_s);
    otherName.setSecure(true);
    store(otherName);
    // The third value is noStoredSession. A cookie under another name does not count as a session,
    // so it is true here; once cookies with the session name are stored it turns false, although
    // none is usable and the status stays 401.
    EXPECT_EQ(call(overview), (PortalResult{401, std::nullopt, true})) << "no session cookie stored at all";
    for (const QNetworkCookie& cookie : {expired, insecure, notSecure})
        store(cookie);

    EXPECT_EQ(call(overview), (PortalResult{401, std::nullopt, false})) << "session cookies, none valid";
    EXPECT_TRUE(portal.server.requests().isEmpty());
}

TEST_F(PortalCallsTest, CookieValidity) {
    struct Case {
        QString domain;
        std::optional<qint64> expiresIn;
        bool secure;
        bool valid;
    };
    // A cookie without an expiry date is valid, and a dot at either end of the domain is ignored.
    // An expiresIn of -1 lies one second before the fake clock's time, which is enough for a
    // refusal.
    const Case cases[] = {
        {u"127.0.0.1"_s, std::nullopt, true, true},  {u".127.0.0.1."_s, 60, true, true},
        {u"127.0.0.1"_s, -1, true, false},           {u"127.0.0.1"_s, std::nullopt, false, false},
        {u"127.0.0.2"_s, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain.toStdString());
        QNetworkCookie cookie = sessionCookie("v", c.domain);
        cookie.setSecure(c.secure);
        if (c.expiresIn)
            cookie.setExpirationDate(clock.now().addSecs(*c.expiresIn));
        EXPECT_EQ(model.validCookie(cookie), c.valid);
    }
    // The model built earlier has to follow the new origins, so its idea of the portal's host
    // cannot be fixed at construction. The odd capitals on both sides show that hosts match
    // without regard to case.
    ServiceOrigins origins;
    origins.portal = QUrl(u"https://Portal.Example"_s);
    ASSERT_TRUE(Service::configure(origins));
    EXPECT_TRUE(model.validCookie(sessionCookie("v", u".PORTAL.example."_s)));
}

TEST_F(PortalCallsTest, HeaderMatrix) {
    store(sessionCookie("one"));
    // The leading dot keeps this a second entry beside "one" while both still match the portal's
    // host. The Cookie header checked below therefore carries both values, in the order they were
    // stored.
    QNetworkCookie dotted = sessionCookie("two", u".127.0.0.1"_s);
    store(dotted);
    for (const QString& path : {overview, deviceCheck, u"/api/desktop/v1/problem"_s,
                                u"/api/miniapp/chats/5"_s, u"/api/miniapp/chats/5/message"_s})
        portal.server.route(path, FakeResponse::json({{"ok", true}}));

    struct Case {
        QString path;
        QString method;
        std::optional<QJsonObject> body;
        // An empty list means that the call must be refused before anything is sent.
        QList<QByteArray> headerNames;
    };
    // Only the device check adds X-HWID, a body adds Content-Type, and methods other than GET add
    // Origin and X-Requested-With. DELETE without a body thus has the last two but no
    // Content-Type.
    const Case cases[] = {
        {overview, u"GET"_s, std::nullopt, {"Accept", "User-Agent", "Cookie"}},
        {deviceCheck, u"GET"_s, std::nullopt, {"X-HWID", "Accept", "User-Agent", "Cookie"}},
        {deviceCheck + u"?x=1"_s, u"GET"_s, std::nullopt, {}}, // not on the allow-list: nothing sent
        {u"/api/desktop/v1/problem"_s,
         u"POST"_s,
         QJsonObject{{"text", "t"}},
         {"Accept", "User-Agent", "Content-Type", "Origin", "X-Requested-With", "Cookie"}},
        {u"/api/miniapp/chats/5"_s,
         u"DELETE"_s,
         std::nullopt,
         {"Accept", "User-Agent", "Origin", "X-Requested-With", "Cookie"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.method + u' ' + c.path).toStdString());
        // Starts the count afresh, so the single request expected below belongs to this case
        // alone.
        portal.server.clearLog();
        call(c.path, c.method, c.body);
        const QList<FakeRequest> sent = portal.server.requests();
        if (c.headerNames.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1);
        const FakeRequest& request = sent.first();
        EXPECT_EQ(request.method, c.method.toUtf8());
        // Ours are exactly the expected ones, in the order the portal expects them.
        const QList<QByteArray> ours = {"X-HWID", "Accept",           "User-Agent", "Content-Type",
                                        "Origin", "X-Requested-With", "Cookie"};
        // Headers added by the HTTP stack itself, such as Host, are filtered out. Matching ignores
        // case, but the name is kept as received, so the comparison covers spelling as well as
        // order.
        QList<QByteArray> received;
        for (const auto& [name, value] : request.headers)
            if (std::any_of(ours.begin(), ours.end(),
                            [&](const QByteArray& n) { return n.compare(name, Qt::CaseInsensitive) == 0; }))
                received.append(name);
        EXPECT_EQ(received, c.headerNames);
        EXPECT_EQ(request.header("Cookie"), "velmoravpn_session=one; velmoravpn_session=two");
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("User-Agent"),
                  "VelmoraVPN-macOS/" + VelmoraModel::installedVersion().toUtf8());
        if (c.method != u"GET") {
            EXPECT_EQ(request.header("Origin"), portal.server.origin().toUtf8());
        }
        if (c.body) {
            EXPECT_EQ(request.body, R"({"text":"t"})");
        }
    }
}

TEST_F(PortalCallsTest, RepliesAndRedirects) {
    store(sessionCookie());
    struct Case {
        FakeResponse response;
        PortalResult result;
    };
    // Only a JSON object becomes a reply: the array and the plain text keep their status but carry
    // no reply, whether that status is 200 or 500. An error status does not stop an object from
    // being decoded.
    const Case cases[] = {
        {FakeResponse::json({{"ok", true}}), {200, QJsonObject{{"ok", true}}}},
        {FakeResponse::json({{"error", "x"}}, 401), {401, QJsonObject{{"error", "x"}}}},
        {FakeResponse::text("[1,2]"), {200, std::nullopt}},
        {FakeResponse::text("not json", 500), {500, std::nullopt}},
        {[] {
             FakeResponse r = FakeResponse::redirect("/api/miniapp/me");
             r.body = R"({"moved": true})";
             return r;
         }(),
         {302, QJsonObject{{"moved", true}}}},
        {[] {
             FakeResponse r = FakeResponse::json({{"ok", true}});
             // A body cut short gives status 0 and not the 200 of its headers, so a caller cannot
             // take a partial answer for a finished one.
             r.truncateAfter = 3;
             return r;
         }(),
         {0, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response.body.toStdString());
        portal.server.route(overview, c.response);
        portal.server.clearLog();
        EXPECT_EQ(call(overview), c.result);
        // Counted before the next case clears the log, so a followed redirect would show up here
        // as a second request.
        EXPECT_EQ(portal.server.requests().size(), 1);
    }
    EXPECT_TRUE(portal.server.requests(u"/api/miniapp/me"_s).isEmpty()) << "a redirect is never followed";
}

// A reply is read up to its cap and no further: one byte more is no usable reply.
TEST_F(PortalCallsTest, AReplyOverTheCapIsNoReply) {
    store(sessionCookie());
    // 64 MiB, or 67,108,864 bytes.
    constexpr qsizetype cap = 64 * 1024 * 1024;
    const QByteArray object = R"({"ok":true})";
    for (const qsizetype size : {cap, cap + 1}) {
        // Spaces after a JSON value are legal, so both bodies decode to the same object and differ
        // only in length. The object takes 11 bytes, which leaves 67,108,853 spaces at the cap and
        // one more above it.
        portal.server.route(overview, FakeResponse::text(object + QByteArray(size - object.size(), ' ')));
        const PortalResult expected =
            size <= cap ? PortalResult{200, QJsonObject{{"ok", true}}} : PortalResult{};
        EXPECT_EQ(call(overview), expected) << size << " bytes";
    }
}

TEST_F(PortalCallsTest, RepliesAfterTheAccountChangedAreDropped) {
    store(sessionCookie());
    portal.answerOverview();

    // Changed before the cookies were read: nothing is sent.
    auto early = model.portalCall(overview, u"GET"_s, std::nullopt);
    // The call has already started but cannot go on until waitFor runs the event loop, so the
    // change falls between its start and its first resumption.
    model.raiseAuthGeneration();
    EXPECT_EQ(QCoro::waitFor(early), PortalResult{});
    EXPECT_TRUE(portal.server.requests().isEmpty());

    // Changed while the request was on its way.
    FakeResponse slow = FakeResponse::json({{"ok", true}});
    // The reply is held back for 200 ms and the account changes after 50 ms, which leaves time for
    // the request to arrive first. The log count of one confirms that it was really sent.
    slow.headerDelay = std::chrono::milliseconds(200);
    portal.server.route(overview, slow);
    auto inFlight = model.portalCall(overview, u"GET"_s, std::nullopt);
    QTimer::singleShot(50, &model, [&] { model.raiseAuthGeneration(); });
    EXPECT_EQ(QCoro::waitFor(inFlight), PortalResult{});
    EXPECT_EQ(portal.server.requests().size(), 1);

    // Changed while the refreshed cookie was being stored.
    FakeResponse refresh = FakeResponse::json({{"ok", true}});
    refresh.headers.append(
        qMakePair(QByteArray("Set-Cookie"), QByteArray("velmoravpn_session=secret-session; Path=/; Secure")));
    portal.server.route(overview, refresh);
    // The store's own signal triggers the change, so it falls after the reply was accepted and
    // before the caller receives it. A check made only when the reply arrives would miss this
    // moment.
    const auto connection =
        QObject::connect(&cookies, &CookieStore::cookieSet, &model, [&] { model.raiseAuthGeneration(); });
    EXPECT_EQ(call(overview), PortalResult{});
    QObject::disconnect(connection);
}

TEST_F(PortalCallsTest, SessionRefreshKeepsTheValue) {
    QNetworkCookie stored = sessionCookie("secret-session");
    stored.setExpirationDate(clock.now().addDays(1));
    store(stored);
    // Far from the stored expiry of one day, so a refresh cannot be mistaken for the old date. The
    // header below prints this time with a literal GMT, which is right only while the fake clock
    // gives UTC; the C locale keeps day and month names English.
    const QDateTime later = clock.now().addDays(30);

    FakeResponse same = FakeResponse::json({{"ok", true}});
    same.headers.append(
        qMakePair(QByteArray("Set-Cookie"),
                  "velmoravpn_session=secret-session; Path=/; Secure; Expires=" +
                      QLocale::c().toString(later, u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s).toUtf8()));
    portal.server.route(overview, same);
    EXPECT_EQ(call(overview).status, 200);
    QList<QNetworkCookie> now = QCoro::waitFor(cookies.allCookies());
    ASSERT_EQ(now.size(), 1);
    // Compared in whole seconds because an HTTP date carries no milliseconds.
    EXPECT_EQ(now[0].expirationDate().toSecsSinceEpoch(), later.toSecsSinceEpoch()) << "refreshed expiry";

    // The caller still gets this reply with status 200; only its cookie is ignored, which leaves
    // both the stored value and the number of cookies as they were.
    FakeResponse other = FakeResponse::json({{"ok", true}});
    other.headers.append(
        qMakePair(QByteArray("Set-Cookie"), QByteArray("velmoravpn_session=another; Path=/; Secure")));
    portal.server.route(overview, other);
    EXPECT_EQ(call(overview).status, 200);
    now = QCoro::waitFor(cookies.allCookies());
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0].value(), "secret-session") << "a reply never brings in a new session";
}

TEST_F(PortalCallsTest, OldSessionMigration) {
    const QString oldHost = Service::origins().oldPortalHost;
    QNetworkCookie old = sessionCookie("carried", u"."_s + oldHost);
    store(old);
    QCoro::waitFor(model.migrateOldSession());
    QList<QNetworkCookie> all = QCoro::waitFor(cookies.allCookies());
    ASSERT_EQ(all.size(), 2) << "the old cookie stays";
    // The copy is stored after the original and so comes second in the list.
    EXPECT_EQ(all[1].domain(), u"127.0.0.1");
    EXPECT_EQ(all[1].value(), "carried");
    EXPECT_TRUE(all[1].isSecure());
    // 2,592,000 seconds are 30 days of 86,400 seconds, counted from the fake clock's time.
    EXPECT_EQ(all[1].expirationDate().toSecsSinceEpoch(), clock.now().addSecs(2'592'000).toSecsSinceEpoch());

    // With any session cookie of the portal present, even an expired one, nothing moves.
    QTemporaryDir other;
    CookieStore second(other.filePath(u"c.json"_s));
    VelmoraModel secondModel{services(second)};
    QNetworkCookie expired = sessionCookie("expired");
    expired.setExpirationDate(clock.now().addDays(-1));
    QCoro::waitFor(second.setCookie(expired));
    QCoro::waitFor(second.setCookie(old));
    QCoro::waitFor(secondModel.migrateOldSession());
    EXPECT_EQ(QCoro::waitFor(second.allCookies()).size(), 2);
}

TEST_F(PortalCallsTest, SameOriginRedirectsStayOnThePortal) {
    portal.server.route(u"/login/abc"_s, FakeResponse::redirect("/account"));
    portal.server.route(u"/account"_s, FakeResponse::text("home"));
    portal.server.route(u"/away"_s, FakeResponse::redirect("http://127.0.0.2:1/elsewhere"));

    HttpRequest request;
    request.url = portal.server.url(u"/login/abc"_s);
    // Following is chosen per request. With this policy the transport follows the relative
    // redirect to /account, whereas a portal call hands back the 302 itself.
    request.redirectPolicy = sameOriginRedirects();
    HttpResult result = QCoro::waitFor(transport.send(request));
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "home");

    // Only the address changes; the request keeps its policy. The target differs from the portal
    // in host and port, and nothing has to listen there because it must not be contacted.
    request.url = portal.server.url(u"/away"_s);
    result = QCoro::waitFor(transport.send(request));
    EXPECT_EQ(result.status, 302) << "a redirect off the portal comes back as the reply";
}
