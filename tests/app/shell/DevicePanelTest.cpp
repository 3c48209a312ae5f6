// The device panel over the real model: what it shows in each state, the removal with its confirmation
// against the fake portal, the picker, and pictures.
#include "DevicePanel.h"

#include "DesktopDialogs.h"
#include "FakeDialogs.h"
#include "Look.h"
#include "ModelHarness.h"
#include "PlainTexts.h"
#include "ScreenshotCheck.h"
#include "Settle.h"
#include "ShellDispatcher.h"
#include "VPNSamples.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Body = DeviceRoutes::Panel::Body;

namespace {

// The defaults give a subscription the panel offers; passing active as false or router as true
// gives one it leaves out.
VPNSubscription subscription(qint64 id, const QString& email, bool active = true, bool router = false) {
    VPNSubscription s = VPNSamples::subscription(id, email);
    s.active = active;
    s.isRouter = router;
    return s;
}

// All but the id, model and fingerprint is fixed, so two calls with the same arguments compare
// equal. The removal test relies on that to recognise the pending device.
VPNDevice device(qint64 id, const QString& model, const QString& fingerprint) {
    return VPNDevice{id, model, u"macOS"_s, u"14.5"_s, 1700000000, 1690000000, fingerprint};
}

// A snapshot worked out from the model without any widget, so it has to be taken again after each
// change to the model.
DeviceRoutes::Panel devicePanel(const VelmoraModel& model) {
    return DeviceRoutes::panel(DeviceRoutes::inputOf(model));
}

// Performs what the panel hands on, as the window's dispatcher does with the model's actions.
void performOnModel(DevicePanel& panel, VelmoraModel& model) {
    // The panel is also the connection's context, so the connection ends with it. The model is
    // captured by reference and must outlive the panel, which holds here because it belongs to the
    // fixture and the panels are locals of the tests.
    QObject::connect(&panel, &DevicePanel::chosen, &panel, [&model](const QList<ShellAction>& actions) {
        for (const ShellAction& action : actions)
            ShellDispatcher::performOnModel(model, action);
    });
}

class DevicePanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // Selects subscription 7 whatever list is passed, so a list without that id leaves the
    // selection pointing at none of its entries. Calling it again replaces the earlier list.
    void signIn(QList<VPNSubscription> subscriptions = {subscription(7, u"home@example.com"_s),
                                                        subscription(9, u"work@example.com"_s)}) {
        h.store(ModelHarness::sessionCookie());
        h.model.isAuthenticated.set(true);
        h.model.subscriptions.set(std::move(subscriptions));
        h.model.selectedSubscriptionID.set(7);
    }

    // Runs once the test's own panel and dialogs are gone but while the harness still lives, so
    // the model has to settle before its portal is destroyed.
    void TearDown() override { EXPECT_TRUE(settle(h.model)); }

    ModelHarness h;
};

} // namespace

