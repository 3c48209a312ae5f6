/*
 * Pins down which path and method pairs the native API list lets through, and which paths count as
 * media files. Tables of cases go through expectAll to NativeAPIPaths::allowed, grouped by kind of
 * rule: exact paths, patterns, prefixes and path components. The kinds differ in strictness, for
 * example over leading zeros and doubled slashes, so moving a path from one kind to another
 * changes what it accepts. Media paths have a check of their own and are not in the API list.
 */
#include "NativeAPIPaths.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Case {
    QString path;
    QString method;
    bool allowed;
};

void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The expectation below is the same source line for each row, so the trace is what tells
        // which pair failed.
        SCOPED_TRACE((c.method + u' ' + c.path).toStdString());
        EXPECT_EQ(NativeAPIPaths::allowed(c.path, c.method), c.allowed);
    }
}

} // namespace

TEST(NativeAPIPaths, ExactPathsByMethod) {
    // An exact path is compared character by character, including case and a trailing slash, and
    // the method has to be upper-case. A path open to one method stays closed to the others, as
    // with GET and POST on shares.
    expectAll({
        {u"/api/miniapp/shares"_s, u"GET"_s, true},
        {u"/api/miniapp/shares"_s, u"POST"_s, false},
        {u"/api/miniapp/shares/invite"_s, u"POST"_s, true},
        {u"/api/miniapp/shares/invite"_s, u"GET"_s, false},
        {u"/api/messenger/sso"_s, u"GET"_s, true},
        {u"/api/messenger/sso"_s, u"get"_s, false},
        {u"/api/messenger/sso/"_s, u"GET"_s, false},
        {u"/API/messenger/sso"_s, u"GET"_s, false},
        {u"/api/desktop/v1/problem"_s, u"POST"_s, true},
        {u"/api/desktop/v1/problem"_s, u"PUT"_s, false},
    });
}

TEST(NativeAPIPaths, Patterns) {
    // Ids here are written without a leading zero, so chats/5 passes and chats/05 does not. Query
    // values are checked too: a model key may contain an underscore but not a hyphen, `before` may
    // not be 0, and `days` accepts 365 but neither 0 nor 10000. The last two rows end in a line
    // break; in a regular expression a plain `$` also matches before a final newline, so the
    // patterns need a strict end.
    expectAll({
        {u"/api/miniapp/chats/5"_s, u"PATCH"_s, true},
        {u"/api/miniapp/chats/5"_s, u"DELETE"_s, true},
        {u"/api/miniapp/chats/5"_s, u"GET"_s, false},
        {u"/api/miniapp/chats/05"_s, u"PATCH"_s, false},
        {u"/api/miniapp/chats/05"_s, u"DELETE"_s, false},
        {u"/api/miniapp/chats/5/messages"_s, u"GET"_s, true},
        {u"/api/miniapp/chats/5/message"_s, u"POST"_s, true},
        {u"/api/miniapp/chats?model_key=gpt_4o"_s, u"POST"_s, true},
        {u"/api/miniapp/memories?model_key=gpt_4o"_s, u"GET"_s, true},
        {u"/api/miniapp/memories?model_key=gpt-4o"_s, u"GET"_s, false},
        {u"/api/miniapp/memories/3?model_key=m"_s, u"DELETE"_s, true},
        {u"/api/miniapp/memories/3?model_key=m"_s, u"GET"_s, false},
        {u"/api/miniapp/ai/images/generate"_s, u"POST"_s, true},
        {u"/api/miniapp/ai/videos/buy"_s, u"POST"_s, true},
        {u"/api/miniapp/ai/payments/topup?model_key=m"_s, u"POST"_s, true},
        {u"/api/miniapp/ai/payment-info/subscription?model_key=m"_s, u"GET"_s, true},
        {u"/api/miniapp/ai/payments/12"_s, u"GET"_s, true},
        {u"/api/miniapp/support/tickets"_s, u"GET"_s, true},
        {u"/api/miniapp/support/tickets/4"_s, u"GET"_s, true},
        {u"/api/miniapp/support/tickets/4?before=9"_s, u"GET"_s, true},
        {u"/api/miniapp/support/tickets/4?before=0"_s, u"GET"_s, false},
        {u"/api/miniapp/support/tickets/4/reply"_s, u"POST"_s, true},
        {u"/api/miniapp/vpn/v5/subscriptions/7/quote?kind=extend&days=365"_s, u"GET"_s, true},
        {u"/api/miniapp/vpn/v5/subscriptions/7/quote?kind=extend&days=10000"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/v5/subscriptions/7/quote?kind=extend&days=0"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/v5/subscriptions/7/order?kind=extend"_s, u"POST"_s, true},
        {u"/api/miniapp/vpn/v2/overview"_s, u"GET"_s, true},
        {u"/api/miniapp/vpn/v2/subscriptions/7/link"_s, u"GET"_s, true},
        {u"/api/miniapp/vpn/v2/overview\n"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/v2/overview\u2028"_s, u"GET"_s, false},
    });
}

TEST(NativeAPIPaths, PrefixRules) {
    // The id is read as a number and has to be positive, so "+12" and "012" pass here although a
    // pattern would refuse such a zero. An empty, negative or non-numeric id fails. The 20-digit
    // subscription id is beyond the 64-bit range and must fail as well, not wrap round to some
    // other number. Nothing may follow the bundle's single query item.
    expectAll({
        {u"/api/miniapp/shares/12/leave"_s, u"POST"_s, true},
        {u"/api/miniapp/shares/+12/leave"_s, u"POST"_s, true},
        {u"/api/miniapp/shares/012/leave"_s, u"POST"_s, true},
        {u"/api/miniapp/shares/0/leave"_s, u"POST"_s, false},
        {u"/api/miniapp/shares/-3/leave"_s, u"POST"_s, false},
        {u"/api/miniapp/shares/x/leave"_s, u"POST"_s, false},
        {u"/api/miniapp/shares//leave"_s, u"POST"_s, false},
        {u"/api/miniapp/shares/leave"_s, u"POST"_s, false},
        {u"/api/miniapp/shares/12/leave"_s, u"GET"_s, false},
        {u"/api/desktop/v1/whitelist-bundle?subscription_id=5"_s, u"GET"_s, true},
        {u"/api/desktop/v1/whitelist-bundle?subscription_id=5&x=1"_s, u"GET"_s, false},
        {u"/api/desktop/v1/whitelist-bundle?subscription_id=99999999999999999999"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/v7/promo/redemptions/42"_s, u"GET"_s, true},
        {u"/api/miniapp/vpn/v7/promo/redemptions/"_s, u"GET"_s, false},
    });
}

TEST(NativeAPIPaths, ComponentRules) {
    // The path is split at its slashes and empty parts are dropped, which is why doubled and
    // trailing slashes still match. Under devices, "current" can be read but not deleted, while a
    // numbered device can be deleted but not read.
    expectAll({
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices"_s, u"GET"_s, true},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices/"_s, u"GET"_s, true},
        {u"//api/miniapp/vpn/v6//subscriptions/5/devices"_s, u"GET"_s, true},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices/current"_s, u"GET"_s, true},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices/current"_s, u"DELETE"_s, false},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices/9"_s, u"DELETE"_s, true},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices/9"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/v6/subscriptions/0/devices"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/subscriptions/5/title"_s, u"POST"_s, true},
        {u"/api/miniapp/vpn/subscriptions/5/title"_s, u"PATCH"_s, false},
    });
}

