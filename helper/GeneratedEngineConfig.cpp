#include "EngineConfigSource.h"
#include "HttpTransport.h"
#include "RemoteRouting.h"
#include "SelectiveServices.h"
#include "ServiceOrigin.h"
#include "VPNConfig.h"

namespace {

class GeneratedEngineConfig final : public EngineConfigSource {
public:
    RemoteRouting::Current currentRules(const QString& folder) const override {
        return RemoteRouting::current(folder);
    }

    void updateRules(const QString& folder) const override {
        // Made on the first update, on the update thread; the helper's other commands never need HTTP.
        static HttpTransport transport;
        static const RemoteRouting routing(transport,
                                           RemoteRouting::Settings::forPortal(ServiceOrigin::portal()));
        routing.update(folder);
    }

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
