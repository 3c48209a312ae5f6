/*
 * Checks how login links are recognised, both in pasted text and as links of the application's own
 * scheme, and how the service's addresses follow the configured origins. Both parsers give a link
 * on the current portal origin, so every test calls Service::configure first. That configuration
 * is shared by the process, and the last test, which changes it, ends on the defaults.
 */
#include "VelmoraLoginURL.h"

#include "Service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Twelve characters is the shortest token accepted, and this one mixes letters, digits, "_" and
// "-".
const QString token12 = u"Abc_def-1234"_s;

} // namespace

TEST(VelmoraLoginURL, PastedLinks) {
    ASSERT_TRUE(Service::configure(ServiceOrigins{}));
    const QString portal = Service::portalOrigin();
    const QString token256(256, u'a');
    struct Case {
        QString text;
        std::optional<QString> link;
    };
    // The link is searched for inside the text, and what follows the token is dropped: a query, a
    // fragment or a 257th character. Scheme and host ignore letter case but the path does not, so
    // "/LOGIN/" fails. The origin must match as a whole, which rules out a longer host, another
    // port or a user name.
    const Case cases[] = {
        {portal + u"/login/"_s + token12, portal + u"/login/"_s + token12},
        {u"  Ваша ссылка: "_s + portal + u"/login/"_s + token12 + u" — откройте её\n"_s,
         portal + u"/login/"_s + token12},
        {u"HTTPS://VELMORAVPN.RU/login/"_s + token12, u"https://velmoravpn.ru/login/"_s + token12},
        {portal + u"/LOGIN/"_s + token12, std::nullopt},
        {portal + u"/login/"_s + token12.left(11), std::nullopt},
        {portal + u"/login/"_s + token256, portal + u"/login/"_s + token256},
        {portal + u"/login/"_s + token256 + u"b"_s, portal + u"/login/"_s + token256},
        {portal + u"/login/"_s + token12 + u"?utm=1#x"_s, portal + u"/login/"_s + token12},
        {u"http://velmoravpn.ru/login/"_s + token12, std::nullopt},
        {u"https://other.example/login/"_s + token12, std::nullopt},
        {u"https://velmoravpn.ru.evil.example/login/"_s + token12, std::nullopt},
        {u"https://velmoravpn.ru:8443/login/"_s + token12, std::nullopt},
        {u"https://user@velmoravpn.ru/login/"_s + token12, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto url = VelmoraLoginURL::parse(c.text);
        // Stops here on a mismatch, because c.link is dereferenced below whenever a link was
        // found.
        ASSERT_EQ(url.has_value(), c.link.has_value());
        if (url) {
            EXPECT_EQ(url->toString(), *c.link);
        }
    }
}

TEST(VelmoraLoginURL, DeepLinks) {
    ASSERT_TRUE(Service::configure(ServiceOrigins{}));
    struct Case {
        QString link;
        bool accepted;
    };
    // Here the entire link must fit, unlike in pasted text: 257 characters are refused rather than
    // cut, and so is a query or fragment. "login" stands in the host's place, so its letter case
    // is free, and one slash after the token is allowed.
    const Case cases[] = {
        {u"velmoravpn://login/"_s + token12, true},
        {u"VELMORAVPN://LOGIN/"_s + token12, true},
        {u"velmoravpn://login/"_s + token12 + u"/"_s, true},
        {u"velmoravpn://login/"_s + token12 + u"/more"_s, false},
        {u"velmoravpn://login/"_s + token12 + u"?x=1"_s, false},
        {u"velmoravpn://login/"_s + token12 + u"#x"_s, false},
        {u"velmoravpn://login:8080/"_s + token12, false},
        {u"velmoravpn://user@login/"_s + token12, false},
        {u"velmoravpn://login/"_s + QString(257, u'a'), false},
        {u"velmoravpn://login/bad.token.here"_s, false},
        {u"velmoravpn://other/"_s + token12, false},
        {u"https://login/"_s + token12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const auto url = VelmoraLoginURL::parseDeepLink(QUrl(c.link));
        EXPECT_EQ(url.has_value(), c.accepted);
        if (url) {
            // The result is the portal's web link, and the token keeps its letter case even when
            // the rest came in capitals.
            EXPECT_EQ(url->toString(), Service::portalOrigin() + u"/login/"_s + token12);
        }
    }
}

TEST(Service, OriginsAndPortalChecks) {
    ServiceOrigins test;
    test.portal = QUrl(u"http://127.0.0.1:8123"_s);
    ASSERT_TRUE(Service::configure(test));
    EXPECT_EQ(Service::portalOrigin(), u"http://127.0.0.1:8123");
    EXPECT_EQ(Service::ai().toString(), u"http://127.0.0.1:8123/ai");
    // Scheme, host and port must all agree: the next two lines change only the port, then only the
    // scheme.
    EXPECT_TRUE(Service::isPortalUrl(QUrl(u"http://127.0.0.1:8123/api/x"_s)));
    EXPECT_FALSE(Service::isPortalUrl(QUrl(u"http://127.0.0.1:8124/api/x"_s)));
    EXPECT_FALSE(Service::isPortalUrl(QUrl(u"https://127.0.0.1:8123/api/x"_s)));
    // The parser follows the configured origin, so plain HTTP is accepted here although the
    // default portal refuses it.
    EXPECT_TRUE(VelmoraLoginURL::parse(u"http://127.0.0.1:8123/login/"_s + token12));

    ServiceOrigins bad;
    bad.portal = QUrl(u"http://portal.example"_s);
    EXPECT_FALSE(Service::configure(bad)) << "plain HTTP only on loopback";
    bad.portal = QUrl(u"https://portal.example/path"_s);
    EXPECT_FALSE(Service::configure(bad));
    EXPECT_EQ(Service::portalHost(), u"127.0.0.1") << "a refused configuration changes nothing";

    // Empty origins stand for the production addresses, which also resets what this test changed.
    ASSERT_TRUE(Service::configure(ServiceOrigins{}));
    EXPECT_EQ(Service::base().toString(), u"https://velmoravpn.ru");
    EXPECT_EQ(Service::chat().toString(), u"https://chat.velmoravpn.ru/");
    EXPECT_EQ(Service::kino().toString(), u"https://velmoravpn.ru/kino");
}
