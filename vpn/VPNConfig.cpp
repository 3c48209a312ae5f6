/*
 * Builds the engine's JSON document in layers. make() for a node chooses the outbound and refuses
 * impossible combinations; make() for an outbound starts from baseSections(), lets the smart and
 * then the selective layer reshape the result, and finally places the rules for the service's own
 * destinations. The order of rules decides the routing, because the first matching route rule
 * wins, and later layers replace or position themselves around earlier ones. The outcome also
 * depends on the process-wide settings in the header, which must be assigned before the call.
 */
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

// Rules refer to outbounds by these tags, so the outbound handed to make() must carry the tag
// "proxy". "direct" is defined in documentOf(), where it serves as both tag and type.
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

// The tag must also be declared through ruleSetDeclaration(), or the rule refers to a set the
// engine does not know.
QJsonObject ruleSetRoute(const QString& tag) {
    return {{u"action"_s, route}, {u"outbound"_s, direct}, {u"rule_set"_s, tag}};
}

// The DNS counterpart of suffixRoute(). The layers give both the same suffixes, so a name is
// resolved on the same side its traffic takes.
QJsonObject suffixResolver(const QStringList& suffixes, const QString& server) {
    return {{u"action"_s, route},
            {u"domain_suffix"_s, QJsonArray::fromStringList(suffixes)},
            {u"server"_s, server}};
}

const QJsonObject sniff{{u"action"_s, u"sniff"_s}};
// Hands queries to the engine's own DNS section, whichever server they were addressed to;
// otherwise the resolver choices made below would not apply to them.
const QJsonObject dnsHijack{{u"action"_s, u"hijack-dns"_s}, {u"port"_s, 53}};
// insertOwnDestinations() finds its place by this rule's "ip_is_private" key, so the key must not
// move to an earlier rule.
const QJsonObject privateDirect{{u"action"_s, route}, {u"ip_is_private"_s, true}, {u"outbound"_s, direct}};

QJsonObject ruleSetDeclaration(const QString& tag) {
    // With the built-in folder, "geosite-ru" becomes "/opt/VelmoraVPN/rules/geosite-ru.srs".
    const QString root = remoteRuleRoot.value_or(builtInRuleRoot.toString());
    return {{u"format"_s, u"binary"_s},
            {u"path"_s, root + u"/"_s + tag + u".srs"_s},
            {u"tag"_s, tag},
            {u"type"_s, u"local"_s}};
}

// The built-in direct list, then the manifest's suffixes that are not in it yet.
QStringList directSuffixes() {
    // The comparison is by exact text: "example.ru" is added even though "ru" already covers it.
    // Repeats within extraDirect are added once.
    QStringList suffixes = VPNDestinations::toList(VPNDestinations::builtInDirect);
    for (const QString& suffix : extraDirect)
        if (!suffixes.contains(suffix))
            suffixes.append(suffix);
    return suffixes;
}

QStringList ownRanges() {
    // "/32" limits the range to the single address, so serviceAddress must be a bare IPv4 address.
    return {deployment.serviceAddress + u"/32"_s};
}

// The route's rules, the rest of the route object and the DNS object, as the layers shape them.
struct Sections {
    // Kept apart from the route object so that layers can insert and replace rules freely;
    // documentOf() joins the two.
    QJsonArray rules;
    QJsonObject route;
    QJsonObject dns;
};

