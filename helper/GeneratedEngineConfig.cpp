#include "EngineConfigSource.h"
#include "SelectiveServices.h"
#include "VPNConfig.h"

namespace {

class GeneratedEngineConfig final : public EngineConfigSource {
public:
    // PENDING: RemoteRouting's current() and update() take these two places once they are part of the
    // core; until then the built-in rule sets serve every start and nothing is downloaded.
    RoutingRules currentRules(const QString&) const override { return {}; }
    void updateRules(const QString&) const override {}

    QStringList cleanSelective(const QString& text) const override { return SelectiveServices::clean(text); }

    QByteArray make(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel,
                    const EngineSettings& settings) const override {
        // The generator reads its settings from process-wide variables that only the helper sets, on its
        // one serving thread, right before it generates.
        VPNConfig::selective = settings.selective;
        VPNConfig::remoteRuleRoot = settings.remoteRuleRoot;
        VPNConfig::extraDirect = settings.extraDirect;
        return VPNConfig::make(node, mode, dnsTunnel);
    }
};

} // namespace

const EngineConfigSource& generatedEngineConfig() {
    static const GeneratedEngineConfig source;
    return source;
}
