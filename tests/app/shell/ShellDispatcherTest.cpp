// The actions of the window's and the tray's controls, performed on the model and the cloud objects.
#include "ShellDispatcher.h"

#include "CloudSummary.h"
#include "CloudSync.h"
#include "ModelHarness.h"
#include "ModelKeys.h"
#include "SoftwareUpdater.h"
#include "SyncKeys.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CountingUpdater final : public SoftwareUpdater {
public:
    void start() override {}
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

} // namespace

TEST(ShellDispatcher, EachActionReachesItsTarget) {
    ModelHarness h;
    QTemporaryDir folder;
    h.defaults.setString(SyncKeys::folder, folder.path());
    CloudSync sync(
        CloudSyncServices{h.defaults, h.cookies, h.transport, h.clock, h.seams.scheduler, h.seams.urls});
    CloudSummary cloud(CloudSummaryServices{h.cookies, h.transport, h.clock});
    CountingUpdater updater;
    int shown = 0, quits = 0;
    ShellDispatcher dispatcher(ShellDispatcher::Targets{h.model, sync, cloud, updater, h.seams.urls,
                                                        [&] { ++shown; }, [&] { ++quits; }});
    using K = ShellAction::Kind;
    const auto perform = [&](K kind, QUrl url = {}) { dispatcher.perform(ShellAction{kind, url}); };

    perform(K::None);
    perform(K::ShowWindow);
    perform(K::Quit);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(quits, 1);

    const QUrl page(u"https://velmoravpn.ru/offer"_s);
    perform(K::OpenURL, page);
    EXPECT_EQ(h.seams.urls.opened, QList<QUrl>{page});

    perform(K::ToggleVPN);
    EXPECT_EQ(h.model.vpnMessage(), u"Сначала загрузите серверы и выберите страну."_s) << "no server loaded";

    perform(K::CheckForUpdates);
    EXPECT_EQ(updater.checks, 1);

    cloud.uploading.set(u"Загружено 1 из 2"_s);
    perform(K::ClearUploading);
    EXPECT_EQ(cloud.uploading(), QString());

    QSignalSpy redraws(&sync, &ObservableModel::changed);
    perform(K::ToggleSyncPause);
    EXPECT_TRUE(sync.paused());
    QCoreApplication::processEvents();
    EXPECT_GE(redraws.size(), 1) << "the menu learns of the new setting";
    perform(K::ToggleSyncPause);
    EXPECT_FALSE(sync.paused());
}

TEST(ShellDispatcher, CardActionsWriteTheModel) {
    ModelHarness h;
    using K = ShellAction::Kind;
    const auto perform = [&](K kind) { ShellDispatcher::performOnModel(h.model, ShellAction{kind}); };

    const bool before = h.model.pickByPing();
    perform(K::FlipPickByPing);
    EXPECT_EQ(h.model.pickByPing(), !before);
    EXPECT_EQ(h.defaults.boolValue(ModelKeys::pickByPing), !before);
    perform(K::FlipPickByPing);
    EXPECT_EQ(h.defaults.boolValue(ModelKeys::pickByPing), before) << "the stored order follows every press";

    perform(K::AskRepair);
    EXPECT_TRUE(h.model.showingRepairConfirmation());
    perform(K::ShowAccountTab);
    EXPECT_EQ(h.model.selectedTab(), VelmoraModel::accountTab);
    // A subscription that is gone loads nothing.
    ShellDispatcher::performOnModel(h.model, ShellAction{K::ReloadServers, {}, 404});
    EXPECT_FALSE(h.model.isLoadingServers());
}
