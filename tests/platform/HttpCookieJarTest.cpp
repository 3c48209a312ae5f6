/*
 * Checks which cookies a jar accepts, which it sends to a given address, and how later replies
 * replace or delete them. The helper set() feeds it Set-Cookie text as if received from an
 * address; cookiesFor() then picks those for a request, while cookies() lists everything held.
 * Both results are compared by name and order, since order matters in the Cookie header.
 */
#include "HttpCookieJar.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Names of the cookies, in order, as one comparable text.
QByteArray names(const QList<QNetworkCookie>& cookies) {
    QByteArrayList list;
    for (const QNetworkCookie& cookie : cookies)
        list += cookie.name();
    return list.join(' ');
}

// Several cookies can be given at once, separated by newlines, as parseCookies splits them.
void set(HttpCookieJar& jar, const char* url, const QByteArray& setCookie) {
    jar.setCookiesFrom(QNetworkCookie::parseCookies(setCookie), QUrl(url));
}

TEST(HttpCookieJarTest, CookiesGoWhereABrowserSendsThem) {
    HttpCookieJar jar;
    const char* portal = "https://portal.velmora.test/login/abc";
    set(jar, portal, "host=1; Path=/");
    set(jar, portal, "dom=2; Domain=velmora.test; Path=/");
    set(jar, portal, "deep=3; Path=/cabinet");
    set(jar, portal, "sec=4; Secure; Path=/");
    set(jar, portal, "dir=5"); // the path of the setting address's folder
    set(jar, portal, "foreign=6; Domain=other.test; Path=/");
    set(jar, "https://portal.velmora.co.uk/", "suffix=7; Domain=co.uk; Path=/"); // a public suffix
    set(jar, "http://portal.velmora.test/", "plainsec=8; Secure; Path=/"); // Secure needs a secure sender
    set(jar, "http://127.0.0.1:1/", "loop=9; Secure; Path=/");

    // Longer paths come first, then the order of setting: "deep" with /cabinet precedes "host".
    // Paths match by whole segments, so /cabinetx does not get "deep", and portalvelmora.test is
    // no subdomain of velmora.test.
    const std::pair<const char*, QByteArray> cases[] = {
        {"https://portal.velmora.test/", "host dom sec"},
        {"https://portal.velmora.test/cabinet/x", "deep host dom sec"},
        {"https://portal.velmora.test/cabinetx", "host dom sec"},
        {"https://portal.velmora.test/login/y", "dir host dom sec"},
        {"https://PORTAL.velmora.test:2053/", "host dom sec"},
        {"http://portal.velmora.test/", "host dom"},
        {"https://chat.velmora.test/", "dom"}, // a host-only cookie stays on its host
        {"https://velmora.test/", "dom"},
        {"https://portalvelmora.test/", ""},
        {"https://other.test/", ""},
        {"https://portal.velmora.co.uk/", ""},
        {"https://other.co.uk/", ""},
        {"http://127.0.0.1:2/", "loop"}, // plain http to loopback counts as secure, on any port
        {"http://localhost/", ""},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(names(jar.cookiesFor(QUrl(url))), expected) << url;
    // Lists what was accepted, in the order it was set: "foreign", "suffix" and "plainsec" were
    // turned away on arrival, not merely held back when sending.
    EXPECT_EQ(names(jar.cookies()), "host dom deep sec dir loop");
}

TEST(HttpCookieJarTest, ALaterReplyReplacesOrDeletesItsNamesakeOnly) {
    HttpCookieJar jar;
    const char* portal = "https://portal.velmora.test/";
    set(jar, portal, "a=1; Path=/\nb=1; Path=/\nc=1; Path=/\nd=1; Path=/");
    set(jar, "https://chat.velmora.test/", "a=; Path=/; Max-Age=0"); // another host's namesake
    set(jar, portal, "a=2; Path=/");
    set(jar, portal, "b=; Path=/; Max-Age=0");
    set(jar, portal, "c=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
    set(jar, portal, "d=1; Path=/other; Max-Age=0"); // another path: a different cookie
    // Taken before the cookie is set, so the expiry can differ by the time the test takes; five
    // seconds are allowed.
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(3600);
    set(jar, portal, "e=1; Path=/; Max-Age=3600");

    const QList<QNetworkCookie> all = jar.cookies();
    // A replaced cookie moves to the end: "b" and "c" are deleted, "a" is set again after "d", and
    // "e" comes last.
    EXPECT_EQ(names(all), "d a e");
    EXPECT_EQ(all.value(1).value(), "2");
    EXPECT_NEAR(all.value(2).expirationDate().toSecsSinceEpoch(), later.toSecsSinceEpoch(), 5);
    EXPECT_EQ(HttpCookieJar::headerValue(jar.cookiesFor(QUrl(portal))), "d=1; a=2; e=1");
}

} // namespace
