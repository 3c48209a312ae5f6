#include "FakeEngineConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

RoutingRules FakeEngineConfig::currentRules(const QString&) const {
    return offered;
}

void FakeEngineConfig::updateRules(const QString&) const {
    ++updates;
}

QStringList FakeEngineConfig::cleanSelective(const QString& text) const {
    QStringList hosts;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        if (!piece.trimmed().isEmpty())
            hosts << piece.trimmed().toLower();
    }
    return hosts;
}

QByteArray FakeEngineConfig::make(const VPNNode& node, const QString& mode, bool dnsTunnel,
                                  const EngineSettings& settings) const {
    {
        QMutexLocker locker(&lock);
        made << settings;
    }
    const QString root = settings.remoteRuleRoot.value_or(builtInRules_);
    const QJsonObject proxy{{u"tag"_s, u"proxy"_s},
                            {u"type"_s, u"vless"_s},
                            {u"server"_s, node.host},
                            {u"server_port"_s, node.port},
                            {u"uuid"_s, node.uuid}};
    const QJsonObject direct{{u"tag"_s, u"direct"_s}, {u"type"_s, u"direct"_s}};
    const QJsonArray rules{QJsonObject{{u"action"_s, u"route"_s},
                                       {u"domain_suffix"_s, QJsonArray::fromStringList(settings.extraDirect)},
                                       {u"outbound"_s, u"direct"_s}}};
    const QJsonObject route{
        {u"final"_s, u"proxy"_s},
        {u"rule_set"_s, QJsonArray{QJsonObject{{u"path"_s, root + u"/geosite-ru.srs"_s}}}},
        {u"rules"_s, rules},
        {u"mode"_s, mode},
        {u"dns_tunnel"_s, dnsTunnel},
        {u"selective"_s, QJsonArray::fromStringList(settings.selective.value_or(QStringList{}))}};
    const QJsonObject document{
        {u"dns"_s, QJsonObject{}},
        {u"inbounds"_s, QJsonArray{QJsonObject{{u"tag"_s, u"tun-in"_s}, {u"type"_s, u"tun"_s}}}},
        {u"log"_s, QJsonObject{{u"level"_s, u"info"_s}}},
        {u"outbounds"_s, QJsonArray{proxy, direct}},
        {u"route"_s, route}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}
