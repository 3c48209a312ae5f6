/*
 * Carries a list of server links inside one server's own link and later turns them into outbounds
 * of an engine document. attach() writes the list as compact JSON in URL-safe base64 and parses
 * the resulting link again; children() reverses that encoding and parses each link; apply() calls
 * children() and rebuilds the outbounds around the result. No state is kept between calls, since
 * the bundle travels in the node itself. Problems found on the way are thrown, so a caller gets a
 * whole group or none.
 */
#include "DirectWhitelistGroup.h"

#include "EngineJson.h"
#include "LinkUrl.h"
#include "StrictBase64.h"
#include "VPNConfig.h"
#include "VPNError.h"
#include "VPNParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace DirectWhitelistGroup {
namespace {

const QString bundleKey = u"wl_bundle"_s;

VPNError tooLarge() {
    return VPNError::invalidSubscription(u"слишком большая группа серверов"_s);
}

VPNError badGroup() {
    return VPNError::invalidSubscription(u"группа прямых серверов"_s);
}

VPNError badGroupServer() {
    return VPNError::invalidSubscription(u"профиль прямого сервера"_s);
}

VPNError badAutoGroup() {
    return VPNError::invalidSubscription(u"профиль автогруппы"_s);
}

// Separates the carrier of a group from its members: attach() and apply() work only on a server
// that passes this test, while children() refuses one that does.
bool isAlwaysConnected(const VPNNode& node) {
    return node.proto == u"vless"_s && node.port == VPNConfig::whitelistPort;
}

// The outbounds of an engine document; empty when the document has none usable.
QJsonArray outboundsOf(const QJsonObject& document) {
    const QJsonValue value = document.value(u"outbounds"_s);
    const QJsonArray outbounds = value.toArray();
    if (!value.isArray() || outbounds.isEmpty())
        return {};
    // One entry that is not an object discards the whole list, so callers may use toObject() on
    // the elements without checking them again.
    for (const QJsonValue& outbound : outbounds)
        if (!outbound.isObject())
            return {};
    return outbounds;
}

QJsonObject readDocument(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object(); // anything but an object reads as empty
}

// The link with every "wl_bundle" query item replaced by one carrying `bundle`; other items, the
// fragment and the rest of the text stay exactly as written.
QString withBundle(const QString& link, const QString& bundle) {
    // The fragment is cut off before the query is looked for, because a "?" after "#" belongs to
    // the fragment. "a?x=1&wl_bundle=old#n" becomes "a?x=1&wl_bundle=NEW#n".
    const qsizetype hash = link.indexOf(u'#');
    const QString beforeFragment = hash < 0 ? link : link.left(hash);
    const QString fragment = hash < 0 ? QString() : link.mid(hash);
    const qsizetype question = beforeFragment.indexOf(u'?');
    const QString base = question < 0 ? beforeFragment : beforeFragment.left(question);
    QStringList items;
    if (question >= 0) {
        for (const QString& item : beforeFragment.mid(question + 1).split(u'&')) {
            // Names are compared after decoding, so "wl%5Fbundle" is replaced too. A name that
            // does not decode gives an empty optional, which never equals the key, and the item
            // stays.
            const std::optional<QString> name = percentDecoded(item.section(u'=', 0, 0));
            if (name != bundleKey)
                items.append(item);
        }
    }
    items.removeAll(QString());                // an empty item ("a=1&&b=2") carries nothing
    items.append(bundleKey + u"="_s + bundle); // the URL-safe alphabet needs no escaping
    return base + u"?"_s + items.join(u'&') + fragment;
}

} // namespace

// The result is what the parser makes of the new link, not a copy of `node` with one field
// changed.
VPNNode attach(const VPNNode& node, const QStringList& links) {
    if (!isAlwaysConnected(node))
        return node;
    // An empty list is an error here, not a way to remove a group.
    if (links.isEmpty() || links.size() > maxLinks)
        throw VPNError::invalidSubscription(u"неверная группа прямых серверов"_s);
    const QByteArray json = EngineJson::writeCompact(QJsonArray::fromStringList(links));
    // Base64 makes 4 characters of 3 bytes, so 11000 bytes give at most 14667 characters, within
    // the 15000 that children() reads.
    if (json.size() > maxLinksJsonBytes)
        throw tooLarge();
    const QString bundle =
        QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

    if (!LinkUrl::parse(node.id))
        throw VPNError::invalidSubscription(u"адрес группы"_s);
    const QString link = withBundle(node.id, bundle);
    // Counted in UTF-8 bytes rather than QString characters; a link of exactly the limit is
    // already refused.
    if (link.toUtf8().size() >= linkLimitBytes)
        throw tooLarge();
    const QList<VPNNode> parsed = VPNParser::parse(link.toUtf8());
    if (parsed.isEmpty())
        throw tooLarge();
    return parsed.first();
}

