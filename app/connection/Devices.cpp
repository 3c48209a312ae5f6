// The devices registered in a subscription, and freeing one device's slot.
#include "DevicePaths.h"
#include "Translation.h"
#include "VPNDeviceInventory.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

// Loads only when the marker names another subscription. A failed load leaves the marker alone, so
// opening the tab again also repeats the attempt.
void VelmoraModel::openDevices() {
    selectedTab.set(devicesTab);
    const std::optional<VPNSubscription> subscription = selectedSubscription();
    if (subscription && loadedDevicesForSubscription_ != subscription->id)
        loadDevices(*subscription);
}

void VelmoraModel::loadDevices(const VPNSubscription& subscription) {
    if (!isAuthenticated() || isLoadingDevices() || isDeletingDevice())
        return;
    isLoadingDevices.set(true);
    deviceError.set(std::nullopt);
    // The id goes along with the request, since the selection can change before the reply comes.
    const qint64 id = subscription.id;
    requestJSON(devicesPath(id), u"GET"_s, std::nullopt,
                [this, id](int status, const std::optional<QJsonObject>& reply) {
                    devicesAnswered(id, status, reply);
                });
}

void VelmoraModel::devicesAnswered(qint64 id, int status, const std::optional<QJsonObject>& reply) {
    // Cleared before any return, or loadDevices() would refuse every later load.
    isLoadingDevices.set(false);
    if (status == 403) {
        deviceError.set(L(u"Сервер отклонил запрос. Проверьте права доступа."_s));
        return;
    }
    if (status == 401) {
        deviceError.set(L(u"Сессия закончилась. Войдите повторно."_s));
        return;
    }
    // A reply with status 200 that cannot be read, or whose ok is false, ends in the same error as
    // a failed request, which then shows HTTP 200.
    const std::optional<VPNDeviceInventory> inventory =
        status == 200 && reply ? VPNDeviceInventory::fromJson(*reply) : std::nullopt;
    if (!inventory || !inventory->ok) {
        deviceError.set(L(u"Не удалось получить устройства (HTTP "_s + QString::number(status) +
                          u"). Проверьте API устройств на VDS."_s));
        return;
    }
    // A list of a subscription no longer on screen is dropped without a word.
    if (selectedSubscriptionID() != id)
        return;
    devices.set(inventory->devices);
    deviceStatus.set(inventory->status);
    loadedDevicesForSubscription_ = id;
}

void VelmoraModel::removeDeviceConfirmed() {
    const std::optional<VPNDevice> device = pendingDeviceRemoval();
    const std::optional<VPNSubscription> subscription = selectedSubscription();
    // Refused, the confirmed device stays pending.
    if (!device || !subscription || isDeletingDevice() || !isAuthenticated())
        return;
    // Taken off before the request, so a second confirmation finds nothing to delete.
    pendingDeviceRemoval.set(std::nullopt);
    isDeletingDevice.set(true);
    deviceError.set(std::nullopt);
    // Copies of the device and the subscription go with the request: the lists they came from can
    // be replaced before the reply.
    requestJSON(devicesPath(subscription->id) + u'/' + QString::number(device->id), u"DELETE"_s, std::nullopt,
                [this, device = *device,
                 subscription = *subscription](int status, const std::optional<QJsonObject>& reply) {
                    removalAnswered(device, subscription, status, reply);
                });
}

void VelmoraModel::removalAnswered(const VPNDevice& device, const VPNSubscription& subscription, int status,
                                   const std::optional<QJsonObject>& reply) {
    // Must be cleared before the reload at the end, which loadDevices() refuses while a deletion
    // runs.
    isDeletingDevice.set(false);
    if (status == 403) {
        deviceError.set(L(u"Удаление не разрешено сервером."_s));
        return;
    }
    if (status == 401) {
        deviceError.set(L(u"Нужно войти снова."_s));
        return;
    }
    // Only the Boolean true counts: a missing "ok", a 1 or the string "true" is a failure.
    if (status != 200 || !reply || reply->value(u"ok"_s) != QJsonValue(true)) {
        deviceError.set(L(u"Не удалось удалить устройство (HTTP "_s + QString::number(status) + u")."_s));
        return;
    }
    // The row goes at once, without waiting for the reload, and stays away if that fails.
    QList<VPNDevice> kept = devices();
    kept.removeIf([&](const VPNDevice& d) { return d.id == device.id; });
    devices.set(kept);
    deviceNotice.set(L(u"Слот освобождён в 3x-ui. Это не отзывает уже выданные VPN-конфигурации."_s));
    // Marks the list as not loaded, so that the next openDevices() asks again if the reload below
    // is refused or fails.
    loadedDevicesForSubscription_ = 0;
    // Set here too because refreshActivation() returns early while another check runs, and the old
    // confirmation would stand until that one answers.
    activationConfirmed.set(false);
    // Freeing this computer's own slot shows as "not activated" once the check answers.
    refreshActivation();
    loadDevices(subscription);
}
