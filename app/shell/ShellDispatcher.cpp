/*
 * Carries out action values by calling the application's objects. The list form of perform() sends
 * its actions one at a time to the single form, which handles those that need the window, sync,
 * cloud, updater, link or file objects, along with some of the model's. What it does not list goes
 * on to performOnModel(), which is static and works with a model alone. targets_ holds references,
 * so the objects behind them must outlive the dispatcher.
 */
#include "ShellDispatcher.h"

#include "CloudSummary.h"
#include "CloudSync.h"
#include "FileChooser.h"
#include "LegalDocs.h"
#include "ModelKeys.h"
#include "SoftwareUpdater.h"
#include "SyncChooser.h"
#include "Translation.h"
#include "UrlOpener.h"
#include "UserDefaults.h"
#include "VelmoraModel.h"

// The order matters to callers: the support card sets the cabinet's section first and selects the
// tab second. No action reports a result, so the next one runs whatever came of the one before.
void ShellDispatcher::perform(const QList<ShellAction>& actions, QWidget* control) {
    for (const ShellAction& action : actions)
        perform(action, control);
}

void ShellDispatcher::perform(const ShellAction& action, QWidget* control) {
    VelmoraModel& model = targets_.model;
    // Each case ends in a return, often of a void call, so none runs on into the next. A new case
    // has to do the same.
    switch (action.kind) {
    case ShellAction::None:
        return;
    case ShellAction::ShowWindow:
        // This callback, quit and openCloudSection are called without a check, and an empty
        // std::function throws when called, so all three must be set.
        return targets_.showWindow();
    case ShellAction::Quit:
        return targets_.quit();
    case ShellAction::OpenURL:
        targets_.urls.open(action.url);
        return;
    case ShellAction::SyncNow:
        return targets_.sync.syncNow();
    case ShellAction::OpenSyncFolder:
        return targets_.sync.openFolder();
    case ShellAction::ChooseSyncFolders:
        // Without a cloud listing there is nothing to choose from yet: a pass fetches one meanwhile.
        if (targets_.sync.enabled() && targets_.sync.fullRemote().isEmpty())
            targets_.sync.kick();
        return SyncChooser::show(targets_.sync);
    // The menus show the new setting at once, before the engine reports its status.
    case ShellAction::ToggleSyncPause:
        targets_.sync.togglePause();
        return targets_.sync.markChanged();
    case ShellAction::ToggleSync:
        targets_.sync.toggle();
        return targets_.sync.markChanged();
    case ShellAction::CancelAccountLink:
        return targets_.model.cancelAccountLink();
    case ShellAction::ClearUploading:
        return targets_.cloud.uploading.set(QString());
    case ShellAction::CheckForUpdates:
        return targets_.updater.checkForUpdates();
    case ShellAction::DownloadUpdate:
        return targets_.model.downloadUpdate();
    case ShellAction::OpenDevices:
        return model.openDevices();
    case ShellAction::AccountSection:
        return model.nativeAccountSection.set(action.text);
    case ShellAction::OpenOption:
        return model.openOption(action.text);
    case ShellAction::LegalDocuments:
        // The menu needs a control to stand at; without one the action does nothing.
        if (control)
            LegalDocs::popUp(*control, targets_.urls);
        return;
    case ShellAction::UpdateVPNStatus:
        return model.updateVPNStatus();
    case ShellAction::RefreshCloud:
        return targets_.cloud.refresh();
    case ShellAction::RefreshAccount:
        return model.refresh();
    case ShellAction::ReloadSettings:
        return model.loadRemoteSettings(true);
    case ShellAction::Logout:
        return model.logout();
    case ShellAction::CloudSection:
        // The cloud browser follows the section.
        return targets_.cloud.section.set(action.text);
    case ShellAction::OpenCloudSection:
        return targets_.openCloudSection(action.text);
    case ShellAction::UploadToCloud:
        return upload();
    case ShellAction::ReportProblem:
        return model.reportProblem();
    // Kinds not listed above are the model's own. A new kind that needs another target belongs in
    // this switch, because performOnModel() would drop it silently.
    default:
        return performOnModel(targets_.model, action);
    }
}

