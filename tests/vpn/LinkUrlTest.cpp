/*
 * Gives link texts to LinkUrl::parse and checks the parts it returns. Parts that may be missing
 * are optional, which keeps an absent part apart from an empty one. A malformed link gives no
 * result at all, not a partly filled one.
 */
#include "LinkUrl.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LinkUrl, SplitsAndDecodesComponents) {
    // Splitting comes before percent-decoding: the first raw colon ends the user, while %3A stays
    // in the password, giving "p:w:d". In the same way %26 does not end the value of c.
    const auto url =
        LinkUrl::parse(u"trojan://us%20er:p%3Aw:d@h%2Dx.example:8443/some/path?A=1&b&c=x%26y&=v+w#fr%20ag"_s);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, u"trojan");
    EXPECT_EQ(url->user, u"us er");
    EXPECT_EQ(url->password, u"p:w:d");
    EXPECT_EQ(url->host, u"h-x.example");
    EXPECT_EQ(url->port, 8443);
    ASSERT_EQ(url->queryItems.size(), 4);
    EXPECT_EQ(url->queryItems[0].name, u"A");
    EXPECT_EQ(url->queryItems[0].value, u"1");
    EXPECT_EQ(url->queryItems[1].name, u"b");
    EXPECT_FALSE(url->queryItems[1].value);
    EXPECT_EQ(url->queryItems[2].value, u"x&y");
    EXPECT_EQ(url->queryItems[3].name, u"");
    EXPECT_EQ(url->queryItems[3].value, u"v+w") << "plus stays plus";
    EXPECT_EQ(url->fragment, u"fr ag");
}

TEST(LinkUrl, OptionalParts) {
    auto url = LinkUrl::parse(u"vless://h.example"_s);
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->user);
    EXPECT_FALSE(url->password);
    EXPECT_FALSE(url->port);
    EXPECT_FALSE(url->fragment);
    EXPECT_TRUE(url->queryItems.isEmpty());

    url = LinkUrl::parse(u"vless://u:@[fe80::1]?#"_s);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->password, u"") << "a colon makes an empty password present";
    EXPECT_EQ(url->host, u"fe80::1");
    EXPECT_EQ(url->fragment, u"");
}

TEST(LinkUrl, RejectsMalformedLinks) {
    // The last entry has well-formed escapes, but C3 28 is not valid UTF-8, so the decoded bytes
    // are checked too.
    const QString rejected[] = {
        u"no scheme"_s,         u"://h"_s,
        u"1ab://h"_s,           u"vless://u@h:12a"_s,
        u"vless://u@[::1"_s,    u"vless://u@[::1]x"_s,
        u"vless://u@[zz]:1"_s,  u"vless://u@h^st:1"_s,
        u"vless://u<@h:1"_s,    u"vless://u@h:1?a=%4"_s,
        u"vless://u@h:1/%GG"_s, u"vless://u@h:1#%C3%28"_s,
    };
    for (const QString& link : rejected) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_FALSE(LinkUrl::parse(link));
    }
}
