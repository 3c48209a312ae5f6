#include "VPNConfig.h"

#include "DirectWhitelistGroup.h"
#include "EngineJson.h"
#include "SelectiveServices.h"
#include "VPNError.h"
#include "VPNOutbound.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace VPNConfig {
namespace {

const QString proxy = u"proxy"_s;
const QString direct = u"direct"_s;
const QString route = u"route"_s;

QJsonObject suffixRoute(const QStringList& suffixes, const QString& outbound) {
    return {{u"action"_s, route},
            {u"domain_suffix"_s, QJsonArray::fromStringList(suffixes)},
            {u"outbound"_s, outbound}};
}

QJsonObject rangeRoute(const QStringList& ranges) {
    return {{u"action"_s, route}, {u"ip_cidr"_s, QJsonArray::fromStringList(ranges)}, {u"outbound"_s, proxy}};
}

QJsonObject ruleSetRoute(const QString& tag) {
    return {{u"action"_s, route}, {u"outbound"_s, direct}, {u"rule_set"_s, tag}};
}

QJsonObject suffixResolver(const QStringList& suffixes, const QString& server) {
    return {{u"action"_s, route},
            {u"domain_suffix"_s, QJsonArray::fromStringList(suffixes)},
            {u"server"_s, server}};
}

const QJsonObject sniff{{u"action"_s, u"sniff"_s}};
const QJsonObject dnsHijack{{u"action"_s, u"hijack-dns"_s}, {u"port"_s, 53}};
const QJsonObject privateDirect{{u"action"_s, route}, {u"ip_is_private"_s, true}, {u"outbound"_s, direct}};

QJsonObject ruleSetDeclaration(const QString& tag) {
    const QString root = remoteRuleRoot.value_or(builtInRuleRoot.toString());
    return {{u"format"_s, u"binary"_s},
            {u"path"_s, root + u"/"_s + tag + u".srs"_s},
            {u"tag"_s, tag},
            {u"type"_s, u"local"_s}};
}

// The built-in direct list, then the manifest's suffixes that are not in it yet.
QStringList directSuffixes() {
    QStringList suffixes = VPNDestinations::toList(VPNDestinations::builtInDirect);
    for (const QString& suffix : extraDirect)
        if (!suffixes.contains(suffix))
            suffixes.append(suffix);
    return suffixes;
}

QStringList ownRanges() {
    return {deployment.serviceAddress + u"/32"_s};
}

} // namespace

QString dnsTunnelDomain() {
    return u"t."_s + deployment.dnsTunnelDomain;
}

QString dnsTunnelDomainSmall() {
    return u"o."_s + deployment.dnsTunnelDomain;
}

QString dnsTunnelPublicKey() {
    return deployment.dnsTunnelPublicKey;
}

bool viaDNSTunnel(const VPNNode& node) {
    return node.proto == u"vless"_s && node.port == whitelistPort;
}

bool isHome(const VPNNode& node) {
    return node.proto == u"vless"_s && node.port == homePort;
}

