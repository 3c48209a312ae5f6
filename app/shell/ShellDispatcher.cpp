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
    }
}
