// The user's choice of a server, and the switch of a running VPN to it.
#include "HelperCall.h"
#include "IsolatedName.h"
#include "ModelKeys.h"
#include "Translation.h"
#include "UserDefaults.h"
#include "VPNConfig.h"
#include "VPNControl.h"
#include "VelmoraModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;

QString VelmoraModel::switchingText(const QString& server) {
    // The name goes in once the line is translated whole: its closing "»…" alone has no word that the
    // translation would take up.
    return L(u"Переключаю на «%1»…"_s).arg(isolatedName(server));
}

QString VelmoraModel::switchedText(const QString& server) {
    return L(u"Подключено: "_s) + isolatedName(server);
}

void VelmoraModel::chooseServer(const QString& id) {
    if (id == selectedNodeID())
        return;
    selectedNodeID.set(id);
    // Read back when the list is loaded again.
    if (const std::optional<VPNNode> node = nodeWithID(id)) {
        services_.defaults.setString(ModelKeys::lastServerName, node->name);
        services_.defaults.setString(ModelKeys::lastServerAddr,
                                     node->host + u':' + QString::number(node->port));
    }
    switchServerIfConnected();
}

void VelmoraModel::switchServerIfConnected() {
    if (!vpnActive() || isBusy() || selectedNodeID() == connectedNodeID_)
        return;
    const std::optional<VPNNode> target = nodeWithID(selectedNodeID());
    if (!target)
        return;
    const std::optional<VPNNode> connected = nodeWithID(connectedNodeID_);
    // A new start replaces a running engine, except where the DNS-tunnel client must change hands.
    const bool stopFirst =
        VPNConfig::viaDNSTunnel(*target) || !connected || VPNConfig::viaDNSTunnel(*connected);
    isBusy.set(true);
    vpnMessage.set(switchingText(target->name));
    QCoro::connect(runSwitch(*target, stopFirst), this, [] {});
}

QCoro::Task<> VelmoraModel::runSwitch(VPNNode target, bool stopFirst) {
    const VPNRoutingMode mode = routingMode();
    const bool dnsTunnel = VPNConfig::viaDNSTunnel(target);
    // The engine's state is the machine's: the result applies whatever the account.
    const QPointer<VelmoraModel> self(this);
    VPNControl& vpn = services_.vpn;
    const std::function<void()> call = [&vpn, &target, stopFirst, mode, dnsTunnel] {
        if (stopFirst)
            vpn.disconnect();
        vpn.connect(target, mode, dnsTunnel);
    };
    const HelperOutcome outcome = co_await callHelper(vpn, &services_.scheduler, call);
    if (!self)
        co_return;

    isBusy.set(false);
    vpnActive.set(outcome.running);
    connectedNodeID_ = outcome.running ? target.id : QString();
    if (outcome.error)
        vpnMessage.set(*outcome.error);
    else
        vpnMessage.set(outcome.running
                           ? switchedText(target.name)
                           : L(u"VPN-движок не запустился. Проверьте разрешения и журнал системы."_s));
    if (!outcome.running)
        co_return;
    // The user chose again while this switch ran: the latest choice wins.
    if (selectedNodeID() != target.id)
        switchServerIfConnected();
    else if (!outcome.error && !dnsTunnel)
        startFailover(target);
}
