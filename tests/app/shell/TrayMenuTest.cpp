// The tray item's menu, its cloud section and the legal menu, as values and as menus.
#include "TrayMenu.h"

#include "CloudSync.h"
#include "FakeUrlOpener.h"
#include "LegalDocs.h"
#include "Look.h"
#include "MenuBinder.h"
#include "ModelHarness.h"
#include "ScreenshotCheck.h"
#include "Service.h"
#include "SyncKeys.h"
#include "Translation.h"
#include "TrayItem.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using K = ShellAction::Kind;

// The rows as "name:text" for buttons (with "(off)" when disabled), the text alone for lines of text and
// "--" for separators.
QStringList shape(const QList<MenuRow>& rows) {
    // The suffix goes on buttons alone, so a disabled line of text looks the same here as an
    // enabled one.
    QStringList out;
    for (const MenuRow& row : rows) {
        if (row.type == MenuRow::Separator)
            out << u"--"_s;
        else if (row.type == MenuRow::Text)
            out << row.text;
        else
            out << row.text + (row.enabled ? u""_s : u" (off)"_s);
    }
    return out;
}

// The kinds of the buttons in menu order. Together with shape() this ties each visible text to
// what it does, as texts and separators have no action to compare.
QList<K> actions(const QList<MenuRow>& rows) {
    QList<K> kinds;
    for (const MenuRow& row : rows)
        if (row.type == MenuRow::Button)
            kinds << row.action.kind;
    return kinds;
}

// The three views differ in their flags and status. A paused sync still counts as enabled, which
// keeps its full set of rows. The menu names the folder by the last part of its path, here
// "Velmora Cloud".
const SyncView syncOff{false, false, u"/home/u/Velmora Cloud"_s, u"Синхронизация выключена"_s};
const SyncView syncOn{true, false, u"/home/u/Velmora Cloud"_s, u"Синхронизировано"_s};
const SyncView syncPaused{true, true, u"/home/u/Velmora Cloud"_s, u"Синхронизация на паузе"_s};

} // namespace

TEST(TrayMenu, VpnStateBusyAndSyncState) {
    const QStringList off{u"☁️ Синхронизация выключена"_s,
                          u"Включить папку Velmora Cloud на компьютере"_s};
    const QStringList on{u"☁️ Синхронизировано"_s, u"Открыть папку «Velmora Cloud»"_s,
                         u"Синхронизировать сейчас"_s, u"Выбрать, что синхронизировать…"_s,
                         u"Приостановить синхронизацию"_s};
    const QStringList paused{u"☁️ Синхронизация на паузе"_s,
                             u"Открыть папку «Velmora Cloud»"_s, u"Синхронизировать сейчас"_s,
                             u"Выбрать, что синхронизировать…"_s, u"Продолжить синхронизацию"_s};
    // Shared by the running and the paused state: the last row changes its text between pausing
    // and continuing, but the action behind it stays the same toggle.
    const QList<K> sync4{K::OpenSyncFolder, K::SyncNow, K::ChooseSyncFolders, K::ToggleSyncPause};
    struct Sync {
        SyncView view;
        QStringList rows;
        QList<K> kinds;
    };
    const Sync syncs[] = {{syncOff, off, {K::ToggleSync}}, {syncOn, on, sync4}, {syncPaused, paused, sync4}};
    struct Vpn {
        bool active, busy;
        QString symbol, state, toggle;
    };
    // The symbol and both texts follow the active flag alone. Being busy changes nothing except
    // that the toggle is disabled.
    const Vpn vpns[] = {
        {false, false, u"shield"_s, u"VPN выключен"_s, u"Включить VPN"_s},
        {false, true, u"shield"_s, u"VPN выключен"_s, u"Включить VPN (off)"_s},
        {true, false, u"shield.lefthalf.filled"_s, u"VPN включён"_s, u"Выключить VPN"_s},
        {true, true, u"shield.lefthalf.filled"_s, u"VPN включён"_s, u"Выключить VPN (off)"_s},
    };
    // Four VPN states times three sync states give twelve menus, which shows that neither part
    // affects the other.
    for (const Vpn& vpn : vpns)
        for (const Sync& sync : syncs) {
            const TrayMenu menu = trayMenu(vpn.active, vpn.busy, sync.view);
            SCOPED_TRACE(shape(menu.rows).join(u" | "_s).toStdString());
            EXPECT_EQ(menu.symbol, vpn.symbol);
            // The sync rows sit between a fixed head of three and a fixed tail of four: 3 + 2 + 4
            // = 9 rows with sync off, 3 + 5 + 4 = 12 with it on or paused.
            const QStringList rows =
                QStringList{vpn.state, vpn.toggle, u"--"_s} + sync.rows +
                QStringList{u"--"_s, u"Открыть VelmoraHub"_s, u"--"_s, u"Завершить VelmoraHub"_s};
            const QList<K> kinds = QList<K>{K::ToggleVPN} + sync.kinds + QList<K>{K::ShowWindow, K::Quit};
            EXPECT_EQ(shape(menu.rows), rows);
            EXPECT_EQ(actions(menu.rows), kinds);
        }
}

