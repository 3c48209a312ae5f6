#include "VPNParser.h"

#include "LinkUrl.h"
#include "StrictBase64.h"
#include "TextRules.h"
#include "VPNError.h"
#include "VPNText.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace VPNParser {
namespace {

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString removingWhiteSpace(const QString& text) {
    QString compact(text.size(), Qt::Uninitialized);
    QChar* out = compact.data();
    for (QChar c : text)
        if (!TextRules::isWhiteSpaceOrNewline(c))
            *out++ = c;
    compact.truncate(out - compact.constData());
    return compact;
}

// A body without "://" anywhere is base64: standard first, then the URL-safe alphabet with padding restored.
QString decodedBody(const QString& text) {
    if (text.contains(u"://"))
        return text;
    QString compact = removingWhiteSpace(text);
    if (const auto bytes = decodeStrictBase64(compact))
        if (const auto decoded = decodeUtf8(*bytes))
            return *decoded;
    compact.replace(u'-', u'+').replace(u'_', u'/');
    compact.append(QString((4 - compact.size() % 4) % 4, u'='));
    if (const auto bytes = decodeStrictBase64(compact))
        if (const auto decoded = decodeUtf8(*bytes))
            return *decoded;
    return text;
}

QStringList lines(const QString& text) {
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || TextRules::isLineBreak(text[i])) {
            result.append(TextRules::trimmed(text.mid(start, i - start)));
            start = i + 1;
        }
    }
    return result;
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isUuid(const QString& text) {
    static constexpr int groups[] = {8, 4, 4, 4, 12};
    qsizetype pos = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (pos >= text.size() || text[pos] != u'-')
                return false;
            ++pos;
        }
        for (int i = 0; i < groups[g]; ++i, ++pos) {
            if (pos >= text.size() || !isHexDigit(text[pos].unicode()))
                return false;
        }
    }
    return pos == text.size();
}

// Query keys in lower case; the first occurrence of a key wins.
class Query {
public:
    explicit Query(const QList<LinkUrl::QueryItem>& items) {
        for (const auto& item : items) {
            const QString key = item.name.toLower();
            if (!values_.contains(key))
                values_.insert(key, item.value.value_or(QString()));
        }
    }

    QString value(const QString& key) const { return values_.value(key); }

    QString value(const QString& key, const QString& fallback) const {
        const QString v = values_.value(key);
        return v.isEmpty() ? fallback : v;
    }

private:
    QHash<QString, QString> values_;
};

QString nodeName(const LinkUrl& url) {
    if (!url.fragment)
        return TextRules::leftCharacters(url.host, maxNameCharacters);
    const QString name = percentDecoded(*url.fragment).value_or(*url.fragment);
    return TextRules::leftCharacters(name, maxNameCharacters);
}

QStringList alpnList(const QString& value, qsizetype limit) {
    QStringList pieces = value.split(u',', Qt::SkipEmptyParts);
    if (pieces.size() > limit)
        pieces.resize(limit);
    return pieces;
}

// The fields every link kind fills the same way.
VPNNode baseNode(const QString& line, const LinkUrl& url, const QString& proto) {
    VPNNode node;
    node.id = line;
    node.proto = proto;
    node.name = nodeName(url);
    node.host = url.host;
    node.port = *url.port;
    return node;
}

// TLS, REALITY and transport settings as VLESS and Trojan links carry them.
void fillSecurityAndTransport(VPNNode& node, const Query& query, const QString& defaultSecurity,
                              qsizetype alpnLimit) {
    node.security = query.value(u"security"_s, defaultSecurity).toLower();
    node.serverName = query.value(u"sni"_s, node.host);
    node.fingerprint = query.value(u"fp"_s);
    node.realityPublicKey = query.value(u"pbk"_s);
    node.realityShortID = query.value(u"sid"_s);
    node.transport = query.value(u"type"_s, u"tcp"_s).toLower();
    node.transportHost = query.value(u"host"_s);
    node.transportPath = query.value(u"path"_s);
    node.grpcService = query.value(u"servicename"_s);
    node.alpn = alpnList(query.value(u"alpn"_s), alpnLimit);
}

bool validPort(const LinkUrl& url) {
    return url.port && *url.port >= 1 && *url.port <= 65535;
}

