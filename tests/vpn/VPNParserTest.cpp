#include "VPNParser.h"

#include "VPNError.h"

#include <QByteArray>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString uuid = u"123e4567-e89b-12d3-a456-426614174000"_s;

QString vless(const QString& rest) {
    return u"vless://"_s + uuid + u'@' + rest;
}

QList<VPNNode> parse(const QString& body) {
    return VPNParser::parse(body.toUtf8());
}

QString errorText(const QByteArray& body) {
    try {
        VPNParser::parse(body);
    } catch (const VPNError& e) {
        EXPECT_EQ(e.kind(), VPNError::Kind::InvalidSubscription);
        return e.text();
    }
    return u"(no error)"_s;
}

const QString noServers =
    u"Некорректная подписка: нет поддерживаемых серверов; возможно, другой формат подписки"_s;

} // namespace

TEST(VPNParser, VlessRealityLinkFillsEveryField) {
    const QString link =
        vless(u"example.com:443?security=REALITY&sni=www.site.org&fp=chrome&pbk=PUBKEY&sid=ab12"
              "&type=grpc&serviceName=svc&flow=xtls-rprx-vision&alpn=h2,,http/1.1"
              "&encryption=mlkem768&wl_bundle=BUNDLE#%F0%9F%87%A9%F0%9F%87%AA%20Berlin"_s);
    const auto node = VPNParser::parseLink(link);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->id, link);
    EXPECT_EQ(node->proto, u"vless");
    EXPECT_EQ(node->name, u"🇩🇪 Berlin");
    EXPECT_EQ(node->host, u"example.com");
    EXPECT_EQ(node->port, 443);
    EXPECT_EQ(node->uuid, uuid);
    EXPECT_EQ(node->flow, u"xtls-rprx-vision");
    EXPECT_EQ(node->security, u"reality");
    EXPECT_EQ(node->serverName, u"www.site.org");
    EXPECT_EQ(node->fingerprint, u"chrome");
    EXPECT_EQ(node->realityPublicKey, u"PUBKEY");
    EXPECT_EQ(node->realityShortID, u"ab12");
    EXPECT_EQ(node->transport, u"grpc");
    EXPECT_EQ(node->grpcService, u"svc");
    EXPECT_EQ(node->xhttpMode, u"auto");
    EXPECT_EQ(node->alpn, (QStringList{u"h2"_s, u"http/1.1"_s}));
    EXPECT_EQ(node->encryption, u"mlkem768");
    EXPECT_EQ(node->whitelistBundle, u"BUNDLE");
    EXPECT_EQ(node->description(), u"example.com:443 · REALITY");
}

TEST(VPNParser, VlessDefaultsAndTransports) {
    struct Case {
        QString query;
        QString security, serverName, transport, transportHost, transportPath, xhttpMode, xhttpExtra,
            encryption;
    };
    const Case cases[] = {
        {u""_s, u"none"_s, u"h.example"_s, u"tcp"_s, {}, {}, u"auto"_s, {}, {}},
        {u"security=&type=&mode="_s, u"none"_s, u"h.example"_s, u"tcp"_s, {}, {}, u"auto"_s, {}, {}},
        {u"security=TLS&type=WS&host=cdn.example&path=%2Fws%3Fed%3D2048"_s,
         u"tls"_s,
         u"h.example"_s,
         u"ws"_s,
         u"cdn.example"_s,
         u"/ws?ed=2048"_s,
         u"auto"_s,
         {},
         {}},
        {u"type=xhttp&mode=Packet-Up&extra=%7B%22a%22%3A1%7D&path=/x+y"_s,
         u"none"_s,
         u"h.example"_s,
         u"xhttp"_s,
         {},
         u"/x+y"_s,
         u"packet-up"_s,
         u"{\"a\":1}"_s,
         {}},
        {u"encryption=none"_s, u"none"_s, u"h.example"_s, u"tcp"_s, {}, {}, u"auto"_s, {}, {}},
        {u"encryption=NONE"_s, u"none"_s, u"h.example"_s, u"tcp"_s, {}, {}, u"auto"_s, {}, u"NONE"_s},
        {u"SNI=first.example&sni=second.example"_s,
         u"none"_s,
         u"first.example"_s,
         u"tcp"_s,
         {},
         {},
         u"auto"_s,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const auto node = VPNParser::parseLink(vless(u"h.example:8443?"_s + c.query));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->security, c.security);
        EXPECT_EQ(node->serverName, c.serverName);
        EXPECT_EQ(node->transport, c.transport);
        EXPECT_EQ(node->transportHost, c.transportHost);
        EXPECT_EQ(node->transportPath, c.transportPath);
        EXPECT_EQ(node->xhttpMode, c.xhttpMode);
        EXPECT_EQ(node->xhttpExtra, c.xhttpExtra);
        EXPECT_EQ(node->encryption, c.encryption);
    }
}

