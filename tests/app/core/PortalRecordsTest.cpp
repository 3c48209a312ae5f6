/*
 * Feeds hand-written JSON to the decoders of the portal's records and checks the decoded values,
 * the refusals and the texts built from them for display. Overview keys may be written in
 * snake_case or camelCase, while the device inventory takes its keys exactly as spelled. In both,
 * a bad member deep inside makes the whole decode return nothing, so callers never see a
 * half-filled record. The key conversion is also tested by itself.
 */
#include "JsonFieldReader.h"
#include "VPNDeviceInventory.h"
#include "VPNOverview.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A typing error in a literal would give an empty object, which the refusal tests would take for a
// proper refusal. The expectation here makes such a slip visible.
QJsonObject json(const char* text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

} // namespace

TEST(VPNOverview, DecodesSnakeCaseAndOptionalMembers) {
    auto overview = VPNOverview::fromJson(json(R"({"ok": true})"));
    ASSERT_TRUE(overview);
    EXPECT_TRUE(overview->ok);
    EXPECT_FALSE(overview->user);
    EXPECT_FALSE(overview->subscriptions);
    EXPECT_FALSE(overview->max);

    // The second subscription covers the lenient side: 8.0 passes as the whole number 8, and a
    // null expires_at counts as absent.
    overview = VPNOverview::fromJson(json(R"({"ok": true, "user": {"name": "Ann"}, "max": {"active": true},
        "subscriptions": [
          {"id": 7, "email": "a@b", "active": true, "expires_at": 1700000000, "countries_count": 12,
           "has_connection_link": true, "is_router": false, "shared": true, "shared_by": "Bob"},
          {"id": 8.0, "email": "", "active": false, "hasConnectionLink": true, "isRouter": true, "expires_at": null}
        ]})"));
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->user->name, u"Ann");
    EXPECT_TRUE(overview->max->active);
    ASSERT_EQ(overview->subscriptions->size(), 2);
    const VPNSubscription& first = overview->subscriptions->at(0);
    EXPECT_EQ(first.id, 7);
    EXPECT_EQ(first.expiresAt, 1700000000);
    EXPECT_EQ(first.countriesCount, 12);
    EXPECT_TRUE(first.hasConnectionLink);
    EXPECT_EQ(first.isRouter, false);
    EXPECT_EQ(first.sharedBy, u"Bob");
    const VPNSubscription& second = overview->subscriptions->at(1);
    EXPECT_EQ(second.id, 8);
    EXPECT_EQ(second.isRouter, true) << "a camelCase key fills the same member";
    EXPECT_FALSE(second.expiresAt);
}

TEST(VPNOverview, OneBadMemberFailsTheWholeReply) {
    // Optional members may be missing but not of the wrong type: "no" for is_router fails the
    // reply although leaving the key out would not. An id of 1.5 fails because of its fraction,
    // and has_connection_link is required.
    const char* broken[] = {
        R"({})",
        R"({"ok": 1})",
        R"({"ok": true, "user": {}})",
        R"({"ok": true, "user": "Ann"})",
        R"({"ok": true, "max": {"active": "yes"}})",
        R"({"ok": true, "subscriptions": {}})",
        R"({"ok": true, "subscriptions": [1]})",
        R"({"ok": true, "subscriptions": [{"id": 1, "email": "e", "active": true}]})",
        R"({"ok": true, "subscriptions": [{"id": "1", "email": "e", "active": true, "has_connection_link": true}]})",
        R"({"ok": true, "subscriptions": [{"id": 1.5, "email": "e", "active": true, "has_connection_link": true}]})",
        R"({"ok": true, "subscriptions": [{"id": 1, "email": "e", "active": true, "has_connection_link": true,
            "is_router": "no"}]})",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(VPNOverview::fromJson(json(text)));
    }
}