Sections baseSections(bool domainRules) {
    Sections sections;
    // Every variant with domain rules sniffs first: without it the engine never learns a connection's
    // domain and no suffix rule (banks included) could match.
    if (domainRules)
        sections.rules.append(sniff);
    sections.rules.append(dnsHijack);
    sections.rules.append(privateDirect);
    // The starting point sends everything through the server. The engine's own lookups use the
    // bootstrap resolver, because the remote one is reached through the proxy and could not
    // resolve the name of the server that the proxy itself needs.
    sections.route = QJsonObject{{u"auto_detect_interface"_s, true},
                                 {u"default_domain_resolver"_s, u"bootstrap"_s},
                                 {u"final"_s, proxy}};
    sections.dns = QJsonObject{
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
    return sections;
}

// Russian destinations direct, resolved by the bootstrap resolver.
void addSmartLayer(Sections& sections) {
    const QStringList suffixes = directSuffixes();
    // Replaces the base rules, repeating the first three so that sniffing, DNS and private
    // addresses still come before any destination rule.
    sections.rules = QJsonArray{sniff,
                                dnsHijack,
                                privateDirect,
                                suffixRoute(suffixes, direct),
                                ruleSetRoute(u"geosite-ru"_s),
                                ruleSetRoute(u"geoip-ru"_s)};
    sections.route.insert(u"rule_set"_s,
                          QJsonArray{ruleSetDeclaration(u"geosite-ru"_s), ruleSetDeclaration(u"geoip-ru"_s)});
    // geoip-ru gets no DNS rule: an address set cannot match a name that has yet to be resolved.
    sections.dns.insert(u"rules"_s, QJsonArray{suffixResolver(suffixes, u"bootstrap"_s),
                                               QJsonObject{{u"action"_s, route},
                                                           {u"rule_set"_s, u"geosite-ru"_s},
                                                           {u"server"_s, u"bootstrap"_s}}});
}

// Only the chosen sites through the server, resolved remotely; everything else direct. Replaces
// what the smart layer did. A list holding nothing but the marker changes nothing.
void addSelectiveLayer(Sections& sections, QStringList items) {
    // items is a copy, so taking the marker out leaves the process-wide list intact. The marker
    // has to go because it is not a domain and would end up among the suffixes.
    const bool telegram = items.removeAll(SelectiveServices::telegramMarker) > 0;
    if (items.isEmpty())
        return;
    // Refusing QUIC to the chosen sites makes their clients fall back to TCP.
    sections.rules = QJsonArray{sniff, dnsHijack, privateDirect,
                                QJsonObject{{u"action"_s, u"reject"_s},
                                            {u"domain_suffix"_s, QJsonArray::fromStringList(items)},
                                            {u"network"_s, u"udp"_s},
                                            {u"port"_s, 443}},
                                suffixRoute(items, proxy)};
    // Catches Telegram connections made straight to an address, which have no name for the suffix
    // rule. The UDP refusal does not touch them, as it matches by domain.
    if (telegram)
        sections.rules.append(rangeRoute(SelectiveServices::telegramIPs()));
    // Reverses the base default: what no rule matches now leaves directly, and below its names go
    // to the bootstrap resolver.
    sections.route.insert(u"final"_s, direct);
    // The rules that used the smart layer's sets are gone, so the engine need not load their
    // files. Removing an absent key does nothing.
    sections.route.remove(u"rule_set"_s);
    sections.dns.insert(u"rules"_s, QJsonArray{suffixResolver(items, u"remote"_s)});
    sections.dns.insert(u"final"_s, u"bootstrap"_s);
}

// The service's own destinations through the server and, except for home servers, banks direct,
// right after the private-address rule.
void insertOwnDestinations(Sections& sections, bool home) {
    // Searches for the rule because its position varies: index 2 after a sniff rule, index 1
    // without one. If it were absent, the new rules would go to the end.
    qsizetype at = 0;
    while (at < sections.rules.size() && !sections.rules.at(at).toObject().contains(u"ip_is_private"_s))
        ++at;
    qsizetype next = at < sections.rules.size() ? at + 1 : sections.rules.size();
    // Must precede the smart layer's suffixes: "velmoravpn.ru" also ends in "ru" and would
    // otherwise go direct.
    sections.rules.insert(next++, suffixRoute(deployment.serviceDomains, proxy));
    sections.rules.insert(next++, rangeRoute(ownRanges()));
    // Standing ahead of the selective rules, this keeps a bank direct even when the user has
    // listed it as an own site.
    if (!home)
        sections.rules.insert(next, suffixRoute(VPNDestinations::toList(bankDomains), direct));
}

// The DNS-tunnel client's own traffic must not loop back into the tunnel it carries.
void addDnsTunnelLayer(Sections& sections) {
    sections.dns.insert(u"final"_s, u"bootstrap"_s);
    // Each insertion at 0 pushes the earlier ones down, so the final order is process, service
    // domains, service address, then the base rules. The process rule has to be ahead of the DNS
    // hijack, or the tunnel client's own port 53 queries would be captured.
    sections.rules.insert(0, rangeRoute(ownRanges()));
    sections.rules.insert(0, suffixRoute(deployment.serviceDomains, proxy));
    sections.rules.insert(0, QJsonObject{{u"action"_s, route},
                                         {u"outbound"_s, direct},
                                         {u"process_name"_s, QJsonArray{dnsTunnelProcess.toString()}}});
}

// Takes the sections by value, so adding the rules changes only this copy. auto_route draws the
// system's traffic into the tun interface, while auto_detect_interface in the route object keeps
// the engine's own outgoing connections off it.
QJsonObject documentOf(const QJsonObject& outbound, Sections sections) {
    sections.route.insert(u"rules"_s, sections.rules);
    return QJsonObject{
        {u"dns"_s, sections.dns},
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
        {u"route"_s, sections.route},
    };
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

// The port counts only together with the protocol: a Hysteria2 server on 465 is an ordinary
// server.
bool viaDNSTunnel(const VPNNode& node) {
    return node.proto == u"vless"_s && node.port == whitelistPort;
}

bool isHome(const VPNNode& node) {
    return node.proto == u"vless"_s && node.port == homePort;
}

QByteArray make(const QJsonObject& outbound, VPNRoutingMode mode, bool dnsTunnel, bool home) {
    // A DNS-tunnel or home configuration ignores both the routing mode and the selective list, as
    // the two layers below depend on this flag.
    const bool domainRules = !dnsTunnel && !home;
    Sections sections = baseSections(domainRules);
    if (mode == VPNRoutingMode::smart && domainRules)
        addSmartLayer(sections);
    // Runs after the smart layer because it overwrites that layer's rules; in the other order the
    // smart rules would win.
    if (selective && domainRules)
        addSelectiveLayer(sections, *selective);
    if (dnsTunnel)
        addDnsTunnelLayer(sections);
    else
        insertOwnDestinations(sections, home);
    return EngineJson::write(documentOf(outbound, sections));
}

QByteArray make(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel) {
    // The always-connected server with a group of direct servers falls back to the DNS tunnel.
    if (!node.whitelistBundle.isEmpty() && viaDNSTunnel(node) && !dnsTunnel)
        return make(node, mode, true);

    // Returns before DirectWhitelistGroup::apply(), so these servers never get a group. The
    // whitelist case above cannot catch them, since viaDNSTunnel() requires VLESS.
    if (node.proto == u"hysteria2"_s) {
        if (dnsTunnel)
            throw VPNError::unsupported(u"режим «Vovuz ed ozura» работает только через VLESS"_s);
        return make(VPNOutbound::hysteria2(node), mode, false, false);
    }

    QJsonObject outbound = VPNOutbound::server(node);
    if (dnsTunnel) {
        // Reached by the recursive call above as well, but there the node has already passed this
        // test.
        if (!viaDNSTunnel(node))
            throw VPNError::unsupported(u"DNS-туннель работает только для сервера «Vovuz ed ozura»"_s);
        outbound = VPNOutbound::dnsTunnel(node);
    }
    // The group step works on the finished document, so all the layers are in place before it
    // runs.
    return DirectWhitelistGroup::apply(make(outbound, mode, dnsTunnel, isHome(node)), node);
}

} // namespace VPNConfig
