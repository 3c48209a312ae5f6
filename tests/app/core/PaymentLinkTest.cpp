/*
 * Runs PaymentLink::checked over a table of link texts, checking which of them yield a QUrl and
 * that an accepted text comes back as the same URL that QUrl parses from it.
 */
#include "PaymentLink.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PaymentLinkTest, OnlyPlainHttpsLinksWithAHostAndNoUserInfoOpen) {
    // QUrl turns a scheme into lower case while parsing, so the parsed URL alone cannot tell the
    // upper-case forms below from the accepted ones; refusing them takes a look at the raw text.
    const std::pair<QString, bool> cases[] = {
        {u"https://pay.example.com/checkout/7000?sum=299"_s, true},
        {u"https://another-provider.example.net/p"_s, true},
        {u""_s, false},
        {u"http://pay.example.com/checkout"_s, false},
        {u"HTTPS://pay.example.com/checkout"_s, false},
        {u"Https://pay.example.com/checkout"_s, false},
        {u" https://pay.example.com/checkout"_s, false},
        {u"https://user@pay.example.com/checkout"_s, false},
        {u"https://user:pw@pay.example.com/checkout"_s, false},
        {u"https://:pw@pay.example.com/checkout"_s, false},
        {u"https://pay example.com/checkout"_s, false},
        {u"https://"_s, false},
        {u"https:///checkout"_s, false},
        {u"https://:443/checkout"_s, false},
        {u"https:checkout"_s, false},
        {u"javascript:alert(1)"_s, false},
        {u"pay.example.com/checkout"_s, false},
    };
    for (const auto& [text, opens] : cases) {
        const std::optional<QUrl> url = PaymentLink::checked(text);
        EXPECT_EQ(url.has_value(), opens) << text.toStdString();
        if (url) {
            EXPECT_EQ(*url, QUrl(text));
        }
    }
}