TEST_F(DevicePanelTest, WhatEachStateShows) {
    DeviceRoutes::Panel state = devicePanel(h.model);
    EXPECT_EQ(state.body, Body::SignedOut);
    EXPECT_FALSE(state.refreshShown) << "no subscription is selected while signed out";

    // One is a router and the other inactive, so being signed in with a non-empty list still
    // counts as having no subscription.
    signIn(
        {subscription(1, u"router@example.com"_s, true, true), subscription(2, u"old@example.com"_s, false)});
    state = devicePanel(h.model);
    EXPECT_EQ(state.body, Body::NoSubscription);
    EXPECT_TRUE(state.rows.isEmpty());
    EXPECT_FALSE(state.activateShown);

    signIn();
    // In the first row the limit is 3, with 2 taken and 1 free. A limit of 0, or a false first
    // flag, drops the limit from the line and leaves the bare count of 2. Only a missing status
    // makes the line uncounted.
    const struct {
        std::optional<VPNDeviceStatus> status;
        QString line;
        bool counted;
    } lines[] = {
        {VPNDeviceStatus{true, 3, 2, 1}, u"Занято 2 из 3 · свободно 1"_s, true},
        {VPNDeviceStatus{true, 0, 2, 0}, u"Зарегистрировано устройств: 2"_s, true},
        {VPNDeviceStatus{false, 3, 2, 1}, u"Зарегистрировано устройств: 2"_s, true},
        {std::nullopt, u"Данные о лимите загружаются из 3x-ui."_s, false},
    };
    for (const auto& c : lines) {
        h.model.deviceStatus.set(c.status);
        state = devicePanel(h.model);
        EXPECT_EQ(state.body, Body::Devices);
        EXPECT_EQ(state.slotLine, c.line);
        EXPECT_EQ(state.slotCounted, c.counted);
    }
    EXPECT_EQ(
        state.subscriptions,
        (QList<DeviceRoutes::Option>{{7, u"home@example.com"_s, {ShellAction::ChooseSubscription, {}, 7}},
                                     {9, u"work@example.com"_s, {ShellAction::ChooseSubscription, {}, 9}}}));
    EXPECT_TRUE(state.emptyNote);

    // The second device has no fingerprint, which its row shows as a dash rather than an empty end
    // of line.
    h.model.devices.set({device(1, u"MacBook Air"_s, u"ab12"_s), device(2, u"iPhone"_s, QString())});
    state = devicePanel(h.model);
    ASSERT_EQ(state.rows.size(), 2);
    EXPECT_EQ(state.rows[0].idLine, u"ID устройства: ab12"_s);
    EXPECT_EQ(state.rows[1].idLine, u"ID устройства: —"_s);
    // The action carries the row's index, 1, and not the device's id, 2, so it is valid only for
    // the list this panel was worked out from.
    EXPECT_EQ(state.rows[1].remove, (ShellAction{ShellAction::AskDeviceRemoval, {}, 1})) << "by its place";
    EXPECT_FALSE(state.emptyNote);
    EXPECT_TRUE(state.refreshEnabled && state.removeEnabled && state.activateEnabled);

    // Either flag locks refreshing and removing, but only loading shows progress and hides the
    // empty note. The list is emptied first so that the note would otherwise be due.
    for (Published<bool>* busy : {&h.model.isLoadingDevices, &h.model.isDeletingDevice}) {
        h.model.devices.set({});
        busy->set(true);
        state = devicePanel(h.model);
        EXPECT_FALSE(state.refreshEnabled);
        EXPECT_FALSE(state.removeEnabled);
        EXPECT_EQ(state.progress, busy == &h.model.isLoadingDevices);
        EXPECT_EQ(state.emptyNote, busy != &h.model.isLoadingDevices) << "hidden while loading";
        busy->set(false);
    }
    // Each flag is raised alone and lowered again, which shows that any one of the three is enough
    // to block activation.
    for (Published<bool>* blocks : {&h.model.vpnActive, &h.model.isBusy, &h.model.isLoadingServers}) {
        blocks->set(true);
        EXPECT_FALSE(devicePanel(h.model).activateEnabled);
        blocks->set(false);
    }
}

TEST_F(DevicePanelTest, RemovalAsksFirstAndSendsOneDelete) {
    signIn();
    // Ends in the device's id, 2, although the iPhone stands at index 1: a delete built from the
    // row's place would miss this route.
    const QString path = FakePortal::devicesPath(7) + u"/2"_s;
    h.portal.server.route(path, FakeResponse::json({{"ok", true}}));
    h.portal.server.route(FakePortal::devicesPath(7),
                          FakeResponse::json({{"ok", true}, {"devices", QJsonArray()}}));
    h.model.devices.set({device(1, u"MacBook Air"_s, u"ab12"_s), device(2, u"iPhone"_s, u"cd34"_s)});
    FakeDialogs dialogs;
    DevicePanel panel(h.model, dialogs);
    performOnModel(panel, h.model);
    // Looked up once and clicked across several redraws, which works because the panel keeps a
    // row's widgets while its device stays listed.
    const QList<QPushButton*> removes = panel.findChildren<QPushButton*>(u"removeDevice"_s);
    ASSERT_EQ(removes.size(), 2);

    // Closing without a button, then "Отмена": each clears the pending device and removes nothing.
    for (const DialogAnswer& answer : {DialogAnswer{}, DialogAnswer{0, {}, {}}}) {
        // The answer has to be in place before the question is asked, which happens only after
        // present() below.
        dialogs.answers = {answer};
        removes[1]->click();
        EXPECT_EQ(h.model.pendingDeviceRemoval(), device(2, u"iPhone"_s, u"cd34"_s));
        EXPECT_EQ(h.model.devices().size(), 2) << "the click alone changes nothing else";
        EXPECT_TRUE(dialogs.requests.isEmpty() || dialogs.requests.size() < 3);
        // The click only marks the device as pending; it is the redraw that notices the mark and
        // queues the question. The wait below then lets the event loop deliver the answer, which
        // clears the mark.
        panel.present();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.model.pendingDeviceRemoval(); }, 2000));
    }
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].message, u"Удалить регистрацию устройства из 3x-ui?"_s);
    // The first field of a DialogAnswer is an index into this list: the 0 given above is "Отмена",
    // the 1 given below is "Удалить устройство".
    EXPECT_EQ(dialogs.requests[0].buttons, (QStringList{u"Отмена"_s, u"Удалить устройство"_s}));
    EXPECT_EQ(dialogs.requests[0].roles,
              (QList<DialogRequest::Role>{DialogRequest::Role::Cancel, DialogRequest::Role::Destructive}));

    dialogs.answers = {DialogAnswer{1, {}, {}}};
    removes[1]->click();
    panel.present();
    panel.present(); // a second redraw while the question is queued asks nothing more
    // The deleting flag is also false before the delete begins, so waiting for it alone could end
    // at once; the third question must have been asked too.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !h.model.isDeletingDevice() && dialogs.requests.size() == 3; }, 5000));
    EXPECT_TRUE(settle(h.model));
    // Leaves time for a surplus question or delete to arrive before they are counted.
    QTest::qWait(50);
    EXPECT_EQ(dialogs.requests.size(), 3);
    const QList<FakeRequest> deletes = h.portal.server.requests(path);
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].method, "DELETE");
}

