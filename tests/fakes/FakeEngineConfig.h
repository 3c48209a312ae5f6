#pragma once

#include "EngineConfigSource.h"

#include <QMutex>
#include <atomic>

// The real configuration generator with stand-in routing rules: currentRules() offers what a test sets,
// updateRules() only counts. Records the settings of every generated document.
class FakeEngineConfig final : public EngineConfigSource {
public:
    RemoteRouting::Current currentRules(const QString& routingFolder) const override;
    void updateRules(const QString& routingFolder) const override;
    QStringList cleanSelective(const QString& text) const override;
    QByteArray make(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel,
                    const EngineSettings& settings) const override;

    // What currentRules() offers.
    RemoteRouting::Current offered;
    mutable std::atomic<int> updates = 0;
    mutable QMutex lock;
    mutable QList<EngineSettings> made;
};
