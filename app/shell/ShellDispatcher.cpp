#include "ShellDispatcher.h"

#include "CloudSummary.h"
#include "CloudSync.h"
#include "SoftwareUpdater.h"
#include "SyncChooser.h"
#include "UrlOpener.h"
#include "VelmoraModel.h"

void ShellDispatcher::perform(const ShellAction& action) {
    switch (action.kind) {
    case ShellAction::None:
        return;
    case ShellAction::ToggleVPN:
        return targets_.model.toggleVPN();
    case ShellAction::ShowWindow:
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
    default:
        return performPanelAction(targets_.model, action);
    }
}

void ShellDispatcher::performPanelAction(VelmoraModel& model, const ShellAction& action) {
    switch (action.kind) {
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
        if (const std::optional<VPNSubscription> selected = model.selectedSubscription())
            model.loadDevices(*selected);
        return;
    case ShellAction::ChooseSubscription:
        // A refused choice leaves the old subscription selected; its list is reloaded all the same.
        model.chooseSubscription(action.number);
        if (const std::optional<VPNSubscription> selected = model.selectedSubscription())
            model.loadDevices(*selected);
        return;
    case ShellAction::AskDeviceRemoval:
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
    case ShellAction::PromoRedeem:
        return model.promoRedeem();
    case ShellAction::InviteFriend:
        return model.inviteFriend();
    default:
        return;
    }
}
