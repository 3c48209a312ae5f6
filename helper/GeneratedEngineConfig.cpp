#include "EngineConfigSource.h"
#include "VPNError.h"

using namespace Qt::StringLiterals;

namespace {

// PENDING: the VPN core's generator (VPNConfig, SelectiveServices) and routing-rule updates
// (RemoteRouting) are wired in here once they are part of the core. Until then every start fails with
// the text below and nothing else of the helper changes.
class GeneratedEngineConfig final : public EngineConfigSource {
public:
    RoutingRules currentRules(const QString&) const override { return {}; }
    void updateRules(const QString&) const override {}
    QStringList cleanSelective(const QString&) const override { return {}; }
    QByteArray make(const VPNNode&, const QString&, bool, const EngineSettings&) const override {
        throw VPNError::command(u"генератор конфигурации не подключён"_s);
    }
};

} // namespace

const EngineConfigSource& generatedEngineConfig() {
    static const GeneratedEngineConfig source;
    return source;
}
