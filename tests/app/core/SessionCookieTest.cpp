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
        if (c.expiresIn)
            cookie.setExpirationDate(now.addSecs(*c.expiresIn));
        EXPECT_EQ(isSessionCookie(cookie, now), c.valid);
    }
    Service::configure(ServiceOrigins{});
}

TEST(SessionCookie, HeaderJoinsNameValuePairsInOrder) {
    EXPECT_EQ(cookieHeader({}), QByteArray());
    EXPECT_EQ(cookieHeader({QNetworkCookie("b", "2"), QNetworkCookie("a", "1=x")}), "b=2; a=1=x");
}
