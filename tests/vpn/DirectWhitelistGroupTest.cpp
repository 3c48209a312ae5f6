/*
 * Checks a bundle of direct server links that travels inside one VLESS link as its wl_bundle query
 * item. Links go in through attach, which writes them as JSON and then as URL-safe base64, and
 * come back through children, which checks them again before handing out nodes. Both apply and
 * VPNConfig::make work from a node that carries such a bundle. Refusals are compared by their
 * whole user-facing text, so a reworded message fails here.
 */
#include "DirectWhitelistGroup.h"

#include "ConfigFixture.h"
#include "VPNError.h"

#include <QJsonArray>

namespace {

// VLESS over REALITY on port 465, the kind of server that attach gives a group to. The fragment
// matters as well: tests cut the link at '#' to see where the new query item lands.
const QString alwaysConnected = QStringLiteral(
    "vless://11111111-2222-3333-4444-555555555555@w.example.com:465?security=reality&pbk=K&sid=1#W");

// The number i goes into the fragment and, unless host is given, into the host name: 2 gives
// d2.example.com and #D2. A given host must not contain a marker such as %1, since the second arg
// call would fill it.
QString groupLink(int i, const QString& host = {}) {
    return QStringLiteral("vless://22222222-2222-3333-4444-555555555555@%1:443?security=tls&path=/p#D%2")
        .arg(host.isEmpty() ? QStringLiteral("d%1.example.com").arg(i) : host)
        .arg(i);
}

// Numbering starts at 1, so element i of the list equals groupLink(i + 1). A count of 0 gives an
// empty list.
QStringList groupLinks(int count) {
    QStringList links;
    for (int i = 1; i <= count; ++i)
        links.append(groupLink(i));
    return links;
}

// Only VPNError is turned into text; another exception type escapes and fails the test. A call
// that returns normally gives a text that matches none of the expected messages.
QString errorText(const std::function<void()>& call) {
    try {
        call();
    } catch (const VPNError& error) {
        return error.text();
    }
    return QStringLiteral("(no error)");
}

const QString invalid = QStringLiteral("Некорректная подписка: ");

using DirectWhitelistGroupTest = ConfigFixture;

TEST_F(DirectWhitelistGroupTest, AttachedGroupReadsBackLinkForLink) {
    // The smallest and the largest group that attach accepts.
    for (int count : {1, 16}) {
        const VPNNode attached = DirectWhitelistGroup::attach(node(alwaysConnected), groupLinks(count));
        // Cutting the link at '#' leaves its query, so this demands that the new item follow the
        // existing ones and precede the fragment.
        EXPECT_TRUE(attached.id.startsWith(alwaysConnected.section('#', 0, 0) + "&wl_bundle="));
        EXPECT_TRUE(attached.id.endsWith("#W"));
        const QList<VPNNode> children = DirectWhitelistGroup::children(attached.whitelistBundle);
        ASSERT_EQ(children.size(), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(children.at(i).id, groupLink(i + 1));
        // The URL-safe alphabet without padding.
        EXPECT_FALSE(attached.whitelistBundle.contains(QRegularExpression("[+/=]")));
    }
}

TEST_F(DirectWhitelistGroupTest, LinksAreWrittenAsCompactJsonWithEscapedSlashes) {
    const VPNNode attached = DirectWhitelistGroup::attach(node(alwaysConnected), {groupLink(1)});
    // The bundle carries no padding, which fromBase64 does not need. The comparison is byte for
    // byte, so added whitespace or a plain slash would fail it.
    const QByteArray json =
        QByteArray::fromBase64(attached.whitelistBundle.toLatin1(), QByteArray::Base64UrlEncoding);
    EXPECT_EQ(json, "[\"vless:\\/\\/"
                    "22222222-2222-3333-4444-555555555555@d1.example.com:443?security=tls&path=\\/p#D1\"]");
}

TEST_F(DirectWhitelistGroupTest, AttachLeavesOtherServersAlone) {
    // The first link shares host and port with alwaysConnected but not the protocol; the second is
    // VLESS at the same host, but on 443 and without REALITY.
    for (const QString& link :
         {QStringLiteral("trojan://pw@w.example.com:465"),
          QStringLiteral("vless://11111111-2222-3333-4444-555555555555@w.example.com:443")}) {
        const VPNNode server = node(link);
        EXPECT_EQ(DirectWhitelistGroup::attach(server, groupLinks(2)), server);
        EXPECT_EQ(DirectWhitelistGroup::attach(server, {}), server); // not even the count is checked
    }
}

TEST_F(DirectWhitelistGroupTest, AttachReplacesEveryOldGroupAndKeepsOtherItems) {
    const VPNNode first = DirectWhitelistGroup::attach(node(alwaysConnected), groupLinks(1));
    // Now the link holds two wl_bundle items, a real one and the text "old", with x=1 behind them.
    // Dropping just one of them before adding the new group would give a count of 2 below.
    const QString twice = first.id.section('#', 0, 0) + "&wl_bundle=old&x=1#W";
    const VPNNode replaced = DirectWhitelistGroup::attach(node(twice), groupLinks(2));
    EXPECT_EQ(replaced.id.count("wl_bundle="), 1);
    // x=1 used to follow the old groups. Finding it directly before the new one shows that the old
    // items were cut out and the new one was added at the end, not in their place.
    EXPECT_TRUE(replaced.id.contains("&x=1&wl_bundle="));
    EXPECT_TRUE(replaced.id.contains("security=reality&pbk=K&sid=1"));
    EXPECT_EQ(DirectWhitelistGroup::children(replaced.whitelistBundle).size(), 2);
}

// A wrong count and an excessive size have different messages. Seventeen links is one more than
// the accepted maximum.
TEST_F(DirectWhitelistGroupTest, AttachLimits) {
    const VPNNode server = node(alwaysConnected);
    EXPECT_EQ(errorText([&] { DirectWhitelistGroup::attach(server, {}); }),
              invalid + "неверная группа прямых серверов");
    EXPECT_EQ(errorText([&] { DirectWhitelistGroup::attach(server, groupLinks(17)); }),
              invalid + "неверная группа прямых серверов");
    // A single link passes the count check, so its length alone gets it refused.
    const QStringList huge{groupLink(1) + QString(11'000, 'x')};
    EXPECT_EQ(errorText([&] { DirectWhitelistGroup::attach(server, huge); }),
              invalid + "слишком большая группа серверов");
    // Within the JSON limit, but the base64 text makes the link too long.
    const QStringList long16 = [] {
        // Sixteen is an accepted count, so again size decides: each link grows by 600 characters,
        // and base64 makes the JSON a third longer still.
        QStringList links;
        for (int i = 1; i <= 16; ++i)
            links.append(groupLink(i) + QString(600, 'y'));
        return links;
    }();
    EXPECT_EQ(errorText([&] { DirectWhitelistGroup::attach(server, long16); }),
              invalid + "слишком большая группа серверов");
}

// Bundles are built by hand here, because attach would refuse to make several of them. That way
// children has to find each defect by itself.
TEST_F(DirectWhitelistGroupTest, StoredGroupChecks) {
    // Uses the same alphabet and the same lack of padding as attach, so a refusal comes from the
    // content and not from the encoding.
    const auto encode = [](const QByteArray& json) {
        return QString::fromLatin1(
            json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // Qt's compact writer leaves slashes unescaped, unlike attach. The last check of this test
    // shows that children reads this form too.
    const auto linksJson = [&](const QStringList& links) {
        return encode(QJsonDocument(QJsonArray::fromStringList(links)).toJson(QJsonDocument::Compact));
    };
    // badGroup means that the bundle does not decode to a list of 1 to 16 texts; badServer means
    // that the list is readable but holds a link that may not be in a group.
    const QString badGroup = invalid + "группа прямых серверов";
    const QString badServer = invalid + "профиль прямого сервера";
    struct Case {
        const char* what;
        QString bundle;
        QString text;
    };
    // One defect per row. In "localhost" the first link is good, so a single bad server refuses
    // the whole group. In "upper-case scheme" mid(5) drops "vless" and "VLESS" takes its place, so
    // the scheme is matched by case. A single overlong link counts as a bad server, not as an
    // oversized group.
    const Case cases[] = {
        {"17 links", linksJson(groupLinks(17)), badGroup},
        {"no links", linksJson({}), badGroup},
        {"blank inside", linksJson(groupLinks(1)).insert(4, ' '), badGroup},
        {"not base64", "!!!!", badGroup},
        {"not JSON", encode("[\"a\""), badGroup},
        {"not texts", encode("[1]"), badGroup},
        {"too long", QString(15'001, 'A'), invalid + "слишком большая группа серверов"},
        {"localhost", linksJson({groupLink(1), groupLink(2, "localhost")}), badServer},
        {"loopback", linksJson({groupLink(1, "127.0.0.1")}), badServer},
        {"own address", linksJson({groupLink(1, "203.0.113.10")}), badServer},
        {"always-connected", linksJson({alwaysConnected}), badServer},
        {"trojan", linksJson({"trojan://pw@t.example.com:443"}), badServer},
        {"upper-case scheme", linksJson({"VLESS" + groupLink(1).mid(5)}), badServer},
        {"link too long", linksJson({groupLink(1) + QString(6'000, 'z')}), badServer},
        {"own group", linksJson({groupLink(1).replace("#D1", "&wl_bundle=abc#D1")}), badServer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorText([&] { DirectWhitelistGroup::children(c.bundle); }), c.text) << c.what;
    // The same helpers at the upper count pass, so the rows above fail for their own defects.
    EXPECT_EQ(DirectWhitelistGroup::children(linksJson(groupLinks(16))).size(), 16);
}

TEST_F(DirectWhitelistGroupTest, ApplyWithoutGroupReturnsTheSameBytes) {
    // Bytes that do not parse show that apply returns before reading the document when the node
    // has no bundle.
    const QByteArray bytes = "not even JSON";
    EXPECT_EQ(DirectWhitelistGroup::apply(bytes, node(alwaysConnected)), bytes);
}

TEST_F(DirectWhitelistGroupTest, ApplyRefusesGroupsOnOtherServersAndBrokenDocuments) {
    VPNNode trojan = node("trojan://pw@w.example.com:465");
    // The bundle is valid but is set by hand, since attach would leave a trojan server unchanged.
    // With a proper document below, the server is the one reason left for the refusal.
    trojan.whitelistBundle =
        DirectWhitelistGroup::attach(node(alwaysConnected), groupLinks(1)).whitelistBundle;
    const QByteArray document = VPNConfig::make(node(alwaysConnected), VPNRoutingMode::full, true);
    EXPECT_EQ(errorText([&] { DirectWhitelistGroup::apply(document, trojan); }),
              invalid + "профиль автогруппы");

    const VPNNode grouped = DirectWhitelistGroup::attach(node(alwaysConnected), groupLinks(1));
    // No outbounds, an empty list, an outbound that is not an object, and a root that is an array:
    // each gives the same text as an unsuitable server.
    for (const QByteArray& broken : {QByteArray("{}"), QByteArray(R"({"outbounds":[]})"),
                                     QByteArray(R"({"outbounds":[1]})"), QByteArray("[]")})
        EXPECT_EQ(errorText([&] { DirectWhitelistGroup::apply(broken, grouped); }),
                  invalid + "профиль автогруппы");
}

TEST_F(DirectWhitelistGroupTest, GroupedServerGivesTheSameDocumentWithOrWithoutTheTunnelFlag) {
    const VPNNode grouped = DirectWhitelistGroup::attach(node(alwaysConnected), groupLinks(2));
    // For a server with a group, the last argument must not change a single byte of the document.
    EXPECT_EQ(VPNConfig::make(grouped, VPNRoutingMode::smart, false),
              VPNConfig::make(grouped, VPNRoutingMode::smart, true));
}

TEST_F(DirectWhitelistGroupTest, UnusableGroupServerFailsTheGeneration) {
    // The link names no security, which the message reports as "none". Since attach runs outside
    // errorText and takes the link, the failure comes only when the document is built, and the
    // good first server does not prevent it.
    const QString noSecurity = "vless://22222222-2222-3333-4444-555555555555@d.example.com:443";
    const VPNNode grouped = DirectWhitelistGroup::attach(node(alwaysConnected), {groupLink(1), noSecurity});
    EXPECT_EQ(errorText([&] { VPNConfig::make(grouped, VPNRoutingMode::full, false); }),
              "Неподдерживаемая конфигурация: требуется TLS или REALITY (none)");
}

} // namespace
