// The actions of the window's and the tray's controls, performed on the model and the cloud objects.
#include "ShellDispatcher.h"

#include "CloudSummary.h"
#include "CloudSync.h"
#include "CloudWeb.h"
#include "CloudWebScripts.h"
#include "CloudWebSync.h"
#include "DesktopSharePicker.h"
#include "FakeFileChooser.h"
#include "ModelHarness.h"
#include "ModelKeys.h"
#include "SidebarRoutes.h"
#include "SoftwareUpdater.h"
#include "SyncKeys.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Performs shell actions and checks what they leave behind in the model, the sync and cloud
// objects, and the fakes and counters that record calls. There are two ways in: a full dispatcher
// that the fixture builds over its targets, and the static performOnModel, which needs a model
// alone and serves the panel and card tests. An action carries its kind and, where needed, an
// address, a number or a text. Several actions can be given in one call, as the sidebar rows do.
class CountingUpdater final : public SoftwareUpdater {
public:
    void start() override {}
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

// The dispatcher over a harnessed model, with a sync folder of its own.
struct Dispatching : ::testing::Test {
    // Runs once the members are built, so the temporary folder is in place before a test body
    // starts, but not yet while sync is being constructed.
    Dispatching() { h.defaults.setString(SyncKeys::folder, folder.path()); }

    // Declared first because later members are built from its parts. The dispatcher, which refers
    // to nearly all of them, comes last and is destroyed first.
    ModelHarness h;
    QTemporaryDir folder;
    CloudSync sync{
        CloudSyncServices{h.defaults, h.cookies, h.transport, h.clock, h.seams.scheduler, h.seams.urls}};
    CloudSummary cloud{CloudSummaryServices{h.cookies, h.transport, h.clock}};
    CountingUpdater updater;
    FakeFileChooser files;
    CloudSyncOfWeb webSync{sync, cloud};
    DesktopSharePicker share{h.seams.urls};
    CloudWeb web{
        {webSync, h.seams.pasteboard, share, h.seams.urls, h.seams.scheduler, h.seams.dialogs, files}};
    // Counters for the show and quit callbacks, declared before the dispatcher whose lambdas
    // increase them.
    int shown = 0, quits = 0;
    // The last callback connects the dispatcher to the cloud web app. The sidebar test depends on
    // it to see a script reach the open page.
    ShellDispatcher dispatcher{
        ShellDispatcher::Targets{h.model, sync, cloud, updater, h.seams.urls, files, [this] { ++shown; },
                                 [this] { ++quits; }, [this](const QString& section) { web.open(section); }}};
};

} // namespace

TEST_F(Dispatching, EachActionReachesItsTarget) {
    using K = ShellAction::Kind;
    const auto perform = [&](K kind, QUrl url = {}) { dispatcher.perform(ShellAction{kind, url}); };

    // None comes first, so the exact counts below also show that it runs neither callback.
    perform(K::None);
    perform(K::ShowWindow);
    perform(K::Quit);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(quits, 1);

    const QUrl page(u"https://velmoravpn.ru/offer"_s);
    perform(K::OpenURL, page);
    EXPECT_EQ(h.seams.urls.opened, QList<QUrl>{page});

    // With no server to connect to, the refusal text is the visible sign that the action reached
    // the model.
    perform(K::ToggleVPN);
    EXPECT_EQ(h.model.vpnMessage(), u"Сначала загрузите серверы и выберите страну."_s) << "no server loaded";

    perform(K::CheckForUpdates);
    EXPECT_EQ(updater.checks, 1);

    // Filled by hand, so that clearing has something to remove and the empty text afterwards means
    // something.
    cloud.uploading.set(u"Загружено 1 из 2"_s);
    perform(K::ClearUploading);
    EXPECT_EQ(cloud.uploading(), QString());

    QSignalSpy redraws(&sync, &ObservableModel::changed);
    perform(K::ToggleSyncPause);
    EXPECT_TRUE(sync.paused());
    // Lets the event loop deliver a queued notice before the spy is read. The check asks for at
    // least one, since the number of notices is not what matters.
    QCoreApplication::processEvents();
    EXPECT_GE(redraws.size(), 1) << "the menu learns of the new setting";
    perform(K::ToggleSyncPause);
    EXPECT_FALSE(sync.paused());
}

