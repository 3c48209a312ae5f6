// The sidebar and the home page's panels in the main window over the real model: keys, the devices and
// home rows, the footer, the service cards and the update row, and their pictures.
#include "CloudCardView.h"
#include "FrameWindowFixture.h"
#include "NamedChild.h"
#include "ServiceCardsView.h"
#include "SidebarView.h"

#include <QAbstractButton>
#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>

namespace {

// The helpers find widgets by object name under `content` and drive them with clicks and keys.
// Those that act on the window end in redraw(), so the widgets can be read right after them. A
// test that sets a model value itself must call redraw() before it looks at a widget.
class Panels : public FrameWindow {
protected:
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return namedChild<T>(*content, name);
    }
    // QAbstractButton::click() does nothing on a disabled button, so a click that had no effect
    // shows up in the expectations after it and not here.
    void click(const QString& name) {
        find<QAbstractButton>(name)->click();
        redraw();
    }
    // Key tests need the active window, because Qt matches shortcuts against it. The helper has to
    // return void, as ASSERT_TRUE leaves it with a plain return.
    void showActive() {
        window.resize(1080, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        redraw();
    }
    // Ctrl is the default modifier: press(field, Qt::Key_3) sends Ctrl+3.
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(target, key, modifiers);
        redraw();
    }
    // Sets the model's list and gives each id a route that answers with no devices. The route must
    // stand before a row is clicked, since the click may send the request. An empty list clears
    // the subscriptions and leaves earlier routes as they are.
    void subscriptions(const QList<qint64>& ids) {
        QList<VPNSubscription> list;
        for (const qint64 id : ids)
            list << *VPNSubscription::fromJson(FakePortal::subscription(id, u"a@example.com"_s));
        h.model.subscriptions.set(list);
        for (const qint64 id : ids)
            h.portal.server.route(FakePortal::devicesPath(id),
                                  FakeResponse::json({{"ok", true}, {"devices", QJsonArray()}}));
    }
    // The count runs from the start of the server's log, so an unchanged number after another
    // click means that no new request was sent.
    qsizetype deviceLoads(qint64 id) const {
        return h.portal.server.requests(FakePortal::devicesPath(id)).size();
    }
    // Returns at once when nothing is loading, so it also fits after a click that is expected to
    // load nothing.
    void waitForDevices() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !h.model.isLoadingDevices(); }, 5000));
        redraw();
    }
};

} // namespace

TEST_F(Panels, KeysFollowTheRowsAndWorkFromATextField) {
    DesktopSettings settings;
    settings.showAi = false;
    h.model.remoteSettings.set(settings);
    signIn();
    ASSERT_TRUE(settle(h.model));
    showActive();
    // The field is a child of the window and takes the focus, so each key below first arrives at a
    // text editor.
    auto* field = new QLineEdit(&window);
    field->setObjectName(u"field"_s);
    field->show();
    field->setFocus();

    press(field, Qt::Key_3);
    EXPECT_EQ(h.model.selectedTab(), FrameRoutes::chatTab) << "from a text field";
    press(field, Qt::Key_4);
    EXPECT_EQ(h.model.selectedTab(), FrameRoutes::chatTab) << "the hidden AI row took its key with it";
    // Ctrl+5 still opens the films with the AI row hidden: the remaining rows keep their numbers
    // and do not move up by one.
    press(field, Qt::Key_5);
    EXPECT_EQ(h.model.selectedTab(), FrameRoutes::filmsTab);
    press(field, Qt::Key_8);
    EXPECT_EQ(h.model.selectedTab(), FrameRoutes::accountTab);

    // Busy: the VPN block and its key do nothing.
    h.model.isBusy.set(true);
    // Emptied first, so a message written by the key while the model is busy would be seen.
    h.model.vpnMessage.set(QString());
    redraw();
    EXPECT_FALSE(find<QWidget>(u"vpnBlock"_s)->isEnabled());
    press(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.model.vpnMessage(), QString());
    h.model.isBusy.set(false);
    redraw();
    // The same keys now bring a message, which shows that it was the busy state that held them
    // back above.
    press(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.model.vpnMessage(), u"Сначала загрузите серверы и выберите страну."_s) << "no server loaded";
    EXPECT_EQ(find<QWidget>(u"vpnBlock"_s)->toolTip(), u"Включить или выключить VPN (Ctrl+Shift+K)"_s);
    delete field;
}

