/*
 * These tests feed JSON replies to DesktopSettings::parse() and check either the decoded fields or
 * the code of the ParseError it throws. Refusals fall into four groups: a reply that is too long,
 * one that cannot be decoded, one whose ok is false, and one with an address that is not accepted.
 * Addresses are judged against the service's origins, so the fixture sets these to their defaults
 * before each test. The last test calls the address check directly to find its length limit.
 */
#include "DesktopSettings.h"

#include "Service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Code = DesktopSettings::ParseError::Code;

namespace {

// Turns the outcome of a parse into a value that a table can hold: empty means accepted. An
// exception of another type is not caught and fails the test.
std::optional<Code> failure(const QByteArray& body) {
    try {
        DesktopSettings::parse(body);
    } catch (const DesktopSettings::ParseError& e) {
        return e.code();
    }
    return std::nullopt;
}

// Takes the members of the links object without its braces, so a row needs to state only the link
// under test.
QByteArray withLinks(const QByteArray& links) {
    return R"({"ok": true, "links": {)" + links + "}}";
}

class DesktopSettingsTest : public ::testing::Test {
protected:
    // The origins are shared by the whole process and another test may have changed them. If this
    // assertion fails, the test body does not run.
    void SetUp() override { ASSERT_TRUE(Service::configure(ServiceOrigins{})); }
};

} // namespace

TEST_F(DesktopSettingsTest, DecodesSnakeCaseAndKeepsAbsentValuesAbsent) {
    const DesktopSettings minimal = DesktopSettings::parse(R"({"ok": true})");
    EXPECT_TRUE(minimal.ok);
    // Each operand asks whether a value is present, not what it is, so a single field filled in by
    // default would fail the check.
    EXPECT_FALSE(minimal.latestVersion || minimal.maintenance || minimal.showAi || minimal.links);

    // Snake case and camel case keys are mixed on purpose and both are read. An unknown key is
    // ignored, null counts as absent, and the digest may use capital hex digits.
    const DesktopSettings full = DesktopSettings::parse(R"({"ok": true, "latest_version": "1.3.0",
        "minimumVersion": "1.0", "notice": "n", "maintenance": true, "show_ai": false, "show_kino": null,
        "unknown": [1], "update_url": "https://velmoravpn.ru/downloads/VelmoraHub-1.3.0.dmg",
        "update_sha256": ")" + QByteArray(64, 'A') + R"(", "links": {"bot": "https://t.me/VelmoraVPNBot"}})");
    EXPECT_EQ(full.latestVersion, u"1.3.0");
    EXPECT_EQ(full.minimumVersion, u"1.0");
    EXPECT_EQ(full.maintenance, true);
    // Passes only if the value is present and false; an absent one would not equal false. The next
    // check is the opposite case, where the optional itself must be empty.
    EXPECT_EQ(full.showAi, false);
    EXPECT_FALSE(full.showKino);
    EXPECT_EQ(full.links->bot, u"https://t.me/VelmoraVPNBot");
}