TEST(ShellDispatcher, PanelActionsChangeOnlyWhatTheyName) {
    ModelHarness h;
    const auto perform = [&](ShellAction action) { ShellDispatcher::performOnModel(h.model, action); };
    perform({ShellAction::SelectTab, {}, 5});
    EXPECT_EQ(h.model.selectedTab(), 5);

    const VPNDevice phone{2, u"iPhone"_s, u"iOS"_s, u"17"_s, 0, 0, u"cd34"_s};
    h.model.devices.set({VPNDevice{1, u"Mac"_s, u"macOS"_s, u"14"_s, 0, 0, {}}, phone});
    // Two devices have the indexes 0 and 1, so -1 and 2 are the nearest ones outside. The 2 is
    // also the phone's id, so an id mistaken for an index would be caught here.
    for (qint64 outside : {-1, 2})
        perform({ShellAction::AskDeviceRemoval, {}, outside});
    EXPECT_FALSE(h.model.pendingDeviceRemoval()) << "an index outside the list asks nothing";
    perform({ShellAction::AskDeviceRemoval, {}, 1});
    EXPECT_EQ(h.model.pendingDeviceRemoval(), phone);
    // Asking only remembers the device as pending; the list stays whole until the removal is
    // confirmed.
    EXPECT_EQ(h.model.devices().size(), 2);
    perform({ShellAction::CancelDeviceRemoval, {}});
    EXPECT_FALSE(h.model.pendingDeviceRemoval());
}

TEST_F(Dispatching, UploadAsksForFilesAndFoldersAndPassesTheChoiceOn) {

    // Cancelled: nothing queued.
    dispatcher.perform(ShellAction(ShellAction::UploadToCloud));
    // The dialog must have been opened even though nothing was chosen, so an upload that silently
    // did nothing would fail here.
    EXPECT_EQ(files.confirmTexts, QStringList{u"Загрузить в облако"_s});
    EXPECT_FALSE(cloud.busy());

    QTemporaryDir chosen;
    // One prepared answer with one path in it. The path is a folder, so the choice passed on is
    // not limited to files.
    files.fileAnswers = {QStringList{chosen.path()}};
    dispatcher.perform(ShellAction(ShellAction::UploadToCloud));
    EXPECT_TRUE(cloud.busy()) << "the chosen folder is queued";
    // The upload has to end before the temporary folder and the fixture's objects go away, or it
    // would run on without them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cloud.busy(); }, 5000));
}

TEST_F(Dispatching, TabsSectionsAndTheCabinetSectionFirst) {

    dispatcher.perform(
        {ShellAction::withText(ShellAction::AccountSection, u"support"_s), ShellAction::selectTab(1)});
    EXPECT_EQ(h.model.nativeAccountSection(), u"support"_s);
    EXPECT_EQ(h.model.selectedTab(), 1);

    // Here the tab comes before the section, the reverse of the call above, and both actions still
    // take effect.
    dispatcher.perform(
        {ShellAction::selectTab(9), ShellAction::withText(ShellAction::CloudSection, u"albums"_s)});
    EXPECT_EQ(h.model.selectedTab(), 9);
    EXPECT_EQ(cloud.section(), u"albums"_s);

    // Without a control to stand at, the documents' menu is not shown.
    dispatcher.perform(ShellAction(ShellAction::LegalDocuments));
    EXPECT_EQ(h.model.selectedTab(), 9);
}