TEST_F(DevicePanelTest, PickerChoosesLoadsAndSnapsBackWhenRefused) {
    signIn();
    // Both subscriptions need a route: the refused choice loads the devices of 7, the accepted one
    // those of 9.
    h.portal.server.route(FakePortal::devicesPath(7),
                          FakeResponse::json({{"ok", true}, {"devices", QJsonArray()}}));
    h.portal.server.route(FakePortal::devicesPath(9),
                          FakeResponse::json({{"ok", true}, {"devices", QJsonArray()}}));
    FakeDialogs dialogs;
    DevicePanel panel(h.model, dialogs);
    performOnModel(panel, h.model);
    auto* picker = panel.findChild<QComboBox*>(u"subscriptionPicker"_s);
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentIndex(), 0);

    h.model.vpnActive.set(true); // the model refuses a change now
    picker->setCurrentIndex(1);
    // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex, so the
    // test sends it by hand.
    emit picker->activated(1);
    EXPECT_EQ(h.model.selectedSubscriptionID(), 7);
    // Neither present() nor the event loop has run since the signal, so the picker must be put
    // back while the choice is being handled.
    EXPECT_EQ(picker->currentIndex(), 0) << "back on the model's selection";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return h.portal.server.requests(FakePortal::devicesPath(7)).size() == 1; }, 5000))
        << "the old subscription's devices load all the same";
    // Lets the load for 7 finish before the next choice starts another.
    EXPECT_TRUE(settle(h.model));

    h.model.vpnActive.set(false);
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    EXPECT_EQ(h.model.selectedSubscriptionID(), 9);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return h.portal.server.requests(FakePortal::devicesPath(9)).size() == 1; }, 5000));
}

