#pragma once

#include "MenuRow.h"

// The folder sync as the menus read it.
struct SyncView {
    bool enabled = false;
    bool paused = false;
    QString folder; // absolute path of the sync folder
    QString status; // the engine's status line
};

// The tray item: its symbol and its menu, from the VPN state and the folder sync.
struct TrayMenu {
    QString symbol;
    QList<MenuRow> rows;
};

TrayMenu trayMenu(bool vpnActive, bool isBusy, const SyncView& sync);

// The cloud-folder part of the tray menu: the status line, then the sync commands while sync is on, or
// the one that turns it on.
QList<MenuRow> cloudMenuSection(const SyncView& sync);