TEST(TrayMenu, DataInTheCloudSectionIsTranslatedWholeAndEscaped) {
    const SyncView odd{true, false, u"/home/u/Tom & Jerry"_s, u"Ошибка: A&B"_s};
    const QList<MenuRow> rows = cloudMenuSection(odd);
    ASSERT_EQ(rows.size(), 5);
    // In a Qt menu a single ampersand marks the next letter as a mnemonic and is not drawn.
    // Ampersands that come from data are therefore doubled: "A&B" becomes "A&&B".
    EXPECT_EQ(rows[0].text, u"☁️ Ошибка: A&&B"_s);
    EXPECT_EQ(rows[1].text, u"Открыть папку «Tom && Jerry»"_s);
    I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
    // The phrase is looked up with its single ampersand and comes back with a single one, so the
    // doubling is no part of the translation.
    EXPECT_EQ(english.translate(u"Открыть папку «Tom & Jerry»"_s), u"Open the folder “Tom & Jerry”"_s);
}

TEST(TrayMenu, AnOpenMenuFollowsTheVpnAtOnce) {
    QMenu menu;
    QList<ShellAction> performed;
    MenuBinder binder(menu);
    QObject::connect(&binder, &MenuBinder::chosen, &binder,
                     [&](const QList<ShellAction>& actions) { performed << actions; });
    binder.apply(trayMenu(false, false, syncOn).rows);
    Look::apply(*qApp);
    // popup() returns at once, unlike exec(), so the test can go on changing the menu while it is
    // open.
    menu.popup(QPoint(0, 0));
    QAction* toggle = menu.findChild<QAction*>(u"toggleVPN"_s);
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), u"Включить VPN"_s);
    binder.apply(trayMenu(true, true, syncOn).rows);
    // The same pointer, not just an equal text: replacing the action under an open menu would make
    // this fail.
    EXPECT_EQ(menu.findChild<QAction*>(u"toggleVPN"_s), toggle) << "updated in place";
    EXPECT_EQ(toggle->text(), u"Выключить VPN"_s);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_TRUE(menu.isVisible());
    // Busy must reach the toggle only. Separators and the two lines of text are left out, and each
    // other row has to stay enabled.
    for (QAction* action : menu.actions()) {
        const bool textLine =
            action->objectName() == u"vpnState"_s || action->objectName() == u"syncStatus"_s;
        if (!action->isSeparator() && action != toggle && !textLine) {
            EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        }
    }
    menu.findChild<QAction*>(u"syncNow"_s)->trigger();
    // Turning sync off changes the menu's shape: it is rebuilt, and its actions still act.
    binder.apply(trayMenu(true, false, syncOff).rows);
    // Looked up by name after the rebuild. The toggle pointer from before may no longer exist, so
    // it is not used again from here on.
    menu.findChild<QAction*>(u"enableSync"_s)->trigger();
    // One action from the menu before the rebuild and one from after it, each a single time, so
    // rebuilding neither loses nor doubles a connection.
    EXPECT_EQ(performed, (QList<ShellAction>{{K::SyncNow, {}}, {K::ToggleSync, {}}}));
    menu.close();
}

TEST(LegalDocs, FiveRowsWithOneSeparatorBeforeTheLast) {
    const QList<MenuRow> rows = LegalDocs::menuRows();
    EXPECT_EQ(shape(rows),
              (QStringList{u"Политика конфиденциальности"_s, u"Согласие на обработку персональных данных"_s,
                           u"Оферта"_s, u"Возврат и отмена"_s, u"--"_s, u"Удалить аккаунт…"_s}));
    QStringList paths;
    for (const MenuRow& row : rows)
        if (row.type == MenuRow::Button) {
            EXPECT_EQ(row.action.kind, K::OpenURL);
            // The host is checked here and the path collected below, so the final comparison can
            // do without full addresses.
            EXPECT_TRUE(Service::isPortalUrl(row.action.url)) << row.action.url.toString().toStdString();
            paths << row.action.url.path();
        }
    EXPECT_EQ(paths, (QStringList{u"/privacy"_s, u"/soglasie"_s, u"/offer"_s, u"/refund"_s, u"/account"_s}));
}

TEST(LegalDocs, OnlyAnAddressIsOpened) {
    FakeUrlOpener urls;
    // An address held as a string is turned down like the empty value and the number. Only a
    // QVariant that holds a QUrl gets opened, as the second half shows.
    LegalDocs::open(QVariant(u"https://velmoravpn.ru/privacy"_s), urls);
    LegalDocs::open(QVariant(), urls);
    LegalDocs::open(QVariant(42), urls);
    EXPECT_TRUE(urls.opened.isEmpty());
    const QUrl privacy = LegalDocs::items().first().url;
    LegalDocs::open(QVariant(privacy), urls);
    EXPECT_EQ(urls.opened, QList<QUrl>{privacy});
}