TEST(VPNSubscription, EligibilityAndDisplayName) {
    VPNSubscription s;
    s.active = true;
    s.hasConnectionLink = true;
    EXPECT_TRUE(s.isDesktopEligible());
    // Unset and false both leave the subscription eligible; only an explicit true excludes it.
    s.isRouter = false;
    EXPECT_TRUE(s.isDesktopEligible());
    s.isRouter = true;
    EXPECT_FALSE(s.isDesktopEligible());
    // Puts the router condition back to passing, so the refusal that follows can only come from
    // the missing connection link.
    s.isRouter.reset();
    s.hasConnectionLink = false;
    EXPECT_FALSE(s.isDesktopEligible());

    struct Case {
        std::optional<bool> shared;
        QString email;
        QString name;
    };
    // For a shared subscription the leading emoji and the part from the dot and "от" onwards are
    // cut and the rest is trimmed; if nothing remains, a general name is used. Otherwise the text
    // is shown untouched, outer spaces included, unless it is empty.
    const Case cases[] = {
        {true, u"👥 Семья · от Иван"_s, u"Семья"_s},
        {true, u"👥  Работа   · от Пётр Петров"_s, u"Работа"_s},
        {true, u"👥 · от Иван"_s, u"VPN-подписка"_s},
        {true, u"Без метки"_s, u"Без метки"_s},
        {false, u"Семья · от Иван"_s, u"Семья · от Иван"_s},
        {std::nullopt, u""_s, u"VPN-подписка"_s},
        {false, u"  a@b  "_s, u"  a@b  "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        VPNSubscription sub;
        sub.shared = c.shared;
        sub.email = c.email;
        EXPECT_EQ(sub.displayName(), c.name);
    }
}

TEST(VPNDeviceInventory, DecodesExactKeysOnly) {
    const auto inventory = VPNDeviceInventory::fromJson(json(R"({"ok": true, "devices": [
        {"id": 3, "model": "ThinkPad", "os": "Linux", "osVersion": "6.1", "lastSeen": 1700000000,
         "firstSeen": 1600000000, "fingerprint": "fp"}],
        "status": {"active": true, "limit": 5, "registered": 1, "remaining": 4}})"));
    ASSERT_TRUE(inventory);
    ASSERT_EQ(inventory->devices.size(), 1);
    EXPECT_EQ(inventory->devices[0].osVersion, u"6.1");
    EXPECT_EQ(inventory->status, (VPNDeviceStatus{true, 5, 1, 4}));

    // In the second text os_version is not taken for osVersion, so the device lacks a required
    // member; the overview decoder would have converted such a key.
    const char* broken[] = {
        R"({"ok": true})",
        R"({"ok": true, "devices": [{"id": 3, "model": "m", "os": "o", "os_version": "1", "lastSeen": 0,
            "firstSeen": 0, "fingerprint": "f"}]})",
        R"({"ok": true, "devices": [], "status": {"active": 1, "limit": 5, "registered": 1, "remaining": 4}})",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(VPNDeviceInventory::fromJson(json(text)));
    }
}

TEST(VPNDevice, RowTexts) {
    VPNDevice d;
    d.id = 42;
    // A model of nothing but whitespace counts as empty. The name then falls back to the system
    // and, while that is empty too, to the id.
    d.model = u" \n\t "_s;
    EXPECT_EQ(d.displayName(), u"Устройство №42");
    d.os = u"Linux"_s;
    EXPECT_EQ(d.displayName(), u"Linux");
    d.model = u"  X1 \n"_s;
    EXPECT_EQ(d.displayName(), u"X1");

    EXPECT_EQ(d.detail(), u"Linux");
    d.osVersion = u"6.1"_s;
    EXPECT_EQ(d.detail(), u"Linux · 6.1");

    // Both numbers mean the same moment, as the larger is the smaller times 1000, so the size of
    // the value has to decide the unit. The moment lies in November 2023, which keeps the year the
    // same in every time zone.
    d.lastSeen = 1'700'000'000'000; // milliseconds
    const QString fromMs = d.detail();
    d.lastSeen = 1'700'000'000; // seconds
    EXPECT_EQ(d.detail(), fromMs);
    EXPECT_TRUE(fromMs.startsWith(u"Linux · 6.1 · Последняя активность: "));
    EXPECT_TRUE(fromMs.contains(u"2023")) << fromMs.toStdString();
}

TEST(JsonFieldReader, SnakeKeysBecomeMemberNames) {
    // The first word goes to lower case and later words get one capital, so has_Connection_LINK
    // gives hasConnectionLink. Empty pieces between underscores vanish. A key with a single word
    // is not touched, which is why _Single_ keeps its capital.
    const std::pair<QString, QString> cases[] = {
        {u"expires_at"_s, u"expiresAt"_s},
        {u"update_sha256"_s, u"updateSha256"_s},
        {u"LATEST_VERSION"_s, u"latestVersion"_s}, // the rest of each word in lower case
        {u"has_Connection_LINK"_s, u"hasConnectionLink"_s},
        {u"a__b"_s, u"aB"_s},
        {u"_private_key"_s, u"_privateKey"_s}, // underscores at the ends stay
        {u"trailing_key_"_s, u"trailingKey_"_s},
        {u"hasConnectionLink"_s, u"hasConnectionLink"_s}, // one word: unchanged
        {u"_Single_"_s, u"_Single_"_s},
        {u"___"_s, u"___"_s},
        {u""_s, u""_s},
    };
    for (const auto& [key, member] : cases)
        EXPECT_EQ(JsonFieldReader::camelCase(key), member) << key.toStdString();
}
