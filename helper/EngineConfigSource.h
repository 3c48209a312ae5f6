#pragma once

#include "RemoteRouting.h"
#include "VPNNode.h"
#include "VPNRoutingMode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The choices that shape a generated engine configuration besides the server, the mode and the
// DNS-tunnel flag.
struct EngineSettings {
    std::optional<QStringList>
        selective; // the selective list with its "tg:" marker; none: no selective routing
    std::optional<QString> remoteRuleRoot; // verified downloaded rule sets; none: the built-in ones
    QStringList extraDirect;               // further domains that smart mode sends direct
};

// What a start needs from the configuration generator and the routing-rule updates, so that a test can
// run the whole start with stand-in routing rules (and without the network).
class EngineConfigSource {
public:
    virtual ~EngineConfigSource() = default;
    virtual RemoteRouting::Current currentRules(const QString& routingFolder) const = 0;
    // Blocking (network); the helper runs it on a background thread.
    virtual void updateRules(const QString& routingFolder) const = 0;
    // The clean host names of a free text.
    virtual QStringList cleanSelective(const QString& text) const = 0;
    // The engine configuration as UTF-8 JSON. Throws VPNError.
    virtual QByteArray make(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel,
                            const EngineSettings& settings) const = 0;
};

// The production source: the VPN core's configuration generator and routing-rule updates.
const EngineConfigSource& generatedEngineConfig();
