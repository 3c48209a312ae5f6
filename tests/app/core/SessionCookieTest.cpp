/*
 * Checks which cookie counts as the portal's session and what Cookie header is built from a list
 * of stored cookies. The portal host comes from Service::configure, which is state of the whole
 * process, so the tests that set it put the default origins back at their end. The current time is
 * passed in as a fixed `now`, which lets the cases sit exactly on the edge of expiry.
 */
#include "SessionCookie.h"

#include "Service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SessionCookie, RuleAtTheGivenTime) {
    ServiceOrigins origins;
    origins.portal = QUrl(u"https://Portal.Example"_s);
    ASSERT_TRUE(Service::configure(origins));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    struct Case {
        QByteArray name;
        QString domain;
        bool secure;
        std::optional<qint64> expiresIn; // seconds after now; none for a cookie of the browser session
        bool valid;
    };
    // Letter case and dots at either end of the domain make no difference, so "..PORTAL.example.."
    // matches portal.example. The name is compared exactly, and a longer domain such as
    // portal.example.net is another host.
    const Case cases[] = {
        {"velmoravpn_session", u"portal.example"_s, true, std::nullopt, true},
        {"velmoravpn_session", u"..PORTAL.example.."_s, true, 1, true},
        {"velmoravpn_session", u"portal.example"_s, true, 0, false}, // expiring now is expired
        {"velmoravpn_session", u"portal.example"_s, false, std::nullopt, false},
        {"Velmoravpn_session", u"portal.example"_s, true, std::nullopt, false},
        {"velmoravpn_session", u"portal.example.net"_s, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.domain.toStdString());
        QNetworkCookie cookie(c.name, "v");
        cookie.setDomain(c.domain);
        cookie.setSecure(c.secure);
        // A QNetworkCookie without an expiration date is a session cookie, so there is nothing to
        // compare with `now`.
        if (c.expiresIn)
            cookie.setExpirationDate(now.addSecs(*c.expiresIn));
        EXPECT_EQ(isSessionCookie(cookie, now), c.valid);
    }
    Service::configure(ServiceOrigins{});
}

TEST(SessionCookie, HeaderJoinsNameValuePairsInOrder) {
    EXPECT_EQ(cookieHeader({}), QByteArray());
    // The list order is kept rather than sorted, and a value with its own equals sign goes out
    // unescaped.
    EXPECT_EQ(cookieHeader({QNetworkCookie("b", "2"), QNetworkCookie("a", "1=x")}), "b=2; a=1=x");
}

TEST(SessionCookie, PortalHeaderCarriesWhatABrowserWouldSendAndOnlyWithASession) {
    ServiceOrigins origins;
    origins.portal = QUrl(u"https://portal.velmoravpn.ru"_s);
    ASSERT_TRUE(Service::configure(origins));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const auto cookie = [&](const QByteArray& name, const QString& domain,
                            std::optional<qint64> expiresIn = {}) {
        // The value is the first three letters of the name, so "velmoravpn_session" carries "vel"
        // and the expected header shows which cookies went in.
        QNetworkCookie c(name, name.left(3));
        c.setDomain(domain);
        c.setSecure(true);
        if (expiresIn)
            c.setExpirationDate(now.addSecs(*expiresIn));
        return c;
    };
    const QNetworkCookie session = cookie("velmoravpn_session", u"portal.velmoravpn.ru"_s);
    struct Case {
        const char* what;
        QList<QNetworkCookie> cookies;
        std::optional<QByteArray> header;
    };
    // A leading dot makes a domain cookie, which enclosed hosts receive too: ".velmoravpn.ru"
    // reaches the portal, while "velmoravpn.ru" without the dot belongs to that host alone. The
    // session itself must name the portal host, so on ".velmoravpn.ru" it yields no header.
    const Case cases[] = {
        {"the session alone", {session}, "velmoravpn_session=vel"},
        {"the portal's own and its enclosing domain's cookies, in order",
         {cookie("a", u".velmoravpn.ru"_s), session, cookie("b", u".portal.velmoravpn.ru"_s)},
         "a=a; velmoravpn_session=vel; b=b"},
        {"other hosts and domains that merely contain the portal's parent",
         {cookie("ru", u".ru"_s), cookie("tld", u"ru"_s), cookie("near", u"notvelmoravpn.ru"_s),
          cookie("sub", u"x.portal.velmoravpn.ru"_s), cookie("sib", u"other.velmoravpn.ru"_s),
          cookie("host", u"velmoravpn.ru"_s), cookie("far", u"velmoravpn.ru.example"_s), session},
         "velmoravpn_session=vel"},
        {"an expired cookie stays home",
         {cookie("old", u".velmoravpn.ru"_s, -1), session},
         "velmoravpn_session=vel"},
        {"no session: nothing", {cookie("a", u".velmoravpn.ru"_s)}, std::nullopt},
        {"a name that only ends like the session's",
         {cookie("xvelmoravpn_session", u"portal.velmoravpn.ru"_s)},
         std::nullopt},
        {"an expired session", {cookie("velmoravpn_session", u"portal.velmoravpn.ru"_s, 0)}, std::nullopt},
        {"the session of another host", {cookie("velmoravpn_session", u".velmoravpn.ru"_s)}, std::nullopt},
        {"nothing stored", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(portalCookieHeader(c.cookies, now), c.header);
    }
    Service::configure(ServiceOrigins{});
}