TEST_F(Panels, TheDevicesRowLoadsOncePerSubscription) {
    signIn();
    ASSERT_TRUE(settle(h.model));
    redraw();
    // Set once the sign-in has settled, so that its own loading does not mix with the requests
    // counted below.
    subscriptions({7, 9});
    h.model.selectedSubscriptionID.set(7);
    click(u"sideTab6"_s);
    waitForDevices();
    EXPECT_EQ(h.model.selectedTab(), FrameRoutes::devicesTab);
    EXPECT_EQ(deviceLoads(7), 1);
    // Leaving for home and coming back selects the devices tab a second time. The count for 7
    // stays at 1, so the load depends on the subscription and not on the tab change.
    click(u"sideTab1"_s);
    click(u"sideTab6"_s);
    waitForDevices();
    EXPECT_EQ(deviceLoads(7), 1) << "the same subscription again";
    // The service card does the same.
    click(u"serviceCard4"_s);
    waitForDevices();
    EXPECT_EQ(deviceLoads(7), 1);

    h.model.selectedSubscriptionID.set(9);
    click(u"serviceCard4"_s);
    waitForDevices();
    EXPECT_EQ(deviceLoads(9), 1) << "another subscription loads";

    subscriptions({});
    h.model.selectedSubscriptionID.set(0);
    // The tab is moved away and the log cleared, so the click alone accounts for the tab and for
    // any request found afterwards.
    h.model.selectedTab.set(0);
    h.portal.server.clearLog();
    click(u"sideTab6"_s);
    waitForDevices();
    EXPECT_EQ(h.model.selectedTab(), FrameRoutes::devicesTab);
    EXPECT_EQ(h.portal.server.requests().size(), 0) << "no subscription: only the tab";
}

// The home tab is selected already, so the clicks change no tab and the state can only follow from
// the click itself. The values alternate, so from the second step on an answer left from the step
// before would fail the wait.
TEST_F(Panels, TheHomeRowAsksForTheVPNStateEveryTime) {
    signIn();
    ASSERT_TRUE(settle(h.model));
    redraw();
    ASSERT_EQ(h.model.selectedTab(), FrameRoutes::homeTab);
    for (const bool running : {true, false, true}) {
        h.seams.vpn.setRunning(running);
        click(u"sideTab1"_s);
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.model.vpnActive() == running; }, 5000)) << running;
    }
    h.seams.vpn.setRunning(false);
    click(u"sideTab1"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.model.vpnActive(); }, 5000));
}

TEST_F(Panels, TheFooterSignedOutAndIn) {
    // MAX is on while signed out, so the badge is hidden because of the missing account and not
    // for want of MAX.
    h.model.isMax.set(true);
    redraw();
    EXPECT_EQ(find<QLabel>(u"accountName"_s)->text(), u"Гость"_s);
    EXPECT_TRUE(find<QWidget>(u"logout"_s)->isHidden());
    EXPECT_TRUE(find<QWidget>(u"vpnBlock"_s)->isHidden());
    EXPECT_TRUE(find<QWidget>(u"maxBadge"_s)->isHidden()) << "no MAX while signed out";

    signIn();
    ASSERT_TRUE(settle(h.model));
    // The account overview writes this value too, so it is set again after the sign-in has
    // settled.
    h.model.isMax.set(true);
    redraw();
    EXPECT_EQ(find<QLabel>(u"accountName"_s)->text(), h.model.accountName());
    EXPECT_FALSE(find<QWidget>(u"maxBadge"_s)->isHidden());
    // Either the VPN or a running task is enough to disable the logout; with both off it is
    // enabled.
    for (const auto& [vpn, busy, enabled] :
         {std::tuple{false, false, true}, {true, false, false}, {false, true, false}}) {
        h.model.vpnActive.set(vpn);
        h.model.isBusy.set(busy);
        redraw();
        EXPECT_EQ(find<QWidget>(u"logout"_s)->isEnabled(), enabled) << vpn << busy;
    }
    // Both go off again, as the logout click at the end would do nothing on a disabled button.
    h.model.vpnActive.set(false);
    h.model.isBusy.set(false);

    h.model.isLoading.set(true);
    redraw();
    EXPECT_FALSE(find<QWidget>(u"refresh"_s)->isEnabled());
    h.model.isLoading.set(false);
    redraw();
    // Held, so the overview cannot arrive while the click is drawn.
    h.portal.server.hold(FakePortal::overviewPath);
    click(u"refresh"_s);
    EXPECT_TRUE(h.model.isLoading()) << "the account refresh runs";
    // Released before settle(), since the refresh cannot finish while its answer is held.
    h.portal.server.release(FakePortal::overviewPath);
    ASSERT_TRUE(settle(h.model));

    click(u"logout"_s);
    ASSERT_TRUE(settle(h.model));
    EXPECT_FALSE(h.model.isAuthenticated()) << "no confirmation";
}

