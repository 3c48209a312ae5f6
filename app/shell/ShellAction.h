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
        // The VPN card's controls; `id` and `text` carry their arguments.
        ActivateMac,
        AskRepair,          // shows the repair confirmation
        ShowAccountTab,     // renewal and subscription offers
        ChooseSubscription, // id
        RenameSubscription, // id, text: the current name
        ShareSubscription,  // id, text: the title
        LeaveSubscription,  // id, text: the title
        ReloadServers,      // id: the subscription
        PickServices,
        ChooseServer, // text: the server id
        FlipPickByPing,
        RemeasurePings,
    };

    ShellAction() = default;
    ShellAction(Kind kind, QUrl url = {}, qint64 id = 0, QString text = {})
        : kind(kind)
        , url(std::move(url))
        , id(id)
        , text(std::move(text)) {}

    Kind kind = None;
    QUrl url; // OpenURL only
    qint64 id = 0;
    QString text;

    friend bool operator==(const ShellAction&, const ShellAction&) = default;
};
