// The cloud store when the portal is blocked: a listing is asked again through the DNS tunnel, a change
// never is, since it may have reached the server.
#include "FakeCloudBrowser.h"
#include "FakeFileChooser.h"
#include "ModelHarness.h"
#include "NativeCloudStore.h"
#include "NetErrorText.h"
#include "Service.h"
#include "TestTunnel.h"
#include "TunnelEnvironment.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CloudTunnelTest : public ::testing::Test, public ModelHarness {
protected:
    // Moves the portal to a loopback port that nothing listens on, so a direct request cannot
    // connect. The member initializers have run by then, so the store already exists when the
    // address changes.
    CloudTunnelTest() {
        ServiceOrigins blocked = saved;
        blocked.portal = QUrl(u"http://127.0.0.1:"_s + QString::number(unusedLoopbackPort()));
        Service::configure(blocked);
        store(sessionCookie("cloud-session"));
        model.isAuthenticated.set(true);
    }
    // Runs after TearDown, so the blocked portal stays in force until the store is gone. Without
    // this the changed origins would carry over into later tests of the same process.
    ~CloudTunnelTest() override { Service::configure(saved); }
    void TearDown() override {
        cloudStore.reset();
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(browser.violations(), QStringList());
        EXPECT_EQ(browser.sharedRouteViolations(), QStringList());
    }

    const ServiceOrigins saved = Service::origins();
    TunnelEnvironment env;
    // The fake cloud answers at the far end of the tunnel, not at the portal's address, so a
    // request it sees has come through the tunnel.
    FakeCloud cloud{env.farEnd};
    FakeCloudBrowser browser{cloud};
    FakeFileChooser files;
    QTemporaryDir previews;
    SystemScheduler scheduler;
    ApiTunnel tunnel{transport, clock, scheduler, testTunnelSettings()};
    std::unique_ptr<NativeCloudStore> cloudStore = std::make_unique<NativeCloudStore>(
        model, CloudStoreServices{tunnel, cookies, clock, seams.urls, seams.pasteboard, seams.dialogs, files,
                                  previews.filePath(u"previews"_s)});
};

TEST_F(CloudTunnelTest, AListingGoesThroughTheTunnelAChangeIsSentOnce) {
    cloud.makeFolder(u"docs"_s);
    // The delete has to come before the listing: the listing starts the tunnel, and an empty
    // launch list would no longer tell anything about the change.
    QCoro::waitFor(cloudStore->mutate(u"delete"_s, {{u"path"_s, u"docs"_s}}, u"files"_s));
    EXPECT_EQ(cloudStore->note(), netErrorText(NetError::CannotConnectToHost));
    EXPECT_TRUE(env.launches().isEmpty()) << "the tunnel is never started for a change";
    EXPECT_TRUE(env.farEnd.requests().isEmpty());
    EXPECT_TRUE(cloud.node(u"docs"_s));

    browser.addTrash(u"old.txt"_s, "old");
    QCoro::waitFor(cloudStore->load(u"trash"_s));
    EXPECT_EQ(cloudStore->note(), QString());
    ASSERT_EQ(cloudStore->items().size(), 1);
    EXPECT_EQ(cloudStore->items().first().name, u"old.txt"_s);
    EXPECT_EQ(env.launches().size(), 1);
    // One entry means the listing arrived once and the earlier delete was not sent on after the
    // tunnel came up.
    EXPECT_EQ(browser.log(), QStringList({u"GET trash"_s}));
}

} // namespace