TEST(LegalDocs, TheHelpMenuOpensEachPage) {
    FakeUrlOpener urls;
    QMenu help;
    LegalDocs::fill(help, urls);
    const QList<QAction*> all = help.actions();
    // Five documents and one separator. Fatal on a mismatch, because the fixed indexes 4 and 5 are
    // used next.
    ASSERT_EQ(all.size(), 6);
    EXPECT_TRUE(all[4]->isSeparator());
    all[5]->trigger();
    EXPECT_EQ(urls.opened, QList<QUrl>{LegalDocs::items().last().url});
}

TEST(TrayMenu, Pictures) {
    Look::apply(*qApp);
    QMenu tray;
    MenuBinder binder(tray);
    binder.apply(trayMenu(false, false, syncOn).rows);
    FakeUrlOpener urls;
    QMenu help;
    LegalDocs::fill(help, urls);
    // The first element names std::pair so that the type of the list can be deduced. The second is
    // then converted to it.
    for (const auto& [menu, name] : {std::pair{&tray, "tray-menu"}, {&help, "help-menu"}}) {
        SCOPED_TRACE(name);
        menu->popup(QPoint(0, 0));
        ASSERT_FALSE(ScreenshotCheck::save(*menu, QString::fromLatin1(name), menu->sizeHint()).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(*menu), QStringList());
        // Closed before the next round, so that only one popup is open at a time.
        menu->close();
    }
}

TEST(TrayItem, TheIconAndItsMenuFollowTheState) {
    QSystemTrayIcon icon;
    QList<ShellAction> performed;
    TrayItem item(icon);
    QObject::connect(&item, &TrayItem::chosen, &item,
                     [&](const QList<ShellAction>& actions) { performed << actions; });
    item.apply(trayMenu(false, false, syncOff));
    // QSystemTrayIcon does not take ownership of its context menu. The menu belongs to item, which
    // is declared after the icon and so is destroyed before it.
    EXPECT_EQ(icon.contextMenu(), &item.menu());
    ASSERT_FALSE(icon.icon().isNull());
    // A QIcon gets a different cache key when its content is replaced, so an equal key shows that
    // the icon was left alone. Only the change to the active VPN may alter it.
    const qint64 off = icon.icon().cacheKey();
    item.apply(trayMenu(false, false, syncOff));
    EXPECT_EQ(icon.icon().cacheKey(), off) << "an unchanged symbol is not drawn again";
    item.apply(trayMenu(true, false, syncOff));
    EXPECT_NE(icon.icon().cacheKey(), off);
    item.menu().findChild<QAction*>(u"showWindow"_s)->trigger();
    item.menu().findChild<QAction*>(u"toggleVPN"_s)->trigger();
    EXPECT_EQ(performed, (QList<ShellAction>{{K::ShowWindow, {}}, {K::ToggleVPN, {}}}));
}

namespace {

// The turn in which the model reports its change, and the one in which the item redraws.
void redrawn() {
    for (int turn = 0; turn < 2; ++turn)
        QCoreApplication::processEvents();
}

} // namespace

TEST(TrayItem, AnOpenMenuFollowsTheModel) {
    ModelHarness h;
    QTemporaryDir folder;
    // The folder is stored before CloudSync is built on these defaults, so the sync has it from
    // the start.
    h.defaults.setString(SyncKeys::folder, folder.path());
    CloudSync sync(
        CloudSyncServices{h.defaults, h.cookies, h.transport, h.clock, h.seams.scheduler, h.seams.urls});
    // The locals are destroyed in reverse order: the item goes first, then the icon, the sync and
    // the harness, so nothing outlives what it refers to.
    QSystemTrayIcon icon;
    TrayItem item(icon);
    item.follow(h.model, sync);
    // Found straight after follow(), with no events processed, so the menu must already be filled
    // by that call. The pointer is kept to show that later VPN changes update this same action.
    QAction* toggle = item.menu().findChild<QAction*>(u"toggleVPN"_s);
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), u"Включить VPN"_s);
    item.menu().popup(QPoint(0, 0));
    h.model.vpnActive.set(true);
    h.model.isBusy.set(true);
    // Model changes reach the menu through the event loop and not within set(), so the texts are
    // right only after these turns.
    redrawn();
    EXPECT_EQ(toggle->text(), u"Выключить VPN"_s);
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(item.menu().findChild<QAction*>(u"vpnState"_s)->text(), u"VPN включён"_s);
    sync.setEnabled(true);
    sync.markChanged();
    redrawn();
    // This row exists only while sync is on, so finding it shows that the menu gained its new
    // shape while open. The temporary folder's name differs on each run, hence the expected text
    // is built from its path.
    EXPECT_EQ(item.menu().findChild<QAction*>(u"openSyncFolder"_s)->text(),
              u"Открыть папку «"_s + QFileInfo(folder.path()).fileName() + u"»"_s);
    item.menu().close();
    h.model.isBusy.set(false);
}
