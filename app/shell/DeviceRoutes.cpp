/*
 * Turns the model's device state into a plain description of the device panel, in two steps. First
 * inputOf copies what the panel needs out of the model; then panel derives the result from that
 * Input alone, so the same Input gives the same fields and a hand-filled one works without a
 * model. The ShellAction values placed in the result only describe what a control asks for;
 * nothing is run here.
 */
#include "DeviceRoutes.h"

#include "Translation.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

namespace DeviceRoutes {

namespace {

// With 2 registered, a limit of 5 and 3 remaining, an active status gives "Занято 2 из 5 ·
// свободно 3" before translation. The remaining count is taken from the status, not computed from
// the other two.
QString slotLine(const std::optional<VPNDeviceStatus>& status) {
    if (!status)
        return L(u"Данные о лимите загружаются из 3x-ui."_s);
    // The whole line is the translation key, numbers included.
    if (status->active && status->limit > 0)
        return L(u"Занято "_s + QString::number(status->registered) + u" из "_s +
                 QString::number(status->limit) + u" · свободно "_s + QString::number(status->remaining));
    // Reached when the status is inactive or its limit is not positive, where "of N" would mean
    // nothing.
    return L(u"Зарегистрировано устройств: "_s + QString::number(status->registered));
}

} // namespace

Input inputOf(const VelmoraModel& model) {
    Input input;
    input.signedIn = model.isAuthenticated();
    input.subscriptions = model.subscriptions();
    input.selectedSubscriptionID = model.selectedSubscriptionID();
    input.subscriptionSelected = model.selectedSubscription().has_value();
    input.loading = model.isLoadingDevices();
    input.deleting = model.isDeletingDevice();
    input.removalPending = model.pendingDeviceRemoval().has_value();
    input.status = model.deviceStatus();
    input.error = model.deviceError();
    input.notice = model.deviceNotice();
    input.devices = model.devices();
    input.loadingServers = model.isLoadingServers();
    input.busy = model.isBusy();
    input.vpnActive = model.vpnActive();
    return input;
}

Panel panel(const Input& input) {
    Panel shown;
    // Set before the early returns, so the signed-out and no-subscription panels carry these three
    // fields too.
    shown.refreshShown = input.subscriptionSelected;
    shown.refreshEnabled = !input.loading && !input.deleting;
    shown.confirmRemoval = input.removalPending;
    if (!input.signedIn)
        return shown;
    for (const VPNSubscription& subscription : input.subscriptions)
        if (subscription.isDesktopEligible())
            shown.subscriptions.append({subscription.id, subscription.displayName(),
                                        ShellAction{ShellAction::ChooseSubscription, {}, subscription.id}});
    // Tests the filtered options, not the input: an account whose subscriptions are all ineligible
    // lands here as well.
    if (shown.subscriptions.isEmpty()) {
        shown.body = Panel::Body::NoSubscription;
        return shown;
    }
    shown.body = Panel::Body::Devices;
    shown.selectedID = input.selectedSubscriptionID;
    shown.slotLine = slotLine(input.status);
    shown.slotCounted = input.status.has_value();
    shown.progress = input.loading;
    shown.error = input.error;
    shown.notice = input.notice;
    // An empty list during a load is not yet an answer, so the note waits for the load to end.
    shown.emptyNote = input.devices.isEmpty() && !input.loading;
    shown.removeEnabled = !input.loading && !input.deleting;
    for (qsizetype index = 0; index < input.devices.size(); ++index) {
        const VPNDevice& device = input.devices.at(index);
        // The removal action names the device by its position in input.devices, not by its id, so
        // the rows must be rebuilt whenever that list changes.
        shown.rows.append(
            {device.id, index, device.displayName(), device.detail(),
             L(u"ID устройства: "_s + (device.fingerprint.isEmpty() ? u"—"_s : device.fingerprint)),
             ShellAction{ShellAction::AskDeviceRemoval, {}, index}, shown.removeEnabled});
    }
    shown.activateShown = input.subscriptionSelected;
    shown.activateEnabled = !input.loadingServers && !input.busy && !input.vpnActive;
    return shown;
}

} // namespace DeviceRoutes