// No host name holds a control character or white space; a decoded host with one would carry forged
// lines into logs.
bool validHost(const LinkUrl& url) {
    return !url.host.isEmpty() && std::none_of(url.host.begin(), url.host.end(), [](QChar c) {
        return TextRules::isControl(c) || TextRules::isWhiteSpaceOrNewline(c);
    });
}

std::optional<VPNNode> parseVless(const QString& line) {
    const auto url = LinkUrl::parse(line);
    if (!url || !validHost(*url) || !url->user || !isUuid(*url->user) || !validPort(*url))
        return std::nullopt;
    const Query query(url->queryItems);
    VPNNode node = baseNode(line, *url, u"vless"_s);
    node.uuid = *url->user;
    node.flow = query.value(u"flow"_s);
    fillSecurityAndTransport(node, query, u"none"_s, maxVlessAlpn);
    node.xhttpMode = query.value(u"mode"_s, u"auto"_s).toLower();
    node.xhttpExtra = query.value(u"extra"_s);
    const QString encryption = query.value(u"encryption"_s);
    node.encryption = encryption == u"none" ? QString() : encryption;
    node.whitelistBundle = query.value(u"wl_bundle"_s);
    return node;
}

} // namespace

std::optional<VPNNode> parsePasswordLink(const QString& line, const QString& proto) {
    const auto url = LinkUrl::parse(line);
    if (!url || !validHost(*url) || !url->user || url->user->isEmpty() || !validPort(*url))
        return std::nullopt;
    const Query query(url->queryItems);

    VPNNode node = baseNode(line, *url, proto);
    node.uuid = url->password ? *url->user + u':' + *url->password : *url->user;
    node.serverName = query.value(u"sni"_s, url->host);

    if (proto == u"hysteria2") {
        if (query.value(u"insecure"_s) == u"1")
            return std::nullopt;
        const QString obfs = query.value(u"obfs"_s);
        if (!obfs.isEmpty() && obfs != u"salamander")
            return std::nullopt;
        node.security = u"tls"_s;
        node.transport = u"quic"_s;
        node.alpn = {u"h3"_s};
        node.obfsPassword = obfs.isEmpty() ? QString() : query.value(u"obfs-password"_s);
        return node;
    }

    fillSecurityAndTransport(node, query, u"tls"_s, std::numeric_limits<qsizetype>::max());
    return node;
}

std::optional<VPNNode> parseLink(const QString& line) {
    const QString scheme = line.left(12).toLower();
    if (scheme.startsWith(u"trojan://"))
        return parsePasswordLink(line, u"trojan"_s);
    if (scheme.startsWith(u"hysteria2://") || scheme.startsWith(u"hy2://"))
        return parsePasswordLink(line, u"hysteria2"_s);
    if (scheme.startsWith(u"vless://"))
        return parseVless(line);
    return std::nullopt;
}

QList<VPNNode> parse(const QByteArray& body) {
    if (body.size() > maxBodyBytes)
        throw VPNError::invalidSubscription(vpnText(u"слишком большой ответ"_s));

    const QString text = decodedBody(decodeUtf8(body).value_or(QString()));

    // Every field of a record follows from its link text, so records are equal exactly when their links are.
    const QStringList bodyLines = lines(text);
    QList<VPNNode> nodes;
    nodes.reserve(bodyLines.size());
    QSet<QString> seen;
    seen.reserve(bodyLines.size());
    for (const QString& line : bodyLines) {
        if (line.isEmpty() || seen.contains(line))
            continue;
        if (auto node = parseLink(line)) {
            seen.insert(line);
            nodes.append(std::move(*node));
        }
    }
    if (nodes.isEmpty())
        throw VPNError::invalidSubscription(
            vpnText(u"нет поддерживаемых серверов; возможно, другой формат подписки"_s));

    // Sort positions rather than records, so no record moves more than once.
    const TextRules::StandardOrder order;
    std::vector<TextRules::StandardOrder::Key> keys;
    keys.reserve(nodes.size());
    for (const VPNNode& node : nodes)
        keys.push_back(order.key(node.name));
    std::vector<qsizetype> positions(nodes.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](qsizetype a, qsizetype b) { return order.compare(keys[a], keys[b]) < 0; });
    QList<VPNNode> sorted;
    sorted.reserve(nodes.size());
    for (qsizetype position : positions)
        sorted.append(std::move(nodes[position]));
    return sorted;
}

} // namespace VPNParser