// A cloud row of the sidebar switches the cloud web app's open page as well as the cloud browser; the
// browser's own choice of a section stays in the browser.
TEST_F(Dispatching, SidebarCloudRowsSwitchTheOpenCloudWebApp) {
    QWidget page;
    QStringList scripts;
    // A plain widget plays the page, and its callback records the scripts instead of running them.
    web.attachPage(&page, [&scripts](const QString& script) { scripts << script; });
    SidebarRoutes::State state;
    state.tab = 9;
    state.cloudSection = u"albums"_s;
    // The rows come from the sidebar's own builder, so the test performs the actions a click
    // would, not a copy of them.
    const SidebarRoutes::Sidebar bar = SidebarRoutes::sidebar(state);
    const std::pair<QString, QString> rows[] = {{u"Файлы"_s, u"files"_s},
                                                {u"Фото"_s, u"photos"_s},
                                                {u"Хранилище и ссылки"_s, u"storage"_s},
                                                {u"Альбомы"_s, u"albums"_s}};
    for (const auto& [title, section] : rows) {
        SCOPED_TRACE(title.toStdString());
        const auto row = std::ranges::find(bar.rows, title, &SidebarRoutes::Row::title);
        ASSERT_NE(row, bar.rows.end());
        // Leaves tab 9 and empties the record, so each row must bring the tab back by itself and
        // send exactly one script for its own section.
        h.model.selectedTab.set(0);
        scripts.clear();
        dispatcher.perform(row->actions);
        EXPECT_EQ(h.model.selectedTab(), 9);
        EXPECT_EQ(cloud.section(), section);
        EXPECT_EQ(scripts, QStringList{CloudWebScripts::tab(section)});
    }

    scripts.clear();
    // The bare section action, without the rest of what a row carries: the browser moves to shares
    // and the attached page hears nothing.
    dispatcher.perform(ShellAction::withText(ShellAction::CloudSection, u"shares"_s));
    EXPECT_EQ(cloud.section(), u"shares"_s);
    EXPECT_EQ(scripts, QStringList());
}

TEST(ShellDispatcher, CardActionsWriteTheModel) {
    ModelHarness h;
    using K = ShellAction::Kind;
    const auto perform = [&](K kind) { ShellDispatcher::performOnModel(h.model, ShellAction{kind}); };

    // Reads the starting value instead of assuming it, so the test holds whichever order is the
    // default.
    const bool before = h.model.pickByPing();
    perform(K::FlipPickByPing);
    EXPECT_EQ(h.model.pickByPing(), !before);
    // The model's value and the stored one are checked apart, since a flip could change one and
    // leave the other behind.
    EXPECT_EQ(h.defaults.boolValue(ModelKeys::pickByPing), !before);
    perform(K::FlipPickByPing);
    EXPECT_EQ(h.defaults.boolValue(ModelKeys::pickByPing), before) << "the stored order follows every press";

    perform(K::AskRepair);
    EXPECT_TRUE(h.model.showingRepairConfirmation());
    perform(K::CancelRepair);
    EXPECT_FALSE(h.model.showingRepairConfirmation());
    // Asking and cancelling only raise and lower the confirmation; the repair itself must not have
    // begun.
    EXPECT_FALSE(h.model.isBusy()) << "no repair";
    perform(K::ShowAccountTab);
    EXPECT_EQ(h.model.selectedTab(), VelmoraModel::accountTab);
    // A subscription that is gone loads nothing.
    ShellDispatcher::performOnModel(h.model, ShellAction{K::ReloadServers, {}, 404});
    EXPECT_FALSE(h.model.isLoadingServers());
    // The choices that were written by the controls themselves: the routing mode, the services switch
    // and the promo code's use.
    for (VPNRoutingMode mode : VPNRoutingMode::allCases()) {
        ShellDispatcher::performOnModel(h.model,
                                        ShellAction::withText(K::ChooseRoutingMode, mode.rawValue()));
        // Each mode is sent as its raw text and must come back as the same mode. Running over
        // allCases includes modes added later.
        EXPECT_EQ(h.model.routingMode(), mode) << mode.rawValue().toStdString();
    }
    // The mode left by the loop's last turn. Unknown text must leave it in place.
    const VPNRoutingMode kept = h.model.routingMode();
    ShellDispatcher::performOnModel(h.model, ShellAction::withText(K::ChooseRoutingMode, u"bogus"_s));
    EXPECT_EQ(h.model.routingMode(), kept) << "an unknown mode changes nothing";
    for (const bool on : {true, false}) {
        // The switch travels in the number field, 1 for on and 0 for off. On comes first, so the
        // second turn proves that 0 really switches it off.
        ShellDispatcher::performOnModel(h.model, ShellAction{K::SetSelective, {}, on ? 1 : 0});
        EXPECT_EQ(h.model.selectiveOn(), on);
    }
    // The same number field carries the promo selection here, and the value 1 arrives unchanged.
    ShellDispatcher::performOnModel(h.model, ShellAction{K::ChoosePromo, {}, 1});
    EXPECT_EQ(h.model.promoSelection(), 1);
}