// Query names are percent-decoded, then lower-cased by the Unicode rules: a letter outside ASCII that
// lower-cases into an ASCII one (the Kelvin sign into "k") names the same key; one that only folds into
// it (the long s) does not.
TEST(VPNParser, QueryNamesAreLowerCasedAfterDecoding) {
    struct Case {
        QString query;
        QString serverName, realityPublicKey;
    };
    const Case cases[] = {
        {u"SNI=a.example&Pbk=K1"_s, u"a.example"_s, u"K1"_s},
        {u"%73ni=a.example&%50BK=K1"_s, u"a.example"_s, u"K1"_s},
        {u"pb\u212A=K1&sni=&sni=b.example"_s, u"h.example"_s, u"K1"_s},
        {u"\u017Fni=a.example&PB%E2%84%AA=K1"_s, u"h.example"_s, u"K1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const auto node = VPNParser::parseLink(vless(u"h.example:443?"_s + c.query));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->serverName, c.serverName);
        EXPECT_EQ(node->realityPublicKey, c.realityPublicKey);
    }
}

TEST(VPNParser, MalformedLinksAreSkipped) {
    const QString rejected[] = {
        u"vless://not-a-uuid@h.example:443"_s,
        u"vless://123e4567-e89b-12d3-a456-42661417400@h.example:443"_s,   // one digit short
        u"vless://123e4567-e89b-12d3-a456-4266141740000@h.example:443"_s, // one digit too many
        vless(u"h.example"_s),
        vless(u"h.example:"_s),
        vless(u"h.example:0"_s),
        vless(u"h.example:65536"_s),
        vless(u"h.example:99999999999999999999"_s),
        vless(u"h.example:44x"_s),
        vless(u":443"_s),
        u"vless://h.example:443"_s,
        vless(u"h.example:443?sni=%zz"_s),
        vless(u"h.example:443#%FF"_s),
        vless(u"[::1:443"_s),
        vless(u"bad host:443"_s),
        // Hosts that decode to control characters or blanks: no host name holds them, and they would
        // reach the helper's log.
        vless(u"evil%0Ax%20%5Bsvc%5D.example:443"_s),
        vless(u"h%09.example:443"_s),
        vless(u"h%C2%85.example:443"_s),
        vless(u"h%E2%80%A8.example:443"_s),
        u"trojan://pw@evil%0D.example:443"_s,
        u"hy2://pw@evil%7F.example:443"_s,
        u"trojan://h.example:443"_s,
        u"trojan://@h.example:443"_s,
        u"hysteria2://pw@h.example:443?insecure=1"_s,
        u"hy2://pw@h.example:443?obfs=other"_s,
        u"vmess://abc"_s,
        u"ss://abc@h:1"_s,
        u"# comment"_s,
    };
    for (const QString& link : rejected) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_FALSE(VPNParser::parseLink(link));
    }
}

TEST(VPNParser, HostsAndPortBounds) {
    struct Case {
        QString authority;
        QString host;
        int port;
    };
    const Case cases[] = {
        {u"[2001:db8::1]:443"_s, u"2001:db8::1"_s, 443},
        {u"Example.COM:1"_s, u"Example.COM"_s, 1},
        {u"10.0.0.1:65535"_s, u"10.0.0.1"_s, 65535},
        {u"xn--80ak6aa92e.com:443"_s, u"xn--80ak6aa92e.com"_s, 443},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authority.toStdString());
        const auto node = VPNParser::parseLink(vless(c.authority));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->host, c.host);
        EXPECT_EQ(node->port, c.port);
        EXPECT_EQ(node->name, c.host) << "a link without a fragment is named by its host";
    }
}