QList<VPNNode> children(const QString& bundle) {
    if (bundle.size() > maxBundleCharacters)
        throw tooLarge();
    // attach() leaves out the padding and uses "-" and "_"; the standard alphabet and the padding
    // are restored before strict decoding. A bundle of 14 characters gets two "=" to reach 16.
    QString standard = bundle;
    standard.replace(u'-', u'+').replace(u'_', u'/');
    while (standard.size() % 4 != 0)
        standard.append(u'=');
    const std::optional<QByteArray> json = decodeStrictBase64(standard);
    if (!json)
        throw badGroup();

    const QJsonDocument document = QJsonDocument::fromJson(*json);
    const QJsonArray links = document.array();
    if (!document.isArray() || links.isEmpty() || links.size() > maxLinks)
        throw badGroup();
    for (const QJsonValue& link : links)
        if (!link.isString())
            throw badGroup();

    const QStringList forbiddenHosts{u"127.0.0.1"_s, u"localhost"_s, VPNConfig::deployment.serviceAddress};
    QList<VPNNode> servers;
    for (const QJsonValue& value : links) {
        const QString link = value.toString();
        if (link.toUtf8().size() >= groupLinkLimitBytes || !link.startsWith(u"vless://"_s))
            throw badGroupServer();
        const QList<VPNNode> parsed = VPNParser::parse(link.toUtf8());
        if (parsed.isEmpty())
            throw badGroupServer();
        const VPNNode& server = parsed.first();
        // A member with a bundle of its own is refused, so groups never nest.
        if (!server.whitelistBundle.isEmpty() || isAlwaysConnected(server) ||
            forbiddenHosts.contains(server.host))
            throw badGroupServer();
        servers.append(server);
    }
    return servers;
}

// Without a bundle the bytes come back before they are even parsed, so their formatting is
// untouched.
QByteArray apply(const QByteArray& bytes, const VPNNode& node) {
    if (node.whitelistBundle.isEmpty())
        return bytes;
    if (!isAlwaysConnected(node))
        throw badAutoGroup();
    QJsonObject document = readDocument(bytes);
    const QJsonArray outbounds = outboundsOf(document);
    if (outbounds.isEmpty())
        throw badAutoGroup();

    const QList<VPNNode> servers = children(node.whitelistBundle);
    QJsonArray groupOutbounds;
    QJsonArray tags;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        // Each member gets a complete document of its own, of which only the first outbound is
        // used.
        const QJsonArray own =
            outboundsOf(readDocument(VPNConfig::make(servers.at(i), VPNRoutingMode::full, false)));
        if (own.isEmpty())
            throw badGroupServer();
        QJsonObject outbound = own.first().toObject();
        // The new tags are unique by position: two servers become "direct-wl-1" and "direct-wl-2".
        const QString tag = u"direct-wl-"_s + QString::number(i + 1);
        outbound.insert(u"tag"_s, tag);
        groupOutbounds.append(outbound);
        tags.append(tag);
    }
    // The document's first outbound stays as the last choice of the group. It needs a new tag
    // because the group itself takes "proxy", so whatever refers to "proxy" reaches the group.
    QJsonObject fallback = outbounds.first().toObject();
    fallback.insert(u"tag"_s, u"dns-fallback"_s);
    tags.append(u"dns-fallback"_s);

    // The group names its choices by tag only; the outbounds behind those tags must follow in the
    // same array.
    QJsonArray rebuilt{QJsonObject{{u"idle_timeout"_s, u"10m"_s},
                                   {u"interrupt_exist_connections"_s, false},
                                   {u"interval"_s, u"3m"_s},
                                   {u"outbounds"_s, tags},
                                   {u"tag"_s, u"proxy"_s},
                                   {u"tolerance"_s, 10},
                                   {u"type"_s, u"urltest"_s},
                                   {u"url"_s, VPNConfig::deployment.connectivityCheckURL}}};
    for (const QJsonValue& outbound : groupOutbounds)
        rebuilt.append(outbound);
    rebuilt.append(fallback);
    // Starts at 1 because outbound 0 is already in as "dns-fallback". Two servers and three
    // original outbounds give 1 + 2 + 1 + 2 = 6 entries.
    for (qsizetype i = 1; i < outbounds.size(); ++i)
        rebuilt.append(outbounds.at(i));
    document.insert(u"outbounds"_s, rebuilt);
    return EngineJson::write(document);
}

} // namespace DirectWhitelistGroup
