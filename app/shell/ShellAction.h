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
        SelectTab,       // `number` becomes the selected tab
        OpenDevices,     // the devices tab, loading the list once per subscription
        AccountSection,  // `text` becomes the cabinet's section
        OpenOption,      // the model's option `text`
        LegalDocuments,  // the documents' pop-up menu at the control
        UpdateVPNStatus, // ask the helper whether the engine runs
        RefreshCloud,    // the cloud figures
        RefreshAccount,  // the account overview
        ReloadSettings,  // the remote settings, however fresh
        Logout,
        CloudSection,     // the cloud browser on the section `text`
        OpenCloudSection, // the section `text` in the cloud browser and in the cloud web app's open page
        UploadToCloud,
        ReportProblem,
        // The sign-in, device and promo panels.
        StartOneClickLogin, // number 1: open Telegram on this computer
        CancelOneClickLogin,
        RedeemActivationCode,
        AccountSignIn,   // number 1: register; the typed password goes along and is cleared at once
        AccountRecovery, // text: the mode
        LinkAccountTelegram,
        LoadDevices,        // of the selected subscription
        ChooseSubscription, // number: its id; then its devices load
        AskDeviceRemoval,   // number: the device's index in the list
        ConfirmDeviceRemoval,
        CancelDeviceRemoval,
        ActivateCurrentMac,
        PromoCheck,
        ChoosePromo, // number: the choice's index
        PromoRedeem,
        InviteFriend,
        // The VPN card's controls; `number` and `text` carry their arguments.
        AskRepair,              // shows the repair confirmation
        ConfirmRepair,          // the confirmation goes and the repair starts
        CancelRepair,           // the confirmation goes
        ShowAccountTab,         // renewal and subscription offers
        ChooseCardSubscription, // number: its id; then its servers show
        RenameSubscription,     // number: its id, text: the current name
        ShareSubscription,      // number: its id, text: the title
        LeaveSubscription,      // number: its id, text: the title
        ReloadServers,          // number: the subscription
        ChooseRoutingMode,      // text: the mode's raw value
        SetSelective,           // number 1: only the chosen services go through the VPN
        PickServices,
        ChooseServer, // text: the server id
        FlipPickByPing,
        RemeasurePings,
    };

    ShellAction() = default;
    ShellAction(Kind kind, QUrl url = {})
        : kind(kind)
        , url(std::move(url)) {}
    ShellAction(Kind kind, QUrl url, qint64 number, QString text = {})
        : kind(kind)
        , url(std::move(url))
        , number(number)
        , text(std::move(text)) {}
    static ShellAction selectTab(qint64 tab) {
        ShellAction action(SelectTab);
        action.number = tab;
        return action;
    }
    static ShellAction withText(Kind kind, QString text) {
        ShellAction action(kind);
        action.text = std::move(text);
        return action;
    }

    Kind kind = None;
    QUrl url;          // OpenURL only
    qint64 number = 0; // the tab, an id, an index or a flag, as the kind says
    QString text;      // a section, an option or a mode, as the kind says

    friend bool operator==(const ShellAction&, const ShellAction&) = default;
};