TEST_F(DevicePanelTest, PicturesAndPlainText) {
    FakeDialogs dialogs;
    QList<ShellAction> performed;
    DevicePanel panel(h.model, dialogs);
    // Actions are only recorded, so clicks in this test leave the model as the test set it.
    QObject::connect(&panel, &DevicePanel::chosen, &panel,
                     [&](const QList<ShellAction>& actions) { performed << actions; });
    panel.resize(670, 700);
    panel.present();
    ASSERT_FALSE(ScreenshotCheck::save(panel, u"devices-signed-out"_s).isEmpty());
    // The panel is never shown by this test, so isVisible() would not do; isVisibleTo() tells
    // whether the button would appear along with the panel.
    EXPECT_FALSE(panel.findChild<QPushButton*>(u"refreshDevices"_s)->isVisibleTo(&panel));

    signIn();
    h.model.deviceStatus.set(VPNDeviceStatus{true, 3, 3, 0});
    // One name holds markup, which a label that interprets rich text would swallow;
    // labelsNotPlain() below looks for such labels.
    h.model.devices.set({device(1, u"MacBook Air"_s, u"ab12cd34ef56"_s),
                         device(2, u"<b>iPhone</b>"_s, u"cd34"_s), device(3, u"Pixel 8"_s, QString())});
    h.model.deviceError.set(u"Сервер отклонил запрос. Проверьте права доступа."_s);
    h.model.deviceNotice.set(u"Устройство удалено."_s);
    panel.present();
    ASSERT_FALSE(ScreenshotCheck::save(panel, u"devices-three-and-error"_s).isEmpty());
    auto* slotSymbol = panel.findChild<QLabel*>(u"slotSymbol"_s);
    EXPECT_TRUE(slotSymbol->isVisibleTo(&panel)) << "beside the counted slots";
    EXPECT_EQ(ScreenshotCheck::unnamedControls(panel), QStringList());
    EXPECT_EQ(ScreenshotCheck::tightTexts(panel), QStringList());
    auto* error = panel.findChild<QLabel*>(u"deviceError"_s);
    EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(labelsNotPlain(panel), QStringList());

    h.model.deviceStatus.set(std::nullopt);
    panel.present();
    EXPECT_FALSE(slotSymbol->isVisibleTo(&panel)) << "not beside the note that the counts are loading";

    panel.findChild<QPushButton*>(u"refreshDevices"_s)->click();
    panel.findChild<QPushButton*>(u"activateThisMac"_s)->click();
    EXPECT_EQ(performed, (QList<ShellAction>{ShellAction{ShellAction::LoadDevices},
                                             ShellAction{ShellAction::ActivateCurrentMac}}));

    // The question before a removal, closed without an answer.
    dialogs.answers = {DialogAnswer{}};
    // Set straight on the model without a click: the panel asks because a removal is pending,
    // however it came to be so.
    h.model.pendingDeviceRemoval.set(device(2, u"<b>iPhone</b>"_s, u"cd34"_s));
    panel.present();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.requests.size() == 1; }, 2000));
    // Built from the recorded request, so the picture shows the very wording and buttons the panel
    // asked for.
    DesktopDialog shown(dialogs.requests[0]);
    ASSERT_FALSE(ScreenshotCheck::save(shown, u"devices-confirm-removal"_s).isEmpty());
    EXPECT_EQ(ScreenshotCheck::tightTexts(shown), QStringList());
    // Cleared by hand, since the actions recorded here never reach the model.
    h.model.pendingDeviceRemoval.set(std::nullopt);
}

TEST_F(DevicePanelTest, RefreshKeepsTheFocusedRowWhereverItMoves) {
    signIn();
    h.model.devices.set({device(1, u"MacBook Air"_s, u"ab12"_s), device(2, u"iPhone"_s, u"cd34"_s)});
    FakeDialogs dialogs;
    QList<ShellAction> performed;
    DevicePanel panel(h.model, dialogs);
    QObject::connect(&panel, &DevicePanel::chosen, &panel,
                     [&](const QList<ShellAction>& actions) { performed << actions; });
    panel.show();
    // A widget has keyboard focus only inside the active window, so without this the hasFocus()
    // checks could fail.
    QApplication::setActiveWindow(&panel);
    auto* row = panel.findChild<QWidget*>(u"deviceRow1"_s);
    ASSERT_TRUE(row);
    // A QPointer turns null when its button is deleted, which lets the test tell a row that was
    // kept from one that was rebuilt.
    const QPointer<QPushButton> remove = row->findChild<QPushButton*>(u"removeDevice"_s);
    remove->setFocus();
    ASSERT_TRUE(remove->hasFocus());

    // A new device comes first and the first one changes its name: the iPhone's row moves down.
    h.model.devices.set({device(3, u"Pixel 8"_s, QString()), device(1, u"MacBook Pro"_s, u"ab12"_s),
                         device(2, u"iPhone"_s, u"cd34"_s)});
    // The iPhone goes from place 1 to place 2 with its id and fingerprint unchanged, while the
    // MacBook keeps its id under a new name.
    panel.present();
    ASSERT_TRUE(remove) << "the row kept its widget";
    EXPECT_TRUE(remove->hasFocus());
    EXPECT_EQ(row->objectName(), u"deviceRow2"_s) << "the name follows the place";
    EXPECT_EQ(panel.findChild<QWidget*>(u"deviceRow1"_s)->findChild<QLabel*>(u"deviceName"_s)->text(),
              u"MacBook Pro"_s);
    remove->click();
    // The kept button must send its new place, 2; a place remembered from when the row was made
    // would still be 1 and would point at the MacBook.
    EXPECT_EQ(performed, (QList<ShellAction>{{ShellAction::AskDeviceRemoval, {}, 2}}));

    h.model.devices.set({device(2, u"iPhone"_s, u"cd34"_s)});
    panel.present();
    // findChildren() also returns hidden children and those waiting for deleteLater(), so a
    // removed row must have left the panel by the time present() returns.
    EXPECT_EQ(panel.findChildren<QPushButton*>(u"removeDevice"_s).size(), 1) << "gone rows leave at once";
    EXPECT_TRUE(remove && remove->hasFocus());
}
