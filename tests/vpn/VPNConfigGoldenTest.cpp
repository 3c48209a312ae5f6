#include "ConfigFixture.h"
#include "DirectWhitelistGroup.h"

#include <QFile>
#include <QUrl>

namespace {

const QString uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

QByteArray readGolden(const QString& name) {
    QFile file(QStringLiteral(GOLDEN_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// "@NAME@" on a line of its own stands for the domains of NAME.txt, one JSON string per line at the
// depth every domain list of an engine document sits at.
QByteArray expandLists(QByteArray golden) {
    for (const char* list : {"BANKS", "DIRECT"}) {
        QByteArrayList lines;
        for (const QByteArray& domain : readGolden(QString::fromLatin1(list).toLower() + ".txt").split('\n'))
            if (!domain.isEmpty())
                lines.append("          \"" + domain + "\"");
        golden.replace("@" + QByteArray(list) + "@", lines.join(",\n"));
    }
    return golden;
}

struct GoldenCase {
    const char* file;
    QString link;
    VPNRoutingMode mode;
    bool dnsTunnel = false;
    std::optional<QStringList> selective = std::nullopt;
    QStringList group = {};
};

void PrintTo(const GoldenCase& golden, std::ostream* os) {
    *os << golden.file;
}

class VPNConfigGolden : public ConfigFixture, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(VPNConfigGolden, MatchesTheHandWrittenDocumentByteForByte) {
    const GoldenCase& c = GetParam();
    VPNConfig::selective = c.selective;
    VPNNode server = node(c.link);
    if (!c.group.isEmpty())
        server = DirectWhitelistGroup::attach(server, c.group);
    const QByteArray generated = VPNConfig::make(server, c.mode, c.dnsTunnel);
    EXPECT_EQ(generated, expandLists(readGolden(QString::fromLatin1(c.file))));
}

QString xhttpExtra() {
    const QByteArray extra = R"({"extra":{"xPaddingBytes":"100-1000","scMaxEachPostBytes":1000000},)"
                             R"("xPaddingBytes":"200-800","mode":"Stream-One","noSSEHeader":true,)"
                             R"("xmux":{"maxConcurrency":"16-32"}})";
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(extra)));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, VPNConfigGolden,
    ::testing::Values(
        // REALITY without a fingerprint gets the engine's default one.
        GoldenCase{"vless-reality-tcp-smart.json",
                   "vless://" + uuid +
                       "@r.example.com:443?security=reality&sni=www.example.org&pbk=PUBKEY123&sid=ab12"
                       "&flow=xtls-rprx-vision&type=tcp#Reality",
                   VPNRoutingMode::smart},
        GoldenCase{"vless-ws-tls-full.json",
                   "vless://" + uuid +
                       "@ws.example.com:8443?security=tls&type=ws&host=cdn.example.com&path=%2Fws%3Fed%3D2048"
                       "&fp=firefox&alpn=h2,http%2F1.1&encryption=none#WS",
                   VPNRoutingMode::full},
        GoldenCase{"vless-grpc-selective.json",
                   "vless://" + uuid +
                       "@g.example.com:443?security=tls&type=grpc&serviceName=grpc-svc"
                       "&encryption=mlkem768x25519plus.native.0rtt.AAAA#gRPC",
                   VPNRoutingMode::smart, false, QStringList{"youtube.com", "example.org", "tg:"}},
        GoldenCase{"vless-xhttp-extra-full.json",
                   "vless://" + uuid +
                       "@x.example.com:443?security=tls&type=xhttp&mode=auto&host=xh.example.com"
                       "&path=%2Fxh&extra=" +
                       xhttpExtra() + "#XHTTP",
                   VPNRoutingMode::full},
        GoldenCase{
            "trojan-ws-full.json",
            "trojan://secret:pass@t.example.com:443?sni=t-sni.example.com&type=ws&path=&alpn=h2#Trojan",
            VPNRoutingMode::full},
        GoldenCase{"hysteria2-selective.json",
                   "hy2://pw@h.example.com:8443?obfs=salamander&obfs-password=ob&sni=h-sni.example.com#H2",
                   VPNRoutingMode::full, false, QStringList{"example.org"}},
        // A home server ignores the selective list and the smart mode.
        GoldenCase{"home-smart.json", "vless://" + uuid + "@home.example.net:31443?security=tls#Home",
                   VPNRoutingMode::smart, false, QStringList{"example.org", "tg:"}},
        GoldenCase{"dns-tunnel-smart.json",
                   "vless://" + uuid + "@w.example.com:465?security=reality&pbk=K&sid=1&fp=safari#W",
                   VPNRoutingMode::smart, true, QStringList{"example.org"}},
        GoldenCase{
            "direct-group-full.json",
            "vless://" + uuid + "@w.example.com:465?security=reality&pbk=K&sid=1&fp=safari#W",
            VPNRoutingMode::full, false, std::nullopt,
            QStringList{"vless://22222222-2222-3333-4444-555555555555@d1.example.com:443?security=tls#D1",
                        "vless://33333333-2222-3333-4444-555555555555@d2.example.com:8443?security=reality"
                        "&pbk=PK2&sid=&type=grpc&serviceName=#D2"}}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

} // namespace
