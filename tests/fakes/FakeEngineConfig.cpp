/*
 * Hands cleaning and generation to generatedEngineConfig(), while the rules come from a field and
 * each settings argument is logged before the real generator runs.
 */
#include "FakeEngineConfig.h"

RemoteRouting::Current FakeEngineConfig::currentRules(const QString&) const {
    return offered;
}

void FakeEngineConfig::updateRules(const QString&) const {
    ++updates;
}

QStringList FakeEngineConfig::cleanSelective(const QString& text) const {
    return generatedEngineConfig().cleanSelective(text);
}

QByteArray FakeEngineConfig::make(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel,
                                  const EngineSettings& settings) const {
    {
        // Dropped before generating, so concurrent calls wait for each other just during the
        // append.
        QMutexLocker locker(&lock);
        made << settings;
    }
    return generatedEngineConfig().make(node, mode, dnsTunnel, settings);
}