TEST_F(Panels, CloudRowsServiceCardsAndTheUpdateRow) {
    h.model.selectedTab.set(9);
    redraw();
    click(u"cloudSection.albums"_s);
    EXPECT_EQ(cloud.section(), u"albums"_s);
    EXPECT_EQ(h.model.selectedTab(), 9);

    // The documents' card shows its menu and leaves the tab alone.
    h.model.selectedTab.set(0);
    redraw();
    auto* documents = find<QAbstractButton>(u"serviceCard10"_s);
    documents->click();
    redraw();
    // click() has returned and the menu is still open, so it must be opened without waiting for
    // the user's choice. A menu run with exec() would block the test inside click().
    QMenu* menu = documents->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    EXPECT_EQ(h.model.selectedTab(), 0);
    click(u"serviceCard5"_s);
    EXPECT_EQ(h.model.nativeAccountSection(), u"support"_s);
    EXPECT_EQ(h.model.selectedTab(), 1);

    // The update row: the version as it is, the report only while signed in.
    h.model.selectedTab.set(0);
    redraw();
    EXPECT_EQ(find<QLabel>(u"version"_s)->text(), u"Версия "_s + VelmoraModel::installedVersion());
    EXPECT_TRUE(find<QWidget>(u"reportProblem"_s)->isHidden());
    click(u"checkUpdates"_s);
    EXPECT_EQ(updater.checks, 1);
    signIn();
    ASSERT_TRUE(settle(h.model));
    // Visibility and the enabled state are separate here: being signed in shows the report button,
    // while a running check disables it and changes its text.
    h.model.problemChecking.set(true);
    redraw();
    auto* report = find<QAbstractButton>(u"reportProblem"_s);
    EXPECT_FALSE(report->isHidden());
    EXPECT_FALSE(report->isEnabled());
    EXPECT_EQ(report->text(), u"Проверяем…"_s);
    h.model.problemChecking.set(false);

    // No link under way: the cancel button changes nothing.
    const QString info = h.model.accountInfo();
    h.model.cancelAccountLink();
    find<QAbstractButton>(u"cancelAccountLink"_s)->click();
    redraw();
    EXPECT_EQ(h.model.accountInfo(), info);
    EXPECT_FALSE(h.model.accountBusy());
}

TEST_F(Panels, TheGridAtSeveralWidths) {
    ServiceCardsView grid;
    grid.present(ServiceCards::cards(std::nullopt, true));
    grid.show();
    // The column count is (width + 10) / (150 + 10), rounded down: 470 gives 480 / 160 = 3 and 852
    // gives 862 / 160 = 5.
    for (const auto& [width, columns] : {std::pair{470, 3}, {852, 5}, {320, 2}, {150, 1}}) {
        SCOPED_TRACE(width);
        // The grid gets the height it asks for at this width, so the tiles have neither too little
        // room nor spare room to spread into.
        grid.resize(width, grid.heightForWidth(width));
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.columnCount(), columns);
        const QList<ServiceTile*> tiles = grid.tiles();
        int shown = 0;
        for (const ServiceTile* tile : tiles) {
            if (tile->isHidden())
                continue;
            EXPECT_EQ(tile->height(), 104);
            EXPECT_EQ(tile->y(), (shown / columns) * 114) << "top-aligned rows 10 apart, no gaps";
            ++shown;
        }
        EXPECT_EQ(shown, 10);
    }
    DesktopSettings hidden;
    hidden.showAi = false;
    hidden.showKino = false;
    // The two switches and the `false` argument together take three of the ten cards away, and the
    // first one left moves to the corner.
    grid.present(ServiceCards::cards(hidden, false));
    EXPECT_EQ(grid.tiles().first()->objectName(), u"serviceCard4"_s) << "hidden cards close up";
    EXPECT_EQ(grid.tiles().first()->pos(), QPoint(0, 0));
    EXPECT_EQ(grid.heightForWidth(470), 3 * 104 + 2 * 10) << "seven cards in three columns";
}

TEST_F(Panels, Pictures) {
    // Answered before signIn(), because the name and MAX in the pictures come from this overview.
    h.portal.answerOverview(
        {{"ok", true}, {"user", QJsonObject{{"name", "Анна"}}}, {"max", QJsonObject{{"active", true}}}});
    signIn();
    ASSERT_TRUE(settle(h.model));
    cloud.loaded.set(true);
    cloud.used.set(3'200'000'000);
    cloud.quota.set(10'000'000'000);
    cloud.files.set(1284);
    // The VPN behind the model and the model's own value agree, so asking for the state again
    // would not turn the picture's VPN off.
    h.seams.vpn.setRunning(true);
    h.model.vpnActive.set(true);
    h.model.hasRouter.set(true);
    for (const auto& [name, width] : {std::pair{"home-signed-in-1080", 1080}, {"home-signed-in-900", 900}}) {
        redraw();
        // Makes the content 700 high, not the window: what the window has beyond its content is
        // added. With 30 pixels of difference the window becomes 730 high.
        window.resize(QSize(width, 700) + QSize(0, window.height() - content->height()));
        EXPECT_FALSE(ScreenshotCheck::save(window, QString::fromLatin1(name)).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
    }
    ASSERT_TRUE(settle(h.model));
    EXPECT_TRUE(h.model.isMax());
    EXPECT_TRUE(find<QProgressBar>(u"cloudBar"_s)->isVisibleTo(content));
    content->home().ensureWidgetVisible(find<QWidget>(u"updateRow"_s));
    EXPECT_FALSE(ScreenshotCheck::save(window, u"home-service-cards"_s).isEmpty());
    h.model.selectedTab.set(9);
    redraw();
    EXPECT_FALSE(ScreenshotCheck::save(window, u"sidebar-cloud-max-vpn"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::unnamedControls(window), QStringList());
    EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
    h.model.selectedTab.set(0);
    redraw();
    EXPECT_FALSE(ScreenshotCheck::save(window, u"home-900x600"_s, QSize(900, 600)).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
    EXPECT_EQ(ScreenshotCheck::tightAtMinimumSize(window), QStringList());
    h.seams.vpn.setRunning(false);
}
