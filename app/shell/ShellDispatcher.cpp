#include "ShellDispatcher.h"

#include "CloudSummary.h"
#include "CloudSync.h"
#include "ModelKeys.h"
#include "SoftwareUpdater.h"
#include "SyncChooser.h"
#include "UrlOpener.h"
#include "UserDefaults.h"
#include "VelmoraModel.h"

void ShellDispatcher::performOnModel(VelmoraModel& model, const ShellAction& action) {
    switch (action.kind) {
    case ShellAction::ToggleVPN:
        return model.toggleVPN();
    case ShellAction::ActivateMac:
        return model.activateCurrentMac();
    case ShellAction::AskRepair:
        return model.showingRepairConfirmation.set(true);
    case ShellAction::ShowAccountTab:
        return model.selectedTab.set(VelmoraModel::accountTab);
    case ShellAction::ChooseSubscription:
        return model.chooseSubscription(action.id);
    case ShellAction::RenameSubscription:
        return model.renameSubscription(action.id, action.text);
    case ShellAction::ShareSubscription:
        return model.shareSubscription(action.id, action.text);
    case ShellAction::LeaveSubscription:
        return model.leaveSubscription(action.id, action.text);
    case ShellAction::ReloadServers:
        for (const VPNSubscription& subscription : model.subscriptions())
            if (subscription.id == action.id)
                return model.loadServers(subscription);
        return;
    case ShellAction::PickServices:
        return model.pickServices();
    case ShellAction::ChooseServer:
        return model.chooseServer(action.text);
    case ShellAction::FlipPickByPing:
        // The model stores it on change; the list writes it too, so the choice survives however it is read.
        model.pickByPing.set(!model.pickByPing());
        model.userDefaults().setBool(ModelKeys::pickByPing, model.pickByPing());
        return;
    case ShellAction::RemeasurePings:
        return model.remeasurePings();
    default:
        return;
    }
}

void ShellDispatcher::perform(const ShellAction& action) {
    switch (action.kind) {
    case ShellAction::None:
        return;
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
        return performOnModel(targets_.model, action);
    }
}
