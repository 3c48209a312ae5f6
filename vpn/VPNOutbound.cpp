/*
 * Turns a server record into the JSON outbound of an engine document. server() first refuses the
 * combinations it cannot express, then writes address, credential, TLS and transport in turn,
 * handing an XHTTP transport to xhttpTransport(), which checks its own settings. hysteria2() and
 * dnsTunnel() fill a fixed shape without checks. Refusals are thrown as VPNError, so a caller gets
 * either a whole object or none, and the functions keep no state between calls.
 */
#include "VPNOutbound.h"

#include "VPNConfig.h"
#include "VPNError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <utility>

using namespace Qt::StringLiterals;

namespace VPNOutbound {
namespace {

// The comparison with these names is exact, so a mode must be lower case before it is looked up.
const QStringList xhttpModes{u"auto"_s, u"packet-up"_s, u"stream-up"_s, u"stream-one"_s};

// Members of the XHTTP extra settings that the engine takes, under the engine's own names.
const std::pair<QString, QString> xhttpRenames[] = {
    {u"xPaddingBytes"_s, u"x_padding_bytes"_s},
    {u"noGRPCHeader"_s, u"no_grpc_header"_s},
    {u"scMaxEachPostBytes"_s, u"sc_max_each_post_bytes"_s},
    {u"scMinPostsIntervalMs"_s, u"sc_min_posts_interval_ms"_s},
    {u"uplinkChunkSize"_s, u"uplink_chunk_size"_s},
    {u"sessionIDPlacement"_s, u"session_placement"_s},
    {u"sessionIDKey"_s, u"session_key"_s},
    {u"seqPlacement"_s, u"seq_placement"_s},
    {u"seqKey"_s, u"seq_key"_s},
    {u"uplinkDataPlacement"_s, u"uplink_data_placement"_s},
    {u"uplinkDataKey"_s, u"uplink_data_key"_s},
    {u"uplinkHTTPMethod"_s, u"uplink_http_method"_s},
    {u"xmux"_s, u"xmux"_s},
    {u"xPaddingObfsMode"_s, u"x_padding_obfs_mode"_s},
    {u"xPaddingPlacement"_s, u"x_padding_placement"_s},
    {u"xPaddingKey"_s, u"x_padding_key"_s},
    {u"xPaddingHeader"_s, u"x_padding_header"_s},
    {u"xPaddingMethod"_s, u"x_padding_method"_s},
};

// Server-side tuning that means nothing to a client.
const QStringList xhttpIgnored{u"scMaxConcurrentPosts"_s, u"scMaxBufferedPosts"_s, u"scStreamUpServerSecs"_s,
                               u"serverMaxHeaderBytes"_s, u"noSSEHeader"_s};

// Returns an empty string for a name missing from the table; xhttpTransport() takes that as a
// reason to refuse the server.
QString renamedXhttpKey(const QString& key) {
    for (const auto& [from, to] : xhttpRenames)
        if (key == from)
            return to;
    return {};
}

// A link may leave the path out, and the transport objects then carry the root path "/" instead of
// an empty one.
QString pathOrRoot(const QString& path) {
    return path.isEmpty() ? u"/"_s : path;
}

// Optional members are written only when they have a value. With plain TLS and no fingerprint
// there is no "utls" member at all, while REALITY always gets one.
QJsonObject tls(const VPNNode& node) {
    QJsonObject tls{{u"enabled"_s, true}, {u"server_name"_s, node.serverName}};
    if (!node.alpn.isEmpty())
        tls.insert(u"alpn"_s, QJsonArray::fromStringList(node.alpn));
    const bool reality = node.security == u"reality"_s;
    if (reality) {
        tls.insert(u"reality"_s, QJsonObject{{u"enabled"_s, true},
                                             {u"public_key"_s, node.realityPublicKey},
                                             {u"short_id"_s, node.realityShortID}});
    }
    // The engine refuses REALITY without uTLS, so a link without a fingerprint gets the default one.
    const QString fingerprint =
        node.fingerprint.isEmpty() && reality ? VPNConfig::defaultFingerprint.toString() : node.fingerprint;
    if (!fingerprint.isEmpty())
        tls.insert(u"utls"_s, QJsonObject{{u"enabled"_s, true}, {u"fingerprint"_s, fingerprint}});
    return tls;
}

// Valid JSON is not enough: an array such as [1] parses without an error and is still refused,
// since the caller merges named members.
QJsonObject extraObject(const QString& extra) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(extra.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw VPNError::invalidSubscription(u"параметр XHTTP extra должен быть JSON-объектом"_s);
    return document.object();
}

} // namespace

QJsonObject xhttpTransport(const VPNNode& node) {
    // An empty mode is refused here too; the VLESS parser avoids that by filling in "auto".
    if (!xhttpModes.contains(node.xhttpMode))
        throw VPNError::unsupported(u"неизвестный режим XHTTP: "_s + node.xhttpMode);
    QJsonObject transport{
        {u"type"_s, u"xhttp"_s}, {u"mode"_s, node.xhttpMode}, {u"path"_s, pathOrRoot(node.transportPath)}};
    if (!node.transportHost.isEmpty())
        transport.insert(u"host"_s, node.transportHost);
    if (node.xhttpExtra.isEmpty())
        return transport;

    // The settings may sit at the top level, inside a nested "extra" object, or both. The nested
    // members are laid down first and the outer ones inserted over them:
    // {"extra":{"seqKey":"a","xmux":{}},"seqKey":"b"} merges to seqKey "b" plus xmux.
    const QJsonObject extra = extraObject(node.xhttpExtra);
    QJsonObject merged;
    if (extra.contains(u"extra"_s)) {
        const QJsonValue nested = extra.value(u"extra"_s);
        if (!nested.isObject())
            throw VPNError::invalidSubscription(u"вложенный XHTTP extra должен быть JSON-объектом"_s);
        merged = nested.toObject();
    }
    for (auto it = extra.begin(); it != extra.end(); ++it)
        if (it.key() != u"extra"_s)
            merged.insert(it.key(), it.value()); // the top level wins over the nested object

    // take() removes the mode from the merged settings, because the renaming loop below would
    // refuse it as an unknown name. The value is checked even when it ends up unused: with "auto"
    // in the record, "Stream-Up" here gives "stream-up", but a record that says "packet-up" keeps
    // its own mode.
    if (merged.contains(u"mode"_s)) {
        const QJsonValue mode = merged.take(u"mode"_s);
        const QString lower = mode.toString().toLower();
        if (!mode.isString() || !xhttpModes.contains(lower))
            throw VPNError::unsupported(u"некорректный режим XHTTP внутри extra"_s);
        if (node.xhttpMode == u"auto"_s)
            transport.insert(u"mode"_s, lower);
    }
    // Values pass through unchanged; only their names are translated. A name that is neither
    // ignored nor known stops the build instead of being dropped silently, so the user learns that
    // the server needs a setting this client cannot pass on.
    for (auto it = merged.begin(); it != merged.end(); ++it) {
        if (xhttpIgnored.contains(it.key()))
            continue;
        const QString renamed = renamedXhttpKey(it.key());
        if (renamed.isEmpty())
            throw VPNError::unsupported(u"параметр XHTTP extra: "_s + it.key() +
                                        u". Потребуется обновление клиента"_s);
        transport.insert(renamed, it.value());
    }
    return transport;
}

QJsonObject server(const VPNNode& node) {
    // The checks run before anything is built, and their order decides which message the user sees
    // when several apply. Security and transport are compared exactly, so both must already be
    // lower case.
    if (node.security != u"reality"_s && node.security != u"tls"_s)
        throw VPNError::unsupported(u"требуется TLS или REALITY ("_s + node.security + u")"_s);
    static const QStringList transports{u"tcp"_s, u"ws"_s, u"grpc"_s, u"xhttp"_s};
    // A Hysteria2 record carries the transport "quic" and is therefore refused here; it has to go
    // to hysteria2().
    if (!transports.contains(node.transport))
        throw VPNError::unsupported(u"транспорт "_s + node.transport + u". Требуется адаптация конфига."_s);
    if (node.transport == u"xhttp"_s && !node.flow.isEmpty())
        throw VPNError::unsupported(u"XHTTP несовместим с flow="_s + node.flow + u" в этом клиенте"_s);
    if (node.security == u"reality"_s && node.realityPublicKey.isEmpty())
        throw VPNError::invalidSubscription(u"у REALITY нет открытого ключа pbk"_s);

    // Any protocol other than "trojan" is written as VLESS further down.
    const bool trojan = node.proto == u"trojan"_s;
    if (trojan && node.transport == u"xhttp"_s)
        throw VPNError::unsupported(u"Trojan поверх XHTTP"_s);
    // The engine's Trojan outbound has no flow member and refuses a document that names one.
    if (trojan && !node.flow.isEmpty())
        throw VPNError::unsupported(u"Trojan несовместим с flow="_s + node.flow + u" в этом клиенте"_s);

    // The members common to both protocols; the type and the credential follow.
    QJsonObject outbound{{u"server"_s, node.host}, {u"server_port"_s, node.port}, {u"tag"_s, u"proxy"_s}};
    if (trojan) {
        outbound.insert(u"type"_s, u"trojan"_s);
        // The record keeps a Trojan password in the same field as a VLESS user id.
        outbound.insert(u"password"_s, node.uuid);
    } else {
        outbound.insert(u"type"_s, u"vless"_s);
        outbound.insert(u"uuid"_s, node.uuid);
        // Flow and encryption are left out when empty, so the document never names them with an
        // empty value.
        if (!node.flow.isEmpty())
            outbound.insert(u"flow"_s, node.flow);
        if (!node.encryption.isEmpty())
            outbound.insert(u"encryption"_s, node.encryption);
    }
    outbound.insert(u"tls"_s, tls(node));

    // Plain "tcp" matches none of these branches and gets no "transport" member. WebSocket carries
    // the host as an HTTP "Host" header, whereas xhttpTransport() writes it as a member of its
    // own.
    if (node.transport == u"ws"_s) {
        QJsonObject ws{{u"type"_s, u"ws"_s}, {u"path"_s, pathOrRoot(node.transportPath)}};
        if (!node.transportHost.isEmpty())
            ws.insert(u"headers"_s, QJsonObject{{u"Host"_s, node.transportHost}});
        outbound.insert(u"transport"_s, ws);
    } else if (node.transport == u"grpc"_s) {
        outbound.insert(u"transport"_s,
                        QJsonObject{{u"type"_s, u"grpc"_s}, {u"service_name"_s, node.grpcService}});
    } else if (node.transport == u"xhttp"_s) {
        outbound.insert(u"transport"_s, xhttpTransport(node));
    }
    return outbound;
}

// The TLS object is written directly instead of through tls(), so REALITY and fingerprint fields
// of the record have no effect here, and "alpn" is present even for an empty list.
QJsonObject hysteria2(const VPNNode& node) {
    QJsonObject outbound{
        {u"type"_s, u"hysteria2"_s},
        {u"tag"_s, u"proxy"_s},
        {u"server"_s, node.host},
        {u"server_port"_s, node.port},
        {u"password"_s, node.uuid},
        {u"tls"_s, QJsonObject{{u"enabled"_s, true},
                               {u"server_name"_s, node.serverName},
                               {u"alpn"_s, QJsonArray::fromStringList(node.alpn)}}},
    };
    if (!node.obfsPassword.isEmpty())
        outbound.insert(u"obfs"_s,
                        QJsonObject{{u"type"_s, u"salamander"_s}, {u"password"_s, node.obfsPassword}});
    return outbound;
}

// The user id is the one field read from the record. Address and port are those of the local
// tunnel client, so the record's host, port, TLS and transport settings do not appear.
QJsonObject dnsTunnel(const VPNNode& node) {
    return QJsonObject{{u"type"_s, u"vless"_s},
                       {u"tag"_s, u"proxy"_s},
                       {u"server"_s, u"127.0.0.1"_s},
                       {u"server_port"_s, VPNConfig::dnsTunnelLocalPort},
                       {u"uuid"_s, node.uuid}};
}

} // namespace VPNOutbound
