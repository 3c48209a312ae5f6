// "Выбрать папки" opens the chooser over the sync's last cloud listing; while the sync has none yet, it
// also starts a pass that fetches one.
#include "../cloudsync/SyncFixture.h"
#include "CloudSummary.h"
#include "FakeFileChooser.h"
#include "ModelHarness.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"
#include "SyncChooser.h"

#include <atomic>

namespace {

class NoUpdater final : public SoftwareUpdater {
public:
    void start() override {}
    void checkForUpdates() override {}
};

// Until everything queued on the sync so far has run.
void drain(CloudSync& sync) {
    std::atomic<bool> done = false;
    sync.enqueue([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 60'000));
    QCoreApplication::processEvents();
}

TEST(ChooseSyncFolders, APassFetchesTheListingOnlyWhileTheSyncHasNone) {
    ModelHarness h; // first: the sync world's portal is the one the cloud's requests go to
    SyncWorld w;
    CloudSummary cloud{CloudSummaryServices{h.cookies, h.transport, h.clock}};
    NoUpdater updater;
    FakeFileChooser files;
    ShellDispatcher dispatcher{
        ShellDispatcher::Targets{h.model, *w.sync, cloud, updater, h.seams.urls, files, [] {}, [] {},
                                 [&cloud](const QString& section) { cloud.section.set(section); }}};
    w.sync->setEnabled(true);
    w.cloud.putFile(QStringLiteral("Документы/План.txt"), "план");
    const auto choose = [&] {
        w.cloud.clearLog();
        dispatcher.perform(ShellAction{ShellAction::ChooseSyncFolders});
        drain(*w.sync);
        EXPECT_TRUE(SyncChooser::current() && SyncChooser::current()->isVisible());
        return w.cloud.log().count(QStringLiteral("GET tree"));
    };

    EXPECT_GE(choose(), 1) << "no listing yet: a pass fetches one";
    ASSERT_FALSE(w.sync->fullRemote().isEmpty());
    EXPECT_EQ(choose(), 0) << "the chooser shows the listing the sync holds";
    delete SyncChooser::current();
}

} // namespace
