#include "ConfigFixture.h"
#include "VPNError.h"

#include <QJsonArray>
#include <QUrl>

namespace {

const QString uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

QString vless(const QString& hostPortQuery) {
    return "vless://" + uuid + "@" + hostPortQuery;
}

QString withExtra(const QString& link, const QByteArray& extra) {
    return link + "&extra=" + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(extra)));
}

QJsonObject firstOutbound(const QJsonObject& document) {
    return document.value("outbounds").toArray().first().toObject();
}

QJsonArray routeRules(const QJsonObject& document) {
    return document.value("route").toObject().value("rules").toArray();
}

struct Refusal {
    const char* what;
    QString link;
    bool dnsTunnel;
    QString text;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.what;
}

class RefusedServers : public ConfigFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedServers, FailWithTheUserText) {
    const Refusal& r = GetParam();
    try {
        VPNConfig::make(node(r.link), VPNRoutingMode::smart, r.dnsTunnel);
        ADD_FAILURE() << "generated a document";
    } catch (const VPNError& error) {
        EXPECT_EQ(error.text(), r.text);
    }
}

const QString unsupported = QStringLiteral("Неподдерживаемая конфигурация: ");
const QString invalid = QStringLiteral("Некорректная подписка: ");

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedServers,
    ::testing::Values(
        Refusal{"hysteria2 through the DNS tunnel", "hy2://pw@h.example.com:465", true,
                unsupported + "режим «Vovuz ed ozura» работает только через VLESS"},
        Refusal{"no security", vless("a.example.com:443"), false,
                unsupported + "требуется TLS или REALITY (none)"},
        Refusal{"upper-case security is lowered, unknown one refused",
                vless("a.example.com:443?security=XTLS"), false,
                unsupported + "требуется TLS или REALITY (xtls)"},
        Refusal{"trojan without TLS", "trojan://pw@t.example.com:443?security=none", false,
                unsupported + "требуется TLS или REALITY (none)"},
        Refusal{"unknown transport", vless("a.example.com:443?security=tls&type=kcp"), false,
                unsupported + "транспорт kcp. Требуется адаптация конфига."},
        Refusal{"xhttp with a flow", vless("a.example.com:443?security=tls&type=xhttp&flow=xtls-rprx-vision"),
                false, unsupported + "XHTTP несовместим с flow=xtls-rprx-vision в этом клиенте"},
        Refusal{"reality without a key", vless("a.example.com:443?security=reality&sid=1"), false,
                invalid + "у REALITY нет открытого ключа pbk"},
        Refusal{"trojan over xhttp", "trojan://pw@t.example.com:443?type=xhttp", false,
                unsupported + "Trojan поверх XHTTP"},
        Refusal{"unknown xhttp mode", vless("a.example.com:443?security=tls&type=xhttp&mode=Turbo"), false,
                unsupported + "неизвестный режим XHTTP: turbo"},
        Refusal{"extra is an array", withExtra(vless("a.example.com:443?security=tls&type=xhttp"), "[1]"),
                false, invalid + "параметр XHTTP extra должен быть JSON-объектом"},
        Refusal{"extra is no JSON", withExtra(vless("a.example.com:443?security=tls&type=xhttp"), "{oops"),
                false, invalid + "параметр XHTTP extra должен быть JSON-объектом"},
        Refusal{"nested extra is a text",
                withExtra(vless("a.example.com:443?security=tls&type=xhttp"), R"({"extra":"x"})"), false,
                invalid + "вложенный XHTTP extra должен быть JSON-объектом"},
        Refusal{"extra mode unknown",
                withExtra(vless("a.example.com:443?security=tls&type=xhttp&mode=packet-up"),
                          R"({"mode":"fast"})"),
                false, unsupported + "некорректный режим XHTTP внутри extra"},
        Refusal{"extra mode not a text",
                withExtra(vless("a.example.com:443?security=tls&type=xhttp"), R"({"mode":1})"), false,
                unsupported + "некорректный режим XHTTP внутри extra"},
        Refusal{"extra key outside both tables",
                withExtra(vless("a.example.com:443?security=tls&type=xhttp"), R"({"headers":{"a":"b"}})"),
                false, unsupported + "параметр XHTTP extra: headers. Потребуется обновление клиента"},
        Refusal{"DNS tunnel on another port", vless("a.example.com:443?security=tls"), true,
                unsupported + "DNS-туннель работает только для сервера «Vovuz ed ozura»"},
        Refusal{"DNS tunnel for trojan", "trojan://pw@t.example.com:465", true,
                unsupported + "DNS-туннель работает только для сервера «Vovuz ed ozura»"}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The engine's Trojan outbound has no flow member and refuses a document naming one. Links never give
// Trojan a flow; a record made in code can.
TEST_F(ConfigFixture, TrojanWithAFlowIsRefused) {
    VPNNode trojan = node("trojan://pw@t.example.com:443");
    EXPECT_FALSE(firstOutbound(document(trojan)).contains("flow"));
    trojan.flow = "xtls-rprx-vision";
    try {
        VPNConfig::make(trojan, VPNRoutingMode::full, false);
        ADD_FAILURE() << "generated a document";
    } catch (const VPNError& error) {
        EXPECT_EQ(error.text(), unsupported + "Trojan несовместим с flow=xtls-rprx-vision в этом клиенте");
    }
}

TEST_F(ConfigFixture, RoutingModeRawValuesAndTitles) {
    EXPECT_EQ(VPNRoutingMode::fromRawValue(u"smart"), VPNRoutingMode::smart);
    EXPECT_EQ(VPNRoutingMode::fromRawValue(u"full"), VPNRoutingMode::full);
    EXPECT_EQ(VPNRoutingMode::fromRawValue(u"Full"), std::nullopt);
    EXPECT_EQ(VPNRoutingMode::allCases()[0].id(), "smart");
    EXPECT_EQ(VPNRoutingMode(VPNRoutingMode::full).title(), "Весь трафик через VPN");
}

TEST_F(ConfigFixture, ServerKindsByProtocolAndPort) {
    EXPECT_TRUE(VPNConfig::viaDNSTunnel(node(vless("a.example.com:465"))));
    EXPECT_FALSE(VPNConfig::viaDNSTunnel(node("trojan://pw@a.example.com:465")));
    EXPECT_TRUE(VPNConfig::isHome(node(vless("a.example.com:31443"))));
    EXPECT_FALSE(VPNConfig::isHome(node("hy2://pw@a.example.com:31443")));
}

TEST_F(ConfigFixture, EmptyPathsNamesAndAlpn) {
    const QJsonObject xhttp =
        firstOutbound(document(node(vless("a.example.com:443?security=tls&type=xhttp&sni="))));
    EXPECT_EQ(xhttp.value("transport").toObject().value("path"), "/");
    EXPECT_EQ(xhttp.value("transport").toObject().value("mode"), "auto");
    EXPECT_FALSE(xhttp.value("tls").toObject().contains("alpn"));

    VPNNode bare = node("hy2://pw@h.example.com:443");
    bare.alpn.clear();
    bare.serverName.clear();
    const QJsonObject tls = firstOutbound(document(bare)).value("tls").toObject();
    EXPECT_EQ(tls.value("alpn"), QJsonArray());
    EXPECT_EQ(tls.value("server_name"), "");
}

TEST_F(ConfigFixture, ExtraModeOnlyOverridesAutoAndIgnoredKeysAddNothing) {
    const QString packetUp = withExtra(vless("a.example.com:443?security=tls&type=xhttp&mode=packet-up"),
                                       R"({"mode":"Stream-One","noSSEHeader":true})");
    const QJsonObject transport = firstOutbound(document(node(packetUp))).value("transport").toObject();
    EXPECT_EQ(transport.value("mode"), "packet-up");
    EXPECT_EQ(transport.keys(), QStringList({"mode", "path", "type"}));
}

TEST_F(ConfigFixture, AlwaysConnectedServerWithoutGroupKeepsItsOwnOutbound) {
    const QJsonObject outbound = firstOutbound(
        document(node(vless("w.example.com:465?security=reality&pbk=K")), VPNRoutingMode::full, false));
    EXPECT_EQ(outbound.value("server"), "w.example.com");
    EXPECT_EQ(outbound.value("server_port"), 465);
}

TEST_F(ConfigFixture, SelectiveListOfOnlyTheMarkerChangesNothing) {
    const VPNNode server = node(vless("a.example.com:443?security=tls"));
    for (VPNRoutingMode mode : VPNRoutingMode::allCases()) {
        const QByteArray without = VPNConfig::make(server, mode, false);
        VPNConfig::selective = QStringList{"tg:"};
        EXPECT_EQ(VPNConfig::make(server, mode, false), without);
        VPNConfig::selective.reset();
    }
}

TEST_F(ConfigFixture, ExtraDirectAddsOnlyNewSuffixesOnce) {
    VPNConfig::extraDirect = {"ru", "example.net", "example.net"};
    const QJsonObject doc = document(node(vless("a.example.com:443?security=tls")), VPNRoutingMode::smart);
    const QJsonArray suffixes = routeRules(doc).at(6).toObject().value("domain_suffix").toArray();
    EXPECT_EQ(suffixes.size(), 67);
    EXPECT_EQ(suffixes.last(), "example.net");
    EXPECT_EQ(std::count(suffixes.begin(), suffixes.end(), QJsonValue("ru")), 1);
    const QJsonArray dnsRules = doc.value("dns").toObject().value("rules").toArray();
    EXPECT_EQ(dnsRules.first().toObject().value("domain_suffix"), suffixes);
}

TEST_F(ConfigFixture, RuleRootIsAppendedWithOneSlashUnnormalised) {
    VPNConfig::remoteRuleRoot = "/var/rules/";
    const QJsonObject doc = document(node(vless("a.example.com:443?security=tls")), VPNRoutingMode::smart);
    const QJsonArray sets = doc.value("route").toObject().value("rule_set").toArray();
    EXPECT_EQ(sets.at(0).toObject().value("path"), "/var/rules//geosite-ru.srs");
    EXPECT_EQ(sets.at(1).toObject().value("path"), "/var/rules//geoip-ru.srs");
}

TEST_F(ConfigFixture, DeploymentValuesReachTheDocument) {
    VPNConfig::deployment.serviceDomains = {"own.example"};
    VPNConfig::deployment.serviceAddress = "198.51.100.7";
    VPNConfig::deployment.dnsTunnelDomain = "tunnel.example";
    const QJsonArray rules = routeRules(document(node(vless("a.example.com:443?security=tls"))));
    EXPECT_EQ(rules.at(3).toObject().value("domain_suffix"), QJsonArray{"own.example"});
    EXPECT_EQ(rules.at(4).toObject().value("ip_cidr"), QJsonArray{"198.51.100.7/32"});
    EXPECT_EQ(VPNConfig::dnsTunnelDomain(), "t.tunnel.example");
    EXPECT_EQ(VPNConfig::dnsTunnelDomainSmall(), "o.tunnel.example");
}

// Banks go direct only if the engine learns each connection's domain: every variant with domain rules
// must sniff first.
TEST_F(ConfigFixture, EveryVariantWithBankRuleSniffsFirst) {
    const VPNNode server = node(vless("a.example.com:443?security=tls"));
    for (VPNRoutingMode mode : VPNRoutingMode::allCases()) {
        for (const std::optional<QStringList>& selective :
             {std::optional<QStringList>(), std::optional(QStringList{"a.example"})}) {
            VPNConfig::selective = selective;
            const QJsonArray rules = routeRules(document(server, mode));
            EXPECT_EQ(rules.first().toObject().value("action"), "sniff");
        }
    }
}

TEST_F(ConfigFixture, EverySlashIsEscaped) {
    VPNConfig::selective = QStringList{"a.example", "tg:"};
    const QByteArray bytes = VPNConfig::make(node(vless("a.example.com:443?security=tls&type=ws&path=/a/b")),
                                             VPNRoutingMode::smart, false);
    for (qsizetype i = bytes.indexOf('/'); i >= 0; i = bytes.indexOf('/', i + 1))
        ASSERT_EQ(bytes.at(i - 1), '\\') << "at " << i;
    EXPECT_TRUE(bytes.contains(R"("\/dns-query")"));
}

} // namespace
