#pragma once

#include <QUrl>

// What a control of the window or the tray menu does, as a value: presenters give each control one, so
// tests compare actions and their order; the dispatcher performs them.
struct ShellAction {
    enum Kind {
        None,
        ToggleVPN,
        ShowWindow, // show, raise and activate the main window
        Quit,
        OpenURL, // in the default browser
        OpenSyncFolder,
        SyncNow,
        ChooseSyncFolders,
        ToggleSyncPause,
        ToggleSync,
        CancelAccountLink,
        ClearUploading,
        CheckForUpdates, // the user asks: the check window shows the outcome
        DownloadUpdate,
    };

    Kind kind = None;
    QUrl url; // OpenURL only

    friend bool operator==(const ShellAction&, const ShellAction&) = default;
};
