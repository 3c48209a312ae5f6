#pragma once

#include "DesktopSettings.h"
#include "ShellAction.h"

#include <QList>
#include <QString>
#include <optional>

// What the sidebar shows and what its controls do, as plain values of the model's, the sync engine's and
// the cloud summary's state.
namespace SidebarRoutes {

struct State {
    qint64 tab = 0;
    bool signedIn = false;
    bool vpnActive = false;
    bool isMax = false;
    bool isBusy = false;
    bool isLoading = false;
    QString accountName;
    std::optional<DesktopSettings> settings;
    bool syncEnabled = false;
    QString syncStatus;
    QString cloudSection;
};

struct Row {
    enum Kind { Tab, CloudSection, Divider };
    Kind kind = Tab;
    QString title; // translated, or a name shown as is
    QString symbol;
    int shortcut = 0; // Ctrl and this digit; 0 for none
    QString badge;    // shown when not empty, as is
    QString sub;      // the second line when not empty, as is
    bool selected = false;
    QList<ShellAction> actions;

    friend bool operator==(const Row&, const Row&) = default;
};

struct VPNBlock {
    bool on = false;
    QString title;
    QString button;
    QString tooltip;
    bool enabled = true; // the block and its shortcut

    friend bool operator==(const VPNBlock&, const VPNBlock&) = default;
};

struct Footer {
    QString name; // the account's name as is, or the guest's
    bool refreshEnabled = true;
    QList<ShellAction> refresh;
    bool logoutShown = false;
    bool logoutEnabled = true;

    friend bool operator==(const Footer&, const Footer&) = default;
};

struct Sidebar {
    bool maxBadge = false;
    QList<Row> rows; // top to bottom, the divider among them
    std::optional<VPNBlock> vpn;
    Footer footer;

    friend bool operator==(const Sidebar&, const Sidebar&) = default;
};

Sidebar sidebar(const State& state);

// The window-wide key of the VPN block.
inline constexpr char vpnShortcut[] = "Ctrl+Shift+K";

} // namespace SidebarRoutes
