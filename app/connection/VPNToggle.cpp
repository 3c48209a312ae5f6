// The VPN button: connect, disconnect or refuse, and the transition through the helper.
#include "HelperCall.h"
#include "Translation.h"
#include "VPNConfig.h"
#include "VPNControl.h"
#include "VelmoraModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;

std::optional<VPNNode> VelmoraModel::nodeWithID(const QString& id) const {
    for (const VPNNode& node : nodes())
        if (node.id == id)
            return node;
    return std::nullopt;
}

void VelmoraModel::toggleVPN() {
    if (isBusy() || isLoadingServers())
        return;
    const bool wasOn = vpnActive();
    const std::optional<VPNNode> node = nodeWithID(selectedNodeID());
    if (!wasOn && !node) {
        vpnMessage.set(L(u"Сначала загрузите серверы и выберите страну."_s));
        return;
    }
    // A disconnect needs neither a selected server nor an activation.
    if (wasOn) {
        QCoro::connect(performVPNTransition(true, node), this, [] {});
        return;
    }
    if (!activationConfirmed() || activationBusy()) {
        vpnMessage.set(L(u"Сначала активируйте этот компьютер в подписке через 3x-ui."_s));
        return;
    }
    // A server reached through the DNS tunnel connects on the activation already confirmed.
    if (VPNConfig::viaDNSTunnel(*node)) {
        QCoro::connect(performVPNTransition(false, node), this, [] {});
        return;
    }
    vpnMessage.set(L(u"Подтверждаем активацию компьютера на сервере…"_s));
    refreshActivation([self = QPointer<VelmoraModel>(this), node] {
        // A repair or transition started during the check runs on; connecting now would overlap it.
        if (!self || self->isBusy())
            return;
        if (self->activationConfirmed())
            QCoro::connect(self->performVPNTransition(false, node), self.data(), [] {});
        else
            self->vpnMessage.set(
                L(u"Компьютер не активирован или 3x-ui недоступна. Подключение запрещено."_s));
    });
}

QCoro::Task<> VelmoraModel::performVPNTransition(bool active, std::optional<VPNNode> node) {
    const VPNRoutingMode mode = routingMode();
    const bool dnsTunnel = node && VPNConfig::viaDNSTunnel(*node);
    // The user's own connect or disconnect ends any failover run, even one a failed switch or a dropped
    // check left open: its tried servers and origin say nothing about this connection.
    failingOver_ = false;
    failoverTried_.clear();
    failoverOrigin_.reset();
    isBusy.set(true);
    vpnMessage.set(active ? L(u"Отключаю VPN…"_s) : L(u"Подключаю VPN через системную службу…"_s));

    // The engine's state is the machine's: the result applies whatever the account.
    const QPointer<VelmoraModel> self(this);
    VPNControl& vpn = services_.vpn;
    const std::function<void()> call = [&vpn, active, node, mode, dnsTunnel] {
        if (active)
            vpn.disconnect();
        else if (node)
            vpn.connect(*node, mode, dnsTunnel);
    };
    const HelperOutcome outcome = co_await callHelper(vpn, &services_.scheduler, call);
    if (!self)
        co_return;

    isBusy.set(false);
    vpnActive.set(outcome.running);
    if (!outcome.running)
        connectedNodeID_.clear();
    else if (node)
        connectedNodeID_ = node->id;
    if (outcome.error)
        vpnMessage.set(*outcome.error);
    else if (active)
        vpnMessage.set(outcome.running ? L(u"Служба VPN всё ещё работает. Проверьте разрешения системы."_s)
                                       : L(u"VPN отключён"_s));
    else
        vpnMessage.set(outcome.running
                           ? L(u"VPN-движок запущен · проверьте внешний IP и DNS"_s)
                           : L(u"VPN-движок не запустился. Проверьте разрешения и журнал системы."_s));
    // A DNS-tunnel server, a failed connect and a disconnect get no post-connect check.
    if (!active && !outcome.error && outcome.running && node && !dnsTunnel)
        startFailover(*node);
}
