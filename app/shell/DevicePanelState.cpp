/*
 * Reads the model once and returns everything the device panel needs as plain values. Refresh and
 * confirmation are filled first, so they hold in every outcome; the early returns then leave the
 * remaining fields at their defaults.
 */
#include "DevicePanelState.h"

#include "Translation.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace {

// With 2 registered, a limit of 5 and 3 remaining, the line reads "Занято 2 из 5 · свободно 3". An
// inactive status or a limit of 0 gives only the registered count. The remaining number is taken
// as reported, not calculated.
QString slotLine(const std::optional<VPNDeviceStatus>& status) {
    if (!status)
        return L(u"Данные о лимите загружаются из 3x-ui."_s);
    // The whole line is the translation key, numbers included.
    if (status->active && status->limit > 0)
        return L(u"Занято "_s + QString::number(status->registered) + u" из "_s +
                 QString::number(status->limit) + u" · свободно "_s + QString::number(status->remaining));
    return L(u"Зарегистрировано устройств: "_s + QString::number(status->registered));
}

} // namespace

DevicePanelState devicePanelState(const VelmoraModel& model) {
    DevicePanelState state;
    const bool selected = model.selectedSubscription().has_value();
    const bool loading = model.isLoadingDevices();
    const bool deleting = model.isDeletingDevice();
    state.refreshShown = selected;
    state.refreshEnabled = !loading && !deleting;
    state.confirmRemoval = model.pendingDeviceRemoval().has_value();
    if (!model.isAuthenticated())
        return state;
    // Only desktop-eligible subscriptions are offered; having none of these counts as having no
    // subscription.
    for (const VPNSubscription& subscription : model.subscriptions())
        if (subscription.isDesktopEligible())
            state.subscriptions.append({subscription.id, subscription.displayName()});
    if (state.subscriptions.isEmpty()) {
        state.body = DevicePanelState::Body::NoSubscription;
        return state;
    }
    state.body = DevicePanelState::Body::Devices;
    state.selectedID = model.selectedSubscriptionID();
    state.slotLine = slotLine(model.deviceStatus());
    state.slotCounted = model.deviceStatus().has_value();
    state.progress = loading;
    state.error = model.deviceError();
    state.notice = model.deviceNotice();
    // An empty list during loading is not yet an answer, so the note waits.
    state.emptyNote = model.devices().isEmpty() && !loading;
    for (const VPNDevice& device : model.devices())
        state.rows.append(
            {device.displayName(), device.detail(),
             L(u"ID устройства: "_s + (device.fingerprint.isEmpty() ? u"—"_s : device.fingerprint))});
    state.removeEnabled = !loading && !deleting;
    state.activateShown = selected;
    // Activation also waits for the server list and a disconnected VPN.
    state.activateEnabled = !model.isLoadingServers() && !model.isBusy() && !model.vpnActive();
    return state;
}