TEST(NativeAPIPaths, UnsafePathsAreRefusedBeforeAnyRule) {
    const QString tail = u"/api/miniapp/vpn/v6/subscriptions/5/devices"_s;
    // Leading slashes bring a valid path to exactly 4096 characters. The component rules ignore
    // them, so this path is allowed, and the same path with one more slash can fail through its
    // length alone.
    QString atLimit = QString(4096 - tail.size(), u'/') + tail;
    // A fragment, a percent sign, two dots in a row, a backslash or a control character refuses
    // the path whatever follows. The dots count even inside a name such as "..x", and the escape
    // is refused in upper and lower case, so no encoded dot gets as far as the rules.
    expectAll({
        {atLimit, u"GET"_s, true},
        {u'/' + atLimit, u"GET"_s, false},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices#x"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices/%2E%2E"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices/..x"_s, u"GET"_s, false},
        {u"/api/miniapp/shares\\"_s, u"GET"_s, false},
        {u"/api/miniapp/vpn/v6/subscriptions/5/devices\t"_s, u"GET"_s, false},
        {u"/api/miniapp/shares/1%2e/leave"_s, u"POST"_s, false},
    });
}

TEST(NativeAPIPaths, MediaPaths) {
    struct MediaCase {
        QString path;
        bool media;
    };
    // A media path ends in a number without a leading zero and carries no query or line break. The
    // last row has digits alone after the folder, but 240 of them, and is still refused.
    const MediaCase cases[] = {
        {u"/api/miniapp/ai/images/7"_s, true},    {u"/api/miniapp/ai/videos/123"_s, true},
        {u"/api/miniapp/ai/images/07"_s, false},  {u"/api/miniapp/ai/images/7?x=1"_s, false},
        {u"/api/miniapp/ai/images/7\n"_s, false}, {u"/api/miniapp/ai/images/"_s + QString(240, u'1'), false},
    };
    for (const MediaCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(NativeAPIPaths::media(c.path), c.media);
    }
    // A media file is not an API call: the general check refuses the path that the media check
    // accepts.
    EXPECT_FALSE(NativeAPIPaths::allowed(u"/api/miniapp/ai/images/7"_s, u"GET"_s));
}
