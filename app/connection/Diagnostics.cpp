// The diagnostics upload of the helper's log bundle, and the periodic check that sends it.
#include "Clock.h"
#include "DeviceIdentity.h"
#include "ModelKeys.h"
#include "OnWorker.h"
#include "Translation.h"
#include "UserDefaults.h"
#include "VPNControl.h"
#include "VelmoraModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The daily upload is due once the last one the portal took is older than this.
constexpr double dailyPeriod = 86400;

double secondsSinceEpoch(const QDateTime& time) {
    return double(time.toMSecsSinceEpoch()) / 1000;
}

} // namespace

void VelmoraModel::sendDiagnostics(const QString& reason) {
    // No guard: a manual upload goes out even while another one runs.
    diagSending_ = true;
    QCoro::connect(uploadDiagnostics(reason), this, [] {});
}

QCoro::Task<> VelmoraModel::uploadDiagnostics(QString reason) {
    const QPointer<VelmoraModel> self(this);
    VPNControl& vpn = services_.vpn;
    const auto read = [&vpn] { return vpn.logs(); };
    const std::optional<QString> logs = co_await onWorker(read);
    if (!self)
        co_return;
    const std::optional<QJsonObject> body = QJsonObject{
        {u"reason"_s, reason},
        {u"app_version"_s, installedVersion()},
        {u"os"_s, DeviceIdentity::systemName()},
        {u"service_log_deflate_b64"_s, logs.value_or(QString())},
        {u"detail"_s, logs ? QString() : u"helper did not return logs"_s},
    };
    const PortalResult result = co_await portalCall(u"/api/desktop/v1/logs"_s, u"POST"_s, body);
    if (!self)
        co_return;
    diagSending_ = false;
    // A refusal for the daily limit counts as done for the day.
    if (result.status == 200 || result.status == 429)
        services_.defaults.setDouble(ModelKeys::diagDaily, secondsSinceEpoch(services_.clock.now()));
}

void VelmoraModel::diagnosticsTick() {
    if (!isAuthenticated() || diagSending_ || isBusy())
        return;
    QCoro::connect(runDiagnosticsTick(), this, [] {});
}

QCoro::Task<> VelmoraModel::runDiagnosticsTick() {
    const QPointer<VelmoraModel> self(this);
    const bool believedActive = vpnActive();
    VPNControl& vpn = services_.vpn;
    const auto read = [&vpn] { return vpn.isRunning(); };
    const bool running = co_await onWorker(read);
    if (!self)
        co_return;
    // A transition started meanwhile explains a stopped engine; an engine running while the model
    // believes it off is left alone.
    if (believedActive && !running && !isBusy()) {
        vpnActive.set(false);
        vpnMessage.set(L(u"VPN отключился. Нажмите «Подключить VPN», чтобы восстановить соединение."_s));
        sendDiagnostics(u"unexpected-disconnect"_s);
        co_return;
    }
    const double last = services_.defaults.doubleValue(ModelKeys::diagDaily).value_or(0);
    if (secondsSinceEpoch(services_.clock.now()) - last > dailyPeriod)
        sendDiagnostics(u"daily"_s);
}
