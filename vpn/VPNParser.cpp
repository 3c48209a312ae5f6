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
#include <cstring>
#include <functional>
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
    if (schemeSeparator(text) >= 0)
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

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool hasSchemeSeparator(QByteArrayView bytes) {
    for (const char* colon = bytes.data();
         (colon = static_cast<const char*>(std::memchr(colon, ':', bytes.data() + bytes.size() - colon)));
         ++colon)
        if (QByteArrayView(colon + 1, bytes.data() + bytes.size()).startsWith("//"))
            return true;
    return false;
}

// Most bodies are base64 in ASCII: those are decoded from their bytes, without a UTF-16 copy of the
// whole body. Any other body goes the general way.
QString bodyText(const QByteArray& body) {
    uchar high = 0;
    qsizetype spaces = 0;
    for (char c : body) {
        high |= uchar(c);
        spaces += isAsciiSpace(c);
    }
    if (high >= 0x80 || hasSchemeSeparator(body))
        return decodedBody(decodeUtf8(body).value_or(QString()));
    if (spaces == 0)
        if (const auto bytes = decodeStrictBase64(QByteArrayView(body)))
            if (const auto decoded = decodeUtf8(*bytes))
                return *decoded;
    QByteArray compact(body.size() - spaces, Qt::Uninitialized);
    std::remove_copy_if(body.begin(), body.end(), compact.begin(), isAsciiSpace);
    if (const auto bytes = decodeStrictBase64(QByteArrayView(compact)))
        if (const auto decoded = decodeUtf8(*bytes))
            return *decoded;
    std::replace(compact.begin(), compact.end(), '-', '+');
    std::replace(compact.begin(), compact.end(), '_', '/');
    compact.append((4 - compact.size() % 4) % 4, '=');
    if (const auto bytes = decodeStrictBase64(QByteArrayView(compact)))
        if (const auto decoded = decodeUtf8(*bytes))
            return *decoded;
    return QString::fromLatin1(body);
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isUuid(QStringView text) {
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

// The servers of one subscription repeat most query values (security, fingerprint, transport, ...):
// their records share one copy of each.
class SharedTexts {
public:
    QString operator()(QStringView text) {
        if (text.isEmpty())
            return text.toString();
        if (const auto it = texts_.constFind(text); it != texts_.cend())
            return *it;
        const QString copy = text.toString();
        texts_.insert(QStringView(copy), copy); // the key views the stored copy's characters
        return copy;
    }

private:
    QHash<QStringView, QString> texts_;
};

// Query keys read case-insensitively; the first occurrence of a key wins. A link holds a handful of
// items, so a look-up walks them, each name lower-cased once.
class Query {
public:
    Query(const LinkParts& url, SharedTexts* shared)
        : items_(url.queryItems)
        , shared_(shared) {
        for (const LinkParts::QueryItem& item : items_) {
            const QStringView name = item.name.view();
            const bool lower = std::none_of(name.begin(), name.end(), [](QChar c) {
                return c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z');
            });
            // Outside ASCII the full Unicode lower-casing applies: some such letters become ASCII ones.
            keys_.append(lower ? Key{name, {}} : Key{{}, name.toString().toLower()});
        }
    }

    QString value(QStringView key) const {
        for (qsizetype i = 0; i < items_.size(); ++i) {
            if (keys_[i].name() != key)
                continue;
            const std::optional<LinkPart>& value = items_[i].value;
            if (!value)
                return {};
            return shared_ ? (*shared_)(value->view()) : value->toString();
        }
        return {};
    }

    QString value(QStringView key, const QString& fallback) const {
        const QString v = value(key);
        return v.isEmpty() ? fallback : v;
    }

private:
    struct Key {
        QStringView asWritten; // a name already in lower-case ASCII
        QString lowered;       // any other name, lower-cased
        QStringView name() const { return lowered.isNull() ? asWritten : QStringView(lowered); }
    };

    const QVarLengthArray<LinkParts::QueryItem, 12>& items_;
    SharedTexts* shared_;
    QVarLengthArray<Key, 12> keys_;
};

QString nodeName(const LinkParts& url, const QString& host) {
    if (!url.fragment)
        return TextRules::leftCharacters(host, maxNameCharacters);
    const QStringView once = url.fragment->view();
    const QString name = once.contains(u'%') ? percentDecoded(once).value_or(url.fragment->toString())
                                             : url.fragment->toString();
    return TextRules::leftCharacters(name, maxNameCharacters);
}

QStringList alpnList(const QString& value, qsizetype limit) {
    QStringList pieces = value.split(u',', Qt::SkipEmptyParts);
    if (pieces.size() > limit)
        pieces.resize(limit);
    return pieces;
}

// The fields every link kind fills the same way.
VPNNode baseNode(QString id, const LinkParts& url, const QString& proto) {
    VPNNode node;
    node.id = std::move(id);
    node.proto = proto;
    node.host = url.host.toString();
    node.name = nodeName(url, node.host);
    node.port = *url.port;
    return node;
}

// TLS, REALITY and transport settings as VLESS and Trojan links carry them.
void fillSecurityAndTransport(VPNNode& node, const Query& query, const QString& defaultSecurity,
                              qsizetype alpnLimit) {
    node.security = query.value(u"security", defaultSecurity).toLower();
    node.serverName = query.value(u"sni", node.host);
    node.fingerprint = query.value(u"fp");
    node.realityPublicKey = query.value(u"pbk");
    node.realityShortID = query.value(u"sid");
    node.transport = query.value(u"type", u"tcp"_s).toLower();
    node.transportHost = query.value(u"host");
    node.transportPath = query.value(u"path");
    node.grpcService = query.value(u"servicename");
    node.alpn = alpnList(query.value(u"alpn"), alpnLimit);
}

bool validPort(const LinkParts& url) {
    return url.port && *url.port >= 1 && *url.port <= 65535;
}

// No host name holds a control character or white space; a decoded host with one would carry forged
// lines into logs.
bool validHost(const LinkParts& url) {
    const QStringView host = url.host.view();
    return !host.isEmpty() && std::none_of(host.begin(), host.end(), [](QChar c) {
        return TextRules::isControl(c) || TextRules::isWhiteSpaceOrNewline(c);
    });
}

QString credential(const LinkParts& url) {
    return url.password ? url.user->toString() + u':' + url.password->toString() : url.user->toString();
}

// The link text becomes the record's id; it is copied only for a line that makes a record. Within one
// body, records share their repeated values.
struct LinkSource {
    std::function<QString()> id;
    SharedTexts* shared = nullptr;
};

std::optional<VPNNode> parseVless(QStringView line, const LinkSource& link) {
    const auto url = LinkParts::parse(line);
    if (!url || !validHost(*url) || !url->user || !isUuid(url->user->view()) || !validPort(*url))
        return std::nullopt;
    const Query query(*url, link.shared);
    VPNNode node = baseNode(link.id(), *url, u"vless"_s);
    node.uuid = url->user->toString();
    node.flow = query.value(u"flow");
    fillSecurityAndTransport(node, query, u"none"_s, maxVlessAlpn);
    node.xhttpMode = query.value(u"mode", u"auto"_s).toLower();
    node.xhttpExtra = query.value(u"extra");
    const QString encryption = query.value(u"encryption");
    node.encryption = encryption == u"none" ? QString() : encryption;
    node.whitelistBundle = query.value(u"wl_bundle");
    return node;
}

std::optional<VPNNode> parsePasswordLink(QStringView line, const LinkSource& link, const QString& proto) {
    const auto url = LinkParts::parse(line);
    if (!url || !validHost(*url) || !url->user || url->user->isEmpty() || !validPort(*url))
        return std::nullopt;
    const Query query(*url, link.shared);

    if (proto == u"hysteria2") {
        if (query.value(u"insecure") == u"1")
            return std::nullopt;
        const QString obfs = query.value(u"obfs");
        if (!obfs.isEmpty() && obfs != u"salamander")
            return std::nullopt;
        VPNNode node = baseNode(link.id(), *url, proto);
        node.uuid = credential(*url);
        node.serverName = query.value(u"sni", node.host);
        node.security = u"tls"_s;
        node.transport = u"quic"_s;
        node.alpn = {u"h3"_s};
        node.obfsPassword = obfs.isEmpty() ? QString() : query.value(u"obfs-password");
        return node;
    }

    VPNNode node = baseNode(link.id(), *url, proto);
    node.uuid = credential(*url);
    fillSecurityAndTransport(node, query, u"tls"_s, std::numeric_limits<qsizetype>::max());
    return node;
}

// A scheme test on the line as written: only ASCII letters lower-case into a scheme's letters.
bool hasScheme(QStringView line, QStringView scheme) {
    if (line.size() < scheme.size())
        return false;
    for (qsizetype i = 0; i < scheme.size(); ++i) {
        char16_t c = line[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != scheme[i].unicode())
            return false;
    }
    return true;
}

std::optional<VPNNode> parseLinkView(QStringView line, const LinkSource& link) {
    if (hasScheme(line, u"trojan://"))
        return parsePasswordLink(line, link, u"trojan"_s);
    if (hasScheme(line, u"hysteria2://") || hasScheme(line, u"hy2://"))
        return parsePasswordLink(line, link, u"hysteria2"_s);
    if (hasScheme(line, u"vless://"))
        return parseVless(line, link);
    return std::nullopt;
}

} // namespace

std::optional<VPNNode> parsePasswordLink(const QString& line, const QString& proto) {
    return parsePasswordLink(line, LinkSource{[&line] { return line; }}, proto);
}

std::optional<VPNNode> parseLink(const QString& line) {
    return parseLinkView(line, LinkSource{[&line] { return line; }});
}

QList<VPNNode> parse(const QByteArray& body) {
    if (body.size() > maxBodyBytes)
        throw VPNError::invalidSubscription(vpnText(u"слишком большой ответ"_s));

    const QString text = bodyText(body);

    // Lines are read as views of the text; every field of a record follows from its link text, so records
    // are equal exactly when their links are, and a line is copied only when it makes a record.
    const qsizetype lineCount = std::count(text.cbegin(), text.cend(), QChar(u'\n')) + 1;
    QList<VPNNode> nodes;
    nodes.reserve(lineCount);
    QSet<QStringView> seen;
    seen.reserve(lineCount);
    SharedTexts shared;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !TextRules::isLineBreak(text[i]))
            continue;
        const QStringView line = TextRules::trimmed(QStringView(text).mid(start, i - start));
        start = i + 1;
        if (line.isEmpty() || seen.contains(line))
            continue;
        if (auto node = parseLinkView(line, LinkSource{[line] { return line.toString(); }, &shared})) {
            seen.insert(line);
            nodes.append(std::move(*node));
        }
    }
    if (nodes.isEmpty())
        throw VPNError::invalidSubscription(
            vpnText(u"нет поддерживаемых серверов; возможно, другой формат подписки"_s));

    // Sort positions with each name's key made once, then move every record once into its place: a
    // record is large, so neither the sort nor a second list moves them about.
    const TextRules::StandardOrder order;
    std::vector<TextRules::StandardOrder::Key> keys;
    keys.reserve(nodes.size());
    for (const VPNNode& node : nodes)
        keys.push_back(order.key(node.name));
    std::vector<qsizetype> positions(nodes.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&](qsizetype a, qsizetype b) { return order.compare(keys[a], keys[b]) < 0; });
    std::vector<bool> placed(nodes.size());
    for (qsizetype first = 0; first < nodes.size(); ++first) {
        if (placed[first])
            continue;
        VPNNode held = std::move(nodes[first]);
        qsizetype at = first;
        for (;;) {
            placed[at] = true;
            const qsizetype from = positions[at];
            if (from == first)
                break;
            nodes[at] = std::move(nodes[from]);
            at = from;
        }
        nodes[at] = std::move(held);
    }
    return nodes;
}

} // namespace VPNParser