QByteArray make(const QJsonObject& outbound, VPNRoutingMode mode, bool dnsTunnel, bool home) {
    const bool domainRules = !dnsTunnel && !home;
    // Every variant with domain rules sniffs first: without it the engine never learns a connection's
    // domain and no suffix rule (banks included) could match.
    QJsonArray rules;
    if (domainRules)
        rules.append(sniff);
    rules.append(dnsHijack);
    rules.append(privateDirect);
    QJsonObject routeObject{{u"auto_detect_interface"_s, true},
                            {u"default_domain_resolver"_s, u"bootstrap"_s},
                            {u"final"_s, proxy}};
    QJsonObject dns{
        {u"final"_s, u"remote"_s},
        {u"servers"_s, QJsonArray{QJsonObject{{u"server"_s, VPNDestinations::bootstrapResolver.toString()},
                                              {u"tag"_s, u"bootstrap"_s},
                                              {u"type"_s, u"udp"_s}},
                                  QJsonObject{{u"detour"_s, proxy},
                                              {u"path"_s, u"/dns-query"_s},
                                              {u"server"_s, VPNDestinations::remoteResolver.toString()},
                                              {u"tag"_s, u"remote"_s},
                                              {u"type"_s, u"https"_s}}}},
        {u"strategy"_s, u"ipv4_only"_s},
    };

    if (mode == VPNRoutingMode::smart && domainRules) {
        const QStringList suffixes = directSuffixes();
        rules = QJsonArray{sniff,
                           dnsHijack,
                           privateDirect,
                           suffixRoute(suffixes, direct),
                           ruleSetRoute(u"geosite-ru"_s),
                           ruleSetRoute(u"geoip-ru"_s)};
        routeObject.insert(u"rule_set"_s, QJsonArray{ruleSetDeclaration(u"geosite-ru"_s),
                                                     ruleSetDeclaration(u"geoip-ru"_s)});
        dns.insert(u"rules"_s, QJsonArray{suffixResolver(suffixes, u"bootstrap"_s),
                                          QJsonObject{{u"action"_s, route},
                                                      {u"rule_set"_s, u"geosite-ru"_s},
                                                      {u"server"_s, u"bootstrap"_s}}});
    }

    if (selective && domainRules) {
        QStringList items = *selective;
        const bool telegram = items.removeAll(SelectiveServices::telegramMarker) > 0;
        if (!items.isEmpty()) {
            rules = QJsonArray{sniff, dnsHijack, privateDirect,
                               QJsonObject{{u"action"_s, u"reject"_s},
                                           {u"domain_suffix"_s, QJsonArray::fromStringList(items)},
                                           {u"network"_s, u"udp"_s},
                                           {u"port"_s, 443}},
                               suffixRoute(items, proxy)};
            if (telegram)
                rules.append(rangeRoute(SelectiveServices::telegramIPs()));
            routeObject.insert(u"final"_s, direct);
            routeObject.remove(u"rule_set"_s);
            dns.insert(u"rules"_s, QJsonArray{suffixResolver(items, u"remote"_s)});
            dns.insert(u"final"_s, u"bootstrap"_s);
        }
    }

    if (!dnsTunnel) {
        qsizetype at = 0;
        while (at < rules.size() && !rules.at(at).toObject().contains(u"ip_is_private"_s))
            ++at;
        const qsizetype after = at < rules.size() ? at + 1 : rules.size();
        QJsonArray own{suffixRoute(deployment.serviceDomains, proxy), rangeRoute(ownRanges())};
        if (!home)
            own.append(suffixRoute(VPNDestinations::toList(bankDomains), direct));
        for (qsizetype i = 0; i < own.size(); ++i)
            rules.insert(after + i, own.at(i));
    } else {
        dns.insert(u"final"_s, u"bootstrap"_s);
        const QJsonObject process{{u"action"_s, route},
                                  {u"outbound"_s, direct},
                                  {u"process_name"_s, QJsonArray{dnsTunnelProcess.toString()}}};
        rules.insert(0, rangeRoute(ownRanges()));
        rules.insert(0, suffixRoute(deployment.serviceDomains, proxy));
        rules.insert(0, process);
    }
    routeObject.insert(u"rules"_s, rules);

    const QJsonObject document{
        {u"dns"_s, dns},
        {u"inbounds"_s,
         QJsonArray{QJsonObject{{u"address"_s, QJsonArray{u"172.19.0.1/30"_s, u"fdfe:dcba:9876::1/126"_s}},
                                {u"auto_route"_s, true},
                                {u"dns_mode"_s, u"hijack"_s},
                                {u"mtu"_s, 1400},
                                {u"stack"_s, u"system"_s},
                                {u"tag"_s, u"tun-in"_s},
                                {u"type"_s, u"tun"_s}}}},
        {u"log"_s, QJsonObject{{u"level"_s, u"info"_s}, {u"timestamp"_s, true}}},
        {u"outbounds"_s, QJsonArray{outbound, QJsonObject{{u"tag"_s, direct}, {u"type"_s, direct}}}},
        {u"route"_s, routeObject},
    };
    return EngineJson::write(document);
}

QByteArray make(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel) {
    // The always-connected server with a group of direct servers falls back to the DNS tunnel.
    if (!node.whitelistBundle.isEmpty() && viaDNSTunnel(node) && !dnsTunnel)
        return make(node, mode, true);

    if (node.proto == u"hysteria2"_s) {
        if (dnsTunnel)
            throw VPNError::unsupported(u"режим «Vovuz ed ozura» работает только через VLESS"_s);
        return make(VPNOutbound::hysteria2(node), mode, false, false);
    }

    QJsonObject outbound = VPNOutbound::server(node);
    if (dnsTunnel) {
        if (!viaDNSTunnel(node))
            throw VPNError::unsupported(u"DNS-туннель работает только для сервера «Vovuz ed ozura»"_s);
        outbound = VPNOutbound::dnsTunnel(node);
    }
    return DirectWhitelistGroup::apply(make(outbound, mode, dnsTunnel, isHome(node)), node);
}

} // namespace VPNConfig
