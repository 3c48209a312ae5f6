/*
 * Decides from path and method whether a portal request may be made; what no rule names is
 * refused. A path must first pass a test of its length and characters, and then match one rule: a
 * fixed list, an anchored pattern, or a check that cuts the path up and tests its numbers. The
 * rules see the path as text, query included, so an unexpected parameter makes it a different
 * path. Media files have a separate test that does not use these rules.
 */
#include "NativeAPIPaths.h"

#include "TextRules.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>

using namespace Qt::StringLiterals;

namespace NativeAPIPaths {
namespace {

constexpr qsizetype maxPathCharacters = 4096;
constexpr qsizetype maxMediaPathCharacters = 256;

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

// Characters as a user sees them; a text with no more code units than the limit needs no counting.
bool longerThan(const QString& text, qsizetype characters) {
    return text.size() > characters && TextRules::characterCount(text) > characters;
}

// Anchored at the very start and end of the text, so no trailing line break can slip past the end.
QRegularExpression anchored(const QString& pattern) {
    // The wrapper also groups the pattern, so an alternation in it is bound at both ends as a
    // whole. optimize() compiles it now instead of at a later match.
    QRegularExpression rx(QRegularExpression::anchoredPattern(pattern));
    rx.optimize();
    return rx;
}

// Compared whole and case-sensitively: "/api/miniapp/me" passes, "/api/miniapp/me?x=1" does not.
const QStringList exactGet = {
    u"/api/account/security-events"_s,
    u"/api/account/sessions"_s,
    u"/api/miniapp/me"_s,
    u"/api/miniapp/ai/images"_s,
    u"/api/miniapp/ai/videos"_s,
    u"/api/messenger/sso"_s,
    u"/api/miniapp/vpn/v3/checkout/plans"_s,
    u"/api/miniapp/protect"_s,
    u"/api/miniapp/traffic"_s,
    u"/api/miniapp/referral"_s,
    u"/api/miniapp/shares"_s,
};

const QStringList exactPost = {
    u"/api/account/security-events/read"_s,
    u"/api/account/sessions/end"_s,
    u"/api/miniapp/vpn/v3/checkout/order"_s,
    u"/api/miniapp/protect/toggle"_s,
    u"/api/miniapp/protect/buy"_s,
    u"/api/miniapp/support/ticket"_s,
    u"/api/miniapp/vpn/v7/promo/check"_s,
    u"/api/miniapp/vpn/v7/promo/redeem"_s,
    u"/api/miniapp/support/link"_s,
    u"/api/miniapp/protect/link"_s,
    u"/api/desktop/v1/logs"_s,
    u"/api/desktop/v1/problem"_s,
    u"/api/miniapp/shares/invite"_s,
};

struct PatternRule {
    QRegularExpression rx;
    QStringList methods;
};

// Built on the first call, which the language makes safe when threads race for it, and only read
// afterwards. The size is part of the type: a rule beyond it does not compile, and an unfilled
// place has no methods and so allows nothing. Numbers in paths start with 1-9, so 0, signs and
// leading zeros do not match; `days` runs from 1 to 9999.
const std::array<PatternRule, 16>& patternRules() {
    static const std::array<PatternRule, 16> rules = {{
        {anchored(u"/api/miniapp/ai/(images|videos)/(generate|buy)"_s), {u"POST"_s}},
        {anchored(u"/api/miniapp/memories\\?model_key=[A-Za-z0-9_]+"_s), {u"GET"_s, u"POST"_s}},
        {anchored(u"/api/miniapp/memories/[1-9][0-9]*\\?model_key=[A-Za-z0-9_]+"_s),
         {u"PATCH"_s, u"DELETE"_s}},
        {anchored(u"/api/miniapp/chats\\?model_key=[a-zA-Z0-9_]+"_s), {u"GET"_s, u"POST"_s}},
        {anchored(u"/api/miniapp/chats/[1-9][0-9]*"_s), {u"PATCH"_s, u"DELETE"_s}},
        {anchored(u"/api/miniapp/chats/[1-9][0-9]*/messages"_s), {u"GET"_s}},
        {anchored(u"/api/miniapp/chats/[1-9][0-9]*/message"_s), {u"POST"_s}},
        {anchored(u"/api/miniapp/ai/payment-info/(subscription|topup)\\?model_key=[A-Za-z0-9_]+"_s),
         {u"GET"_s}},
        {anchored(u"/api/miniapp/ai/payments/(subscription|topup)\\?model_key=[A-Za-z0-9_]+"_s), {u"POST"_s}},
        {anchored(u"/api/miniapp/ai/payments/[1-9][0-9]*"_s), {u"GET"_s}},
        {anchored(u"/api/miniapp/support/tickets(/[1-9][0-9]*(\\?before=[1-9][0-9]*))?"_s), {u"GET"_s}},
        {anchored(u"/api/miniapp/support/tickets/[1-9][0-9]*"_s), {u"GET"_s}},
        {anchored(u"/api/miniapp/support/tickets/[1-9][0-9]*/reply"_s), {u"POST"_s}},
        {anchored(
             u"/api/miniapp/vpn/v5/subscriptions/[1-9][0-9]*/quote\\?kind=extend&days=[1-9][0-9]{0,3}"_s),
         {u"GET"_s}},
        {anchored(u"/api/miniapp/vpn/v5/subscriptions/[1-9][0-9]*/order\\?kind=extend"_s), {u"POST"_s}},
        {anchored(u"/api/miniapp/vpn/v2/(overview|subscriptions/[1-9][0-9]*/link)"_s), {u"GET"_s}},
    }};
    return rules;
}

// For GET, everything after the prefix must be the number: "subscription_id=42" passes,
// "subscription_id=42&x=1" does not. DELETE and PATCH have no rule here.
bool prefixRuleAllows(const QString& path, const QString& method) {
    if (method == u"GET") {
        for (const QString& prefix : {u"/api/miniapp/vpn/v7/promo/redemptions/"_s,
                                      u"/api/desktop/v1/whitelist-bundle?subscription_id="_s}) {
            if (path.startsWith(prefix) && isPositiveNumber(QStringView(path).mid(prefix.size())))
                return true;
        }
        return false;
    }
    if (method == u"POST") {
        static const QString prefix = u"/api/miniapp/shares/"_s;
        static const QString suffix = u"/leave"_s;
        if (!path.startsWith(prefix) || !path.endsWith(suffix))
            return false;
        // The number lies between prefix and suffix; "/api/miniapp/shares/leave" leaves nothing between.
        const QStringView middle = QStringView(path).mid(prefix.size());
        // "/api/miniapp/shares/7/leave" leaves "7/leave", 7 characters against the suffix's 6, and
        // chopping gives "7". "/api/miniapp/shares/leave" passes both tests above because they
        // share a slash, but leaves only "leave", 5 characters, too few to chop.
        if (middle.size() < suffix.size())
            return false;
        return isPositiveNumber(middle.chopped(suffix.size()));
    }
    return false;
}

// Pieces are either a literal or "#", a positive number.
bool piecesMatch(const QStringList& pieces, std::initializer_list<const char16_t*> expected) {
    // Equal counts keep the index below in range and stop a longer path from matching by its
    // beginning.
    if (pieces.size() != qsizetype(expected.size()))
        return false;
    qsizetype i = 0;
    for (const char16_t* piece : expected) {
        const QStringView want(piece);
        if (want == u"#" ? !isPositiveNumber(pieces[i]) : pieces[i] != want)
            return false;
        ++i;
    }
    return true;
}

bool componentRuleAllows(const QString& path, const QString& method) {
    // Empty parts are dropped, so doubled or trailing slashes do not count. A query stays in the
    // last piece, so "title?x=1" is not "title".
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (method == u"POST")
        return piecesMatch(pieces, {u"api", u"miniapp", u"vpn", u"subscriptions", u"#", u"title"});
    if (method == u"GET")
        return piecesMatch(pieces, {u"api", u"miniapp", u"vpn", u"v6", u"subscriptions", u"#", u"devices"}) ||
               piecesMatch(pieces, {u"api", u"miniapp", u"vpn", u"v6", u"subscriptions", u"#", u"devices",
                                    u"current"});
    if (method == u"DELETE")
        return piecesMatch(pieces,
                           {u"api", u"miniapp", u"vpn", u"v6", u"subscriptions", u"#", u"devices", u"#"});
    return false;
}

// Refuses text that could come to mean another address once it is read as a URL: a fragment, a
// backslash, a step up with "..", or a dot written as "%2e" in either case. It must run before the
// rules, which compare only the text.
bool unsafePath(const QString& path) {
    return longerThan(path, maxPathCharacters) || path.contains(u'#') || path.contains(u'\\') ||
           hasControlCharacter(path) || path.contains(u"..") || path.contains(u"%2e", Qt::CaseInsensitive);
}

} // namespace

// The digits are checked without the sign, but the whole text is converted, so "+7" gives 7 while
// "-7" and "0" fail the last test. The digit check keeps out spaces around the number, which the
// conversion would accept; 9223372036854775808 has only digits but overflows, and `ok` turns
// false.
bool isPositiveNumber(QStringView text) {
    QStringView digits = text;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value > 0;
}

// One matching rule is enough, so their order does not change the answer. Methods are compared
// case-sensitively: "get" matches nothing.
bool allowed(const QString& path, const QString& method) {
    if (unsafePath(path))
        return false;
    if ((method == u"GET" && exactGet.contains(path)) || (method == u"POST" && exactPost.contains(path)))
        return true;
    for (const PatternRule& rule : patternRules())
        if (rule.methods.contains(method) && rule.rx.match(path).hasMatch())
            return true;
    return prefixRuleAllows(path, method) || componentRuleAllows(path, method);
}

// The pattern puts no bound on the digits of the id; the length limit does. No query is accepted.
bool media(const QString& path) {
    static const QRegularExpression rx = anchored(u"/api/miniapp/ai/(images|videos)/[1-9][0-9]*"_s);
    return !longerThan(path, maxMediaPathCharacters) && !hasControlCharacter(path) &&
           rx.match(path).hasMatch();
}

} // namespace NativeAPIPaths