TEST(VPNParser, SchemeCaseAndUserCase) {
    const QString upperUuid = uuid.toUpper();
    const auto node = VPNParser::parseLink(u"VLESS://"_s + upperUuid + u"@h.example:443#x"_s);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->uuid, upperUuid);
    EXPECT_TRUE(VPNParser::parseLink(u"Trojan://pw@h.example:443"_s));
    EXPECT_TRUE(VPNParser::parseLink(u"HY2://pw@h.example:443"_s));
}

TEST(VPNParser, TrojanLinks) {
    const QString alpn9 = u"a1,a2,a3,a4,a5,a6,a7,a8,a9"_s;
    auto node = VPNParser::parseLink(u"trojan://secret@t.example:443?alpn="_s + alpn9 +
                                     u"&security=&type=WS&path=/p#T"_s);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->proto, u"trojan");
    EXPECT_EQ(node->uuid, u"secret");
    EXPECT_EQ(node->security, u"tls");
    EXPECT_EQ(node->serverName, u"t.example");
    EXPECT_EQ(node->transport, u"ws");
    EXPECT_EQ(node->transportPath, u"/p");
    EXPECT_EQ(node->alpn.size(), 9) << "trojan keeps every ALPN value";
    EXPECT_TRUE(node->flow.isEmpty());
    EXPECT_TRUE(node->xhttpMode.isEmpty());
    EXPECT_TRUE(node->encryption.isEmpty());

    const auto vlessNode = VPNParser::parseLink(vless(u"h.example:443?alpn="_s + alpn9));
    ASSERT_TRUE(vlessNode);
    EXPECT_EQ(vlessNode->alpn.size(), 8) << "vless keeps the first eight";

    node = VPNParser::parseLink(u"trojan://user:pa%40ss@t.example:443?security=reality&pbk=K&sid=S&fp=ff"_s);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->uuid, u"user:pa@ss");
    EXPECT_EQ(node->security, u"reality");
    EXPECT_EQ(node->realityPublicKey, u"K");
    EXPECT_EQ(node->realityShortID, u"S");
    EXPECT_EQ(node->fingerprint, u"ff");
}

TEST(VPNParser, Hysteria2Links) {
    auto node = VPNParser::parseLink(
        u"hy2://pw@h.example:8443?sni=s.example&insecure=true&obfs=salamander&obfs-password=OB&type=ws&fp=x#H"_s);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->proto, u"hysteria2");
    EXPECT_EQ(node->security, u"tls");
    EXPECT_EQ(node->serverName, u"s.example");
    EXPECT_EQ(node->transport, u"quic");
    EXPECT_EQ(node->alpn, QStringList{u"h3"_s});
    EXPECT_EQ(node->obfsPassword, u"OB");
    EXPECT_TRUE(node->fingerprint.isEmpty()) << "no other query key is read";

    node = VPNParser::parseLink(u"hysteria2://pw@h.example:8443?obfs-password=OB"_s);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->obfsPassword.isEmpty()) << "the obfuscation password needs obfs";
}

TEST(VPNParser, NamesArePercentDecodedAndCut) {
    struct Case {
        QString fragment;
        QString name;
    };
    const QString longName(150, u'n');
    const Case cases[] = {
        {u"#"_s, u""_s},
        {u"#%F0%9F%87%B3%F0%9F%87%B1%20Amsterdam"_s, u"🇳🇱 Amsterdam"_s},
        {u"#"_s + longName, QString(100, u'n')},
        {u"#%25F0%259F%2587%25B3"_s, u"\U0001F1F3"_s}, // encoded twice: decoded twice
        {u"#100%2525"_s, u"100%"_s},                   // second decoding succeeds too
        {u"#50%25 off"_s, u"50% off"_s},               // second decoding fails: kept once-decoded
        {u"#🇫🇮 Helsinki raw"_s, u"🇫🇮 Helsinki raw"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment.toStdString());
        const auto node = VPNParser::parseLink(vless(u"h.example:443"_s + c.fragment));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->name, c.name);
    }

    QString flags;
    for (int i = 0; i < 120; ++i)
        flags += u"🇩🇪"_s;
    const auto node = VPNParser::parseLink(vless(u"h.example:443#"_s + flags));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->name, flags.left(100 * 4)) << "a flag counts as one character";
}

