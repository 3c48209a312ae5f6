/*
 * Computes the sidebar from a State value: the rows, the VPN block and the footer. sidebar()
 * appends rows in display order, with tabRow() making the tabs and cloudRow() the cloud's
 * sections, and stores the actions of a click in the row instead of performing them. Nothing is
 * remembered between calls, so a change of state shows once the sidebar is computed again.
 */
#include "SidebarRoutes.h"

#include "FrameRoutes.h"
#include "Translation.h"

#include <QKeySequence>

using namespace Qt::StringLiterals;

namespace SidebarRoutes {

namespace {

ShellAction select(qint64 tab) {
    return ShellAction::selectTab(tab);
}

// What choosing a tab row does beyond selecting it: the devices load once per subscription, the home
// page's figures are fetched again every time.
QList<ShellAction> tabActions(qint64 tab) {
    // No separate select here: OpenDevices stands for both the tab and its list.
    if (tab == FrameRoutes::devicesTab)
        return {ShellAction{ShellAction::OpenDevices}};
    if (tab == FrameRoutes::homeTab)
        return {select(tab), ShellAction{ShellAction::UpdateVPNStatus},
                ShellAction{ShellAction::RefreshCloud}};
    return {select(tab)};
}

Row tabRow(const State& state, QString title, const QString& symbol, qint64 tab, int shortcut) {
    Row row;
    row.title = std::move(title);
    row.symbol = symbol;
    row.shortcut = shortcut;
    // The highlight follows the state's tab, not the last click, so a tab selected from elsewhere
    // is marked too.
    row.selected = state.tab == tab;
    row.actions = tabActions(tab);
    return row;
}

Row cloudRow(const State& state, const QString& title, const QString& section, const QString& symbol) {
    Row row;
    row.kind = Row::CloudSection;
    // Unlike tabRow(), this translates the title itself, so callers pass the source text.
    row.title = L(title);
    row.symbol = symbol;
    // The tab is not checked here because sidebar() adds these rows only while the cloud tab is
    // selected. With the photos open, the cloud row and the photos row are both marked.
    row.selected = state.cloudSection == section;
    row.actions = {select(FrameRoutes::cloudTab),
                   ShellAction::withText(ShellAction::OpenCloudSection, section)};
    return row;
}

// Missing settings, or a missing flag, show the feature.
bool shown(const std::optional<DesktopSettings>& settings, std::optional<bool> DesktopSettings::*flag) {
    return !settings || ((*settings).*flag).value_or(true);
}

} // namespace

Sidebar sidebar(const State& state) {
    using namespace FrameRoutes;
    Sidebar bar;
    bar.maxBadge = state.signedIn && state.isMax;

    // Shortcut numbers are fixed per tab, not counted from the visible rows: with the AI row
    // hidden, films keep 5 and 4 is simply unused.
    Row home = tabRow(state, L(u"Главная"_s), u"house"_s, homeTab, 1);
    if (state.vpnActive)
        home.badge = u"VPN"_s;
    bar.rows << home;
    Row cloud = tabRow(state, L(u"Облако"_s), u"icloud"_s, cloudTab, 2);
    // With sync off the row gets no second line, whatever status text the state still holds.
    if (state.syncEnabled)
        cloud.sub = state.syncStatus;
    bar.rows << cloud;
    if (state.tab == cloudTab)
        bar.rows << cloudRow(state, u"Фото"_s, u"photos"_s, u"photo.on.rectangle"_s)
                 << cloudRow(state, u"Альбомы"_s, u"albums"_s, u"rectangle.stack"_s)
                 << cloudRow(state, u"Файлы"_s, u"files"_s, u"folder"_s)
                 << cloudRow(state, u"Хранилище и ссылки"_s, u"storage"_s, u"gearshape"_s);
    bar.rows << tabRow(state, L(u"Чат"_s), u"bubble.left.and.bubble.right"_s, chatTab, 3);
    if (shown(state.settings, &DesktopSettings::showAi))
        bar.rows << tabRow(state, u"Velmora AI"_s, u"sparkles"_s, aiTab, 4);
    if (shown(state.settings, &DesktopSettings::showKino))
        bar.rows << tabRow(state, L(u"VelmoraКино"_s), u"play.rectangle"_s, filmsTab, 5);
    Row divider;
    divider.kind = Row::Divider;
    bar.rows << divider;
    bar.rows << tabRow(state, L(u"Устройства"_s), u"desktopcomputer"_s, devicesTab, 6)
             << tabRow(state, L(u"Промокод"_s), u"ticket"_s, promoTab, 7)
             << tabRow(state, L(u"Кабинет и покупки"_s), u"person.crop.circle"_s, accountTab, 8);

    // Signed out, the VPN block is not filled in at all.
    if (state.signedIn) {
        VPNBlock vpn;
        vpn.on = state.vpnActive;
        vpn.title = state.vpnActive ? L(u"VPN включён"_s) : L(u"VPN выключен"_s);
        // The title tells the present state and the button the opposite step: while the VPN is on,
        // the title says it is on and the button offers to turn it off.
        vpn.button = state.vpnActive ? L(u"Выкл."_s) : L(u"Вкл."_s);
        vpn.tooltip = L(u"Включить или выключить VPN"_s) + u" ("_s +
                      QKeySequence(QString::fromLatin1(vpnShortcut)).toString(QKeySequence::NativeText) +
                      u")"_s;
        vpn.enabled = !state.isBusy;
        bar.vpn = vpn;
    }

    bar.footer.name = state.signedIn ? state.accountName : L(u"Гость"_s);
    bar.footer.refreshEnabled = !state.isLoading;
    bar.footer.refresh = {ShellAction{ShellAction::RefreshAccount}, ShellAction{ShellAction::ReloadSettings},
                          ShellAction{ShellAction::RefreshCloud}};
    bar.footer.logoutShown = state.signedIn;
    // Being shown and being enabled are separate: a signed-in user with the VPN on sees the logout
    // control but cannot use it until the VPN is off and no work is running.
    bar.footer.logoutEnabled = !state.vpnActive && !state.isBusy;
    return bar;
}

} // namespace SidebarRoutes