TEST_F(DesktopSettingsTest, RefusedReplies) {
    // 64 hex digits, the full length of a digest. The refused rows either cut it to 63 or replace
    // the last digit with g, which keeps the length but is no hex digit.
    const QByteArray digest(64, 'f');
    struct Case {
        QByteArray body;
        std::optional<Code> code;
    };
    // The bare reply is 12 bytes, so the padding makes 16383 in the accepted row and 16384 in the
    // refused one; spaces after the object are valid JSON, so only the size differs. A value of
    // the wrong type is CannotDecode, a string with the wrong address BadURL. Scheme and host
    // ignore letter case but the path does not, and a port, even the default one, a bare question
    // mark, a fragment or a user name is refused. An empty link is refused, an empty update
    // address is not.
    const Case cases[] = {
        {"{\"ok\": true}" + QByteArray(16383 - 12, ' '), std::nullopt},
        {"{\"ok\": true}" + QByteArray(16384 - 12, ' '), Code::DataLengthExceedsMaximum},
        {R"({})", Code::CannotDecode},
        {R"({"ok": "true"})", Code::CannotDecode},
        {R"({"ok": true, "show_ai": "no"})", Code::CannotDecode},
        {R"([true])", Code::CannotDecode},
        {R"({"ok": false})", Code::BadServerResponse},
        {withLinks(R"("account": "https://velmoravpn.ru/account")"), std::nullopt},
        {withLinks(R"("account": "HTTPS://VELMORAVPN.RU/account")"), std::nullopt},
        {withLinks(R"("account": "https://velmoravpn.ru/ACCOUNT")"), Code::BadURL},
        {withLinks(R"("account": "https://velmoravpn.ru/account/")"), Code::BadURL},
        {withLinks(R"("account": "https://velmoravpn.ru:443/account")"), Code::BadURL},
        {withLinks(R"("account": "https://velmoravpn.ru/account?x=1")"), Code::BadURL},
        {withLinks(R"("account": "https://velmoravpn.ru/account?")"), Code::BadURL},
        {withLinks(R"("account": "https://velmoravpn.ru/account#x")"), Code::BadURL},
        {withLinks(R"("account": "http://velmoravpn.ru/account")"), Code::BadURL},
        {withLinks(R"("account": "https://u@velmoravpn.ru/account")"), Code::BadURL},
        {withLinks(R"("account": "")"), Code::BadURL},
        {withLinks(R"("buy": "https://velmoravpn.ru/account")"), std::nullopt},
        {withLinks(R"("buy": "https://velmoravpn.ru/buy")"), Code::BadURL},
        {withLinks(R"("ai": "https://velmoravpn.ru/ai", "kino": "https://velmoravpn.ru/kino")"),
         std::nullopt},
        {withLinks(R"("bot": "https://t.me/OtherBot")"), Code::BadURL},
        {withLinks(R"("bot": 5)"), Code::CannotDecode},
        {R"({"ok": true, "update_url": ""})", std::nullopt},
        {R"({"ok": true, "update_url": "https://velmoravpn.ru/downloads/a.dmg", "update_sha256": ")" +
             digest + "\"}",
         std::nullopt},
        {R"({"ok": true, "update_url": "https://velmoravpn.ru/downloads/a.dmg", "update_sha256": ")" +
             digest.left(63) + "\"}",
         Code::BadURL},
        {R"({"ok": true, "update_url": "https://velmoravpn.ru/downloads/a.dmg", "update_sha256": ")" +
             digest.left(63) + "g\"}",
         Code::BadURL},
        {R"({"ok": true, "update_url": "https://velmoravpn.ru/downloads/a.dmg"})", Code::BadURL},
        {R"({"ok": true, "update_url": "https://velmoravpn.ru/a.dmg", "update_sha256": ")" + digest + "\"}",
         Code::BadURL},
        {R"({"ok": true, "update_url": "https://velmoravpn.ru/downloads/a.deb", "update_sha256": ")" +
             digest + "\"}",
         std::nullopt},
        {R"({"ok": true, "update_url": "https://velmoravpn.ru/downloads/a.rpm", "update_sha256": ")" +
             digest + "\"}",
         Code::BadURL},
        {R"({"ok": true, "update_url": "https://velmoravpn.ru/a.deb", "update_sha256": ")" + digest + "\"}",
         Code::BadURL},
    };
    for (const Case& c : cases) {
        // Cut to 200 bytes so that the two padded rows do not print 16 KB when they fail.
        SCOPED_TRACE(c.body.left(200).toStdString());
        EXPECT_EQ(failure(c.body), c.code);
    }
}

TEST_F(DesktopSettingsTest, VerifiedUrlLimits) {
    const QString base = u"https://velmoravpn.ru/downloads/"_s;
    // Builds an address of exactly the wanted length: for 350 that is 32 characters of base, 314
    // letters and the 4 of the suffix.
    auto update = [&](qsizetype length) {
        return base + QString(length - base.size() - 4, u'a') + u".dmg"_s;
    };
    // The limit is inclusive: 350 characters pass and 351 do not, with nothing but the length
    // changed.
    EXPECT_TRUE(DesktopSettings::verifiedURL(update(350), u"update"_s));
    EXPECT_FALSE(DesktopSettings::verifiedURL(update(351), u"update"_s));
    // The host is the right one, but chat is not a kind of link that is accepted. A missing
    // address gives no URL even for a kind that is.
    EXPECT_FALSE(DesktopSettings::verifiedURL(u"https://velmoravpn.ru/chat"_s, u"chat"_s));
    EXPECT_FALSE(DesktopSettings::verifiedURL(std::nullopt, u"account"_s));
}
