// The activation check: does this computer hold a device slot in the selected subscription.
#include "DevicePaths.h"
#include "Translation.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace {

// A member that is missing or not a Boolean counts as false.
bool isTrue(const std::optional<QJsonObject>& reply, const QString& key) {
    return reply && reply->value(key).isBool() && reply->value(key).toBool();
}

} // namespace

void VelmoraModel::refreshActivation(std::function<void()> after) {
    if (!isAuthenticated() || selectedSubscriptionID() < 1 || activationBusy())
        return;
    const qint64 id = selectedSubscriptionID();
    activationBusy.set(true);
    activationConfirmed.set(false);
    activationStatus.set(L(u"Проверяем регистрацию компьютера в панели 3x-ui…"_s));
    // The portal caller adds this computer's device id to the request.
    requestJSON(devicesPath(id) + u"/current"_s, u"GET"_s, std::nullopt,
                [this, id, after = std::move(after)](int status, const std::optional<QJsonObject>& reply) {
                    activationAnswered(id, status, reply, after);
                });
}

void VelmoraModel::activationAnswered(qint64 id, int status, const std::optional<QJsonObject>& reply,
                                      const std::function<void()>& after) {
    activationBusy.set(false);
    if (selectedSubscriptionID() != id) {
        // The check asked for by the new choice was skipped while this one ran; without a new one the
        // new subscription would stay unchecked, its servers unloaded, until the next refresh.
        if (isAuthenticated() && selectedSubscriptionID() > 0)
            refreshActivation();
        return;
    }
    activationConfirmed.set(status == 200 && isTrue(reply, u"ok"_s) && isTrue(reply, u"activated"_s));
    if (activationConfirmed())
        activationStatus.set(L(u"Этот компьютер активирован в 3x-ui. Можно подключать VPN."_s));
    else if (status == 200)
        activationStatus.set(L(
            u"Компьютер не активирован. Нажмите «Активировать компьютер» — это займёт один слот в 3x-ui."_s));
    else
        activationStatus.set(L(u"Проверка устройств недоступна (HTTP "_s + QString::number(status) +
                               u"). Подключение заблокировано."_s));

    // Servers load by themselves once per subscription; a failed load is then repeated by hand.
    const std::optional<VPNSubscription> subscription = selectedSubscription();
    if (activationConfirmed() && nodes().isEmpty() && !isLoadingServers() && !isBusy() &&
        id != lastAutoLoadedID_ && subscription) {
        lastAutoLoadedID_ = id;
        loadServers(*subscription);
    }
    if (after)
        after();
}

void VelmoraModel::activateCurrentMac() {
    const std::optional<VPNSubscription> subscription = selectedSubscription();
    if (!subscription || activationBusy() || vpnActive())
        return;
    activationConfirmed.set(false);
    activationStatus.set(L(u"Активируем компьютер через 3x-ui по постоянному HWID…"_s));
    // The download of the servers with the device headers is what takes the slot; the loading's last
    // step checks the activation again.
    loadServers(*subscription);
}