TEST(VPNParser, BodyBase64AndPlainGiveTheSameServers) {
    const QString plain = vless(u"a.example:443#A"_s) + u"\n"_s + u"trojan://pw@b.example:443#B"_s;
    const QList<VPNNode> expected = parse(plain);
    ASSERT_EQ(expected.size(), 2);

    const QByteArray standard = plain.toUtf8().toBase64();
    QByteArray urlSafe =
        plain.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QByteArray wrapped;
    for (qsizetype i = 0; i < urlSafe.size(); i += 20)
        wrapped += urlSafe.mid(i, 20) + "\r\n";

    EXPECT_EQ(VPNParser::parse(standard), expected);
    EXPECT_EQ(VPNParser::parse(wrapped), expected);
    EXPECT_EQ(VPNParser::parse(" \t" + standard + "\u2028"), expected);
}

TEST(VPNParser, BodiesWithoutUsableServers) {
    const QByteArray bodies[] = {
        "",
        "\xff\xfe"
        "vless://bad",
        QString(vless(u"h.example:443"_s)).toUtf8().replace("vless", "vmess"),
        "c3M6Ly9hYmNAaDoxCg=", // base64 with broken padding: stays text, holds no link
        "ss://abc@h:1\nvmess://xyz",
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_EQ(errorText(body), noServers);
    }
}

TEST(VPNParser, PlainListIsNeverBase64Decoded) {
    // The second line is valid base64 of a link; with "://" elsewhere in the body it stays a plain line.
    const QByteArray encoded = QString(vless(u"hidden.example:443"_s)).toUtf8().toBase64();
    EXPECT_EQ(errorText("ss://x@y:1\n" + encoded), noServers);
}

TEST(VPNParser, BodySizeLimit) {
    const QByteArray link = QString(vless(u"h.example:443#x"_s)).toUtf8();
    QByteArray body = link + "\n";
    body += QByteArray(VPNParser::maxBodyBytes - body.size(), ' ');
    ASSERT_EQ(body.size(), VPNParser::maxBodyBytes);
    EXPECT_EQ(VPNParser::parse(body).size(), 1);

    body += ' ';
    EXPECT_EQ(errorText(body), u"Некорректная подписка: слишком большой ответ");
}

TEST(VPNParser, LineBreaksAndDuplicates) {
    const QString a = vless(u"a.example:443#Same"_s);
    const QString b = vless(u"a.example:443#Other"_s);
    const QString body = a + u"\r\n"_s + a + u"\u0085"_s + u"  "_s + b + u"\t\u2029\v"_s + a + u"\u2028\f"_s;
    const QList<VPNNode> nodes = parse(body);
    ASSERT_EQ(nodes.size(), 2) << "identical links collapse, a different fragment does not";
    EXPECT_EQ(nodes[0].name, u"Other");
    EXPECT_EQ(nodes[1].name, u"Same");
}

TEST(VPNParser, SortsNumericallyAndCaseInsensitively) {
    const QStringList names = {u"Server 10"_s, u"server 2"_s, u"Server 1"_s, u"alpha"_s, u"Бета"_s};
    QString body;
    for (const QString& name : names)
        body += vless(u"h.example:443#"_s + QString::fromUtf8(QUrl::toPercentEncoding(name))) + u'\n';
    QStringList sorted;
    for (const VPNNode& node : parse(body))
        sorted.append(node.name);
    // Tests run with a Russian interface, whose collation puts Cyrillic names first.
    EXPECT_EQ(sorted, (QStringList{u"Бета"_s, u"alpha"_s, u"Server 1"_s, u"server 2"_s, u"Server 10"_s}));

    // Names that differ only in case still come in one fixed order, whatever the body's order.
    const QString upper = vless(u"h.example:443#ABC"_s);
    const QString lower = vless(u"h.example:443#abc"_s);
    const QList<VPNNode> one = parse(upper + u'\n' + lower);
    const QList<VPNNode> two = parse(lower + u'\n' + upper);
    EXPECT_EQ(one, two);
}
