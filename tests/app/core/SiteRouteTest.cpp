/*
 * Checks how a route chooses between a site's standard address and its alternate port 2053, and
 * how long it keeps that choice. The fixture replaces the network with a probe that answers from
 * two maps and logs each question, and replaces time with a fake clock, so a test sets the
 * answers, picks a URL and then reads the log. The last test runs the real probe over HTTP against
 * a local server.
 */
#include "SiteRoute.h"

#include "FakeClock.h"
#include "FakePortal.h"
#include "HttpTransport.h"
#include "Service.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The production origins: the portal and chat hosts without a port.
class SiteRouteTest : public ::testing::Test {
protected:
    // The origins belong to the process, so they are reset here in case an earlier test left
    // others behind.
    SiteRouteTest() { Service::configure(ServiceOrigins{}); }

    QUrl pick(const QUrl& url) { return QCoro::waitFor(route.pick(url)); }

    FakeClock clock;
    // Which ports answer, per host; a port missing from the map does not answer.
    QHash<QString, bool> standardAnswers, altAnswers;
    QStringList probes;
    // A probe without a port is logged as "host:-", which tells the standard address from
    // "host:2053". The lambda uses the maps and the log through `this`, so they are declared
    // before the route.
    SiteRoute route{[this](QString host, std::optional<int> port) -> QCoro::Task<bool> {
                        probes.append(host + u':' + (port ? QString::number(*port) : u"-"_s));
                        const bool answers = port ? altAnswers.value(host) : standardAnswers.value(host);
                        co_return answers;
                    },
                    clock};
    const QUrl portalPage{u"https://velmoravpn.ru/ai"_s};
    const QUrl chatPage{u"https://chat.velmoravpn.ru/"_s};
};

} // namespace

TEST_F(SiteRouteTest, OtherHostsAndExplicitPortsPassWithoutProbe) {
    // An explicit ":443" is also left alone, although it is the default port of https: a written
    // port counts as the caller's choice.
    for (const char* url : {"https://example.com/x", "https://velmoravpn.ru:443/ai",
                            "https://velmoravpn.ru:2053/ai", "https://VELMORA.example/", "file:///tmp/x"})
        EXPECT_EQ(pick(QUrl(QString::fromUtf8(url))), QUrl(QString::fromUtf8(url))) << url;
    EXPECT_TRUE(probes.isEmpty());
}

TEST_F(SiteRouteTest, PicksAndRemembersPerHost) {
    struct Case {
        const char* name;
        bool standard, alt;
        bool movesToAlt;
        QStringList probes;
    };
    // The alternate port is asked only after the standard one fails. If neither answers, the URL
    // stays as it was.
    const Case cases[] = {
        {"standard answers", true, false, false, {u"velmoravpn.ru:-"_s}},
        {"only alternate answers", false, true, true, {u"velmoravpn.ru:-"_s, u"velmoravpn.ru:2053"_s}},
        {"neither answers", false, false, false, {u"velmoravpn.ru:-"_s, u"velmoravpn.ru:2053"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(10000); // every earlier decision has aged out
        probes.clear();
        standardAnswers[u"velmoravpn.ru"_s] = c.standard;
        altAnswers[u"velmoravpn.ru"_s] = c.alt;
        const QUrl expected = c.movesToAlt ? QUrl(u"https://velmoravpn.ru:2053/ai"_s) : portalPage;
        EXPECT_EQ(pick(portalPage), expected);
        EXPECT_EQ(probes, c.probes);

        // Within 300 s the decision stands, whatever the network does meanwhile.
        standardAnswers[u"velmoravpn.ru"_s] = !c.standard;
        // Exactly 300 s is still inside the period. The answer was flipped just before, and an
        // unchanged log shows that nobody asked for it.
        clock.advance(300);
        EXPECT_EQ(pick(portalPage), expected);
        EXPECT_EQ(probes, c.probes);
        clock.advance(1);
        pick(portalPage);
        // The log keeps growing from the first pick, so the first case goes from one entry to
        // three: the standard address now fails and the alternate is tried as well.
        EXPECT_GT(probes.size(), c.probes.size()) << "301 s later the host is probed again";
    }
}

TEST_F(SiteRouteTest, HostsAreDecidedSeparately) {
    altAnswers[u"chat.velmoravpn.ru"_s] = true;
    standardAnswers[u"velmoravpn.ru"_s] = true;
    EXPECT_EQ(pick(chatPage), QUrl(u"https://chat.velmoravpn.ru:2053/"_s));
    EXPECT_EQ(pick(portalPage), portalPage);
    EXPECT_EQ(pick(QUrl(u"https://chat.velmoravpn.ru/api/x?y=1"_s)),
              QUrl(u"https://chat.velmoravpn.ru:2053/api/x?y=1"_s));
    // Chat costs two probes (standard, then alternate) and the portal one. The third pick reuses
    // the decision for chat and adds none.
    EXPECT_EQ(probes.size(), 3);
}

// The real probe: a HEAD request for /robots.txt on loopback.
TEST(SiteRouteProbeTest, AnyReplyBelow500CountsAsReachable) {
    FakePortal portal;
    HttpTransport transport;
    const SiteRoute::Probe probe = SiteRoute::transportProbe(transport);
    const int port = portal.server.port();

    EXPECT_TRUE(QCoro::waitFor(probe(u"127.0.0.1"_s, port))) << "404 counts";
    ASSERT_EQ(portal.server.requests().size(), 1);
    EXPECT_EQ(portal.server.requests()[0].method, "HEAD");
    EXPECT_EQ(portal.server.requests()[0].path(), u"/robots.txt");

    portal.server.route(u"/robots.txt"_s, FakeResponse::text("", 503));
    EXPECT_FALSE(QCoro::waitFor(probe(u"127.0.0.1"_s, port)));
    portal.server.route(u"/robots.txt"_s, FakeResponse::text("", 403));
    EXPECT_TRUE(QCoro::waitFor(probe(u"127.0.0.1"_s, port)));

    // Listening lets the system choose a free port; closing it again gives a port where a
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    EXPECT_FALSE(QCoro::waitFor(probe(u"127.0.0.1"_s, closedPort)));
}
