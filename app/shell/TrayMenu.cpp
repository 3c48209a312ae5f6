/*
 * Builds the tray menu as plain rows from the VPN state and a snapshot of the folder sync. The
 * cloud section is made on its own and spliced between two separators, so the whole menu has 9
 * rows with sync off and 12 with it on. Nothing here touches a widget; each button row carries the
 * action it stands for.
 */
#include "TrayMenu.h"

#include "IsolatedName.h"
#include "Translation.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The text arrives translated and passes through menuText here, so callers must not apply it
// themselves.
MenuRow button(const QString& name, const QString& text, ShellAction::Kind kind, bool enabled = true) {
    return MenuRow{MenuRow::Button, name, menuText(text), enabled, ShellAction{kind, {}}};
}

MenuRow separator() {
    return MenuRow{MenuRow::Separator, {}, {}, true, {}};
}

} // namespace

QList<MenuRow> cloudMenuSection(const SyncView& sync) {
    QList<MenuRow> rows{
        MenuRow{MenuRow::Text, u"syncStatus"_s, menuText(u"☁️ "_s + sync.status), true, {}}};
    // With sync off the section ends after two rows, the status and the command that turns it on.
    if (!sync.enabled) {
        rows << button(u"enableSync"_s, L(u"Включить папку Velmora Cloud на компьютере"_s),
                       ShellAction::ToggleSync);
        return rows;
    }
    // The folder's name goes in once the entry is translated whole: its closing "»" alone has no word
    // that the translation would take up.
    const QString folderName = QFileInfo(sync.folder).fileName();
    // fileName() is the part after the last slash: "/home/u/Cloud" gives "Cloud", while a path
    // ending in a slash gives an empty name.
    rows << button(u"openSyncFolder"_s, L(u"Открыть папку «%1»"_s).arg(isolatedName(folderName)),
                   ShellAction::OpenSyncFolder)
         << button(u"syncNow"_s, L(u"Синхронизировать сейчас"_s), ShellAction::SyncNow)
         << button(u"chooseSyncFolders"_s, L(u"Выбрать, что синхронизировать…"_s),
                   ShellAction::ChooseSyncFolders)
         << button(u"toggleSyncPause"_s,
                   sync.paused ? L(u"Продолжить синхронизацию"_s) : L(u"Приостановить синхронизацию"_s),
                   ShellAction::ToggleSyncPause);
    return rows;
}

// isBusy only disables the VPN switch; the other commands stay usable during a connection change.
TrayMenu trayMenu(bool vpnActive, bool isBusy, const SyncView& sync) {
    TrayMenu menu;
    menu.symbol = vpnActive ? u"shield.lefthalf.filled"_s : u"shield"_s;
    menu.rows << MenuRow{MenuRow::Text,
                         u"vpnState"_s,
                         vpnActive ? L(u"VPN включён"_s) : L(u"VPN выключен"_s),
                         true,
                         {}}
              << button(u"toggleVPN"_s, vpnActive ? L(u"Выключить VPN"_s) : L(u"Включить VPN"_s),
                        ShellAction::ToggleVPN, !isBusy)
              << separator() << cloudMenuSection(sync) << separator()
              << button(u"showWindow"_s, L(u"Открыть VelmoraHub"_s), ShellAction::ShowWindow) << separator()
              << button(u"quit"_s, L(u"Завершить VelmoraHub"_s), ShellAction::Quit);
    return menu;
}
