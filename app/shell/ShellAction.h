#pragma once

#include <QString>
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
        // The sign-in, device and promo panels.
        StartOneClickLogin, // number 1: open Telegram on this computer
        CancelOneClickLogin,
        RedeemActivationCode,
        AccountSignIn,   // number 1: register; the typed password goes along and is cleared at once
        AccountRecovery, // text: the mode
        LinkAccountTelegram,
        SelectTab,          // number: the tab
        LoadDevices,        // of the selected subscription
        ChooseSubscription, // number: its id; then its devices load
        AskDeviceRemoval,   // number: the device's index in the list
        ConfirmDeviceRemoval,
        CancelDeviceRemoval,
        ActivateCurrentMac,
        PromoCheck,
        PromoRedeem,
        InviteFriend,
    };

    Kind kind = None;
    QUrl url; // OpenURL only
    qint64 number = 0;
    QString text{};

    friend bool operator==(const ShellAction&, const ShellAction&) = default;
};
