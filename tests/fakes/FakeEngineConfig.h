#pragma once

#include "EngineConfigSource.h"

#include <QMutex>
#include <atomic>

// A stand-in for the configuration generator and routing-rule updates: a small document that names
// the server, the rule folder and the direct domains it was given, so a test can see what reached it.
class FakeEngineConfig final : public EngineConfigSource {
public:
    explicit FakeEngineConfig(QString builtInRules)
        : builtInRules_(std::move(builtInRules)) {}

    RoutingRules currentRules(const QString& routingFolder) const override;
    void updateRules(const QString& routingFolder) const override;
    QStringList cleanSelective(const QString& text) const override;
    QByteArray make(const VPNNode& node, const QString& mode, bool dnsTunnel,
                    const EngineSettings& settings) const override;

    // What currentRules() offers.
    RoutingRules offered;
    mutable std::atomic<int> updates = 0;
    mutable QMutex lock;
    mutable QList<EngineSettings> made;

private:
    QString builtInRules_;
};
