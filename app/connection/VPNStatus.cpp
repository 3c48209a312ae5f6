// Whether the engine runs, read through VPN control in the background, and the repair of the service.
#include "HelperCall.h"
#include "OnWorker.h"
#include "Translation.h"
#include "VPNControl.h"
#include "VelmoraModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;

void VelmoraModel::updateVPNStatus() {
    QCoro::connect(readVPNStatus(), this, [] {});
}

QCoro::Task<> VelmoraModel::readVPNStatus() {
    // The engine's state is the machine's: it applies whatever the account.
    const QPointer<VelmoraModel> self(this);
    VPNControl& vpn = services_.vpn;
    const auto read = [&vpn] { return vpn.isRunning(); };
    const bool running = co_await onWorker(read);
    if (!self)
        co_return;
    vpnActive.set(running);
    if (!isBusy())
        vpnMessage.set(running ? L(u"VPN-служба активна · проверьте внешний IP и DNS"_s)
                               : L(u"VPN отключён"_s));
}

void VelmoraModel::repairVPNService() {
    // A running VPN is never repaired: the user disconnects first.
    if (isBusy() || vpnActive())
        return;
    isBusy.set(true);
    vpnMessage.set(L(u"Восстанавливаю системную службу…"_s));
    QCoro::connect(runRepair(), this, [] {});
}

QCoro::Task<> VelmoraModel::runRepair() {
    const QPointer<VelmoraModel> self(this);
    VPNControl& vpn = services_.vpn;
    const std::function<void()> repair = [&vpn] { vpn.repair(); };
    const HelperOutcome outcome = co_await callHelper(vpn, nullptr, repair);
    if (!self)
        co_return;
    isBusy.set(false);
    vpnActive.set(outcome.running);
    vpnMessage.set(outcome.error.value_or(L(u"Служба восстановлена. Теперь нажмите «Подключить VPN»."_s)));
}