// Callers that hold just a model can use this directly. It takes no control, so nothing here can
// place a pop-up menu.
void ShellDispatcher::performOnModel(VelmoraModel& model, const ShellAction& action) {
    switch (action.kind) {
    case ShellAction::ToggleVPN:
        return model.toggleVPN();
    case ShellAction::AskRepair:
        return model.showingRepairConfirmation.set(true);
    case ShellAction::ConfirmRepair:
        model.showingRepairConfirmation.set(false);
        return model.repairVPNService();
    case ShellAction::CancelRepair:
        return model.showingRepairConfirmation.set(false);
    case ShellAction::ShowAccountTab:
        return model.selectedTab.set(VelmoraModel::accountTab);
    case ShellAction::ChooseCardSubscription:
        return model.chooseSubscription(action.number);
    case ShellAction::RenameSubscription:
        return model.renameSubscription(action.number, action.text);
    case ShellAction::ShareSubscription:
        return model.shareSubscription(action.number, action.text);
    case ShellAction::LeaveSubscription:
        return model.leaveSubscription(action.number, action.text);
    case ShellAction::ReloadServers:
        // The action carries just the id while loadServers() takes the whole subscription, so it
        // is looked up first. An id that is no longer in the list does nothing.
        for (const VPNSubscription& subscription : model.subscriptions())
            if (subscription.id == action.number)
                return model.loadServers(subscription);
        return;
    case ShellAction::ChooseRoutingMode:
        // Text that names no known mode leaves the current mode as it is.
        if (const std::optional<VPNRoutingMode> mode = VPNRoutingMode::fromRawValue(action.text))
            model.routingMode.set(*mode);
        return;
    case ShellAction::SetSelective:
        // Any number other than 1 turns the selective mode off.
        return model.selectiveOn.set(action.number == 1);
    case ShellAction::PickServices:
        return model.pickServices();
    case ShellAction::ChooseServer:
        return model.chooseServer(action.text);
    case ShellAction::FlipPickByPing:
        // The model stores it on change; the list writes it too, so the choice survives however it is read.
        model.pickByPing.set(!model.pickByPing());
        // The value is read back after the flip, so the stored setting is what the model now
        // holds.
        model.userDefaults().setBool(ModelKeys::pickByPing, model.pickByPing());
        return;
    case ShellAction::RemeasurePings:
        return model.remeasurePings();
    case ShellAction::StartOneClickLogin:
        return model.startOneClickLogin(action.number == 1);
    case ShellAction::CancelOneClickLogin:
        return model.cancelOneClickLogin();
    case ShellAction::RedeemActivationCode:
        return model.redeemActivationCode();
    case ShellAction::AccountSignIn: {
        // The password field is empty after every attempt, whatever its outcome.
        const QString password = model.accountPassword();
        model.accountSignIn(password, action.number == 1);
        return model.accountPassword.set(QString());
    }
    case ShellAction::AccountRecovery:
        return model.accountRecovery(action.text);
    case ShellAction::LinkAccountTelegram:
        return model.linkAccountTelegram();
    case ShellAction::SelectTab:
        return model.selectedTab.set(action.number);
    case ShellAction::LoadDevices:
        // With no subscription selected there is nothing to load, and the device list is left
        // alone.
        if (const std::optional<VPNSubscription> selected = model.selectedSubscription())
            model.loadDevices(*selected);
        return;
    case ShellAction::ChooseSubscription:
        // A refused choice leaves the old subscription selected; its list is reloaded all the same.
        model.chooseSubscription(action.number);
        // The selection is read back from the model instead of trusting the number in the action,
        // so the devices loaded belong to the subscription that is really selected.
        if (const std::optional<VPNSubscription> selected = model.selectedSubscription())
            model.loadDevices(*selected);
        return;
    case ShellAction::AskDeviceRemoval:
        // The list may have changed since the control was built, so the index is checked: with 3
        // devices 0 to 2 are accepted, while -1 and 3 are ignored. What becomes pending is the
        // device entry, not its index.
        if (action.number >= 0 && action.number < model.devices().size())
            model.pendingDeviceRemoval.set(model.devices().at(action.number));
        return;
    case ShellAction::ConfirmDeviceRemoval:
        return model.removeDeviceConfirmed();
    case ShellAction::CancelDeviceRemoval:
        return model.pendingDeviceRemoval.set(std::nullopt);
    case ShellAction::ActivateCurrentMac:
        return model.activateCurrentMac();
    case ShellAction::PromoCheck:
        return model.promoCheck();
    case ShellAction::ChoosePromo:
        return model.promoSelection.set(action.number);
    case ShellAction::PromoRedeem:
        return model.promoRedeem();
    case ShellAction::InviteFriend:
        return model.inviteFriend();
    // A kind that needs other objects, such as SyncNow, does nothing when it is passed here
    // directly.
    default:
        return;
    }
}

void ShellDispatcher::upload() {
    const std::optional<QStringList> chosen =
        targets_.files.chooseFilesOrFolders(L(QStringLiteral("Загрузить в облако")));
    // No answer from the dialog and an empty selection are treated alike: the upload queue is not
    // touched.
    if (!chosen || chosen->isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& path : *chosen)
        urls.append(QUrl::fromLocalFile(path));
    targets_.cloud.upload(urls);
}
