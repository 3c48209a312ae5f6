// The panels of the window's content, drawn from the model, the sync engine and the cloud summary.
#include "CloudSummary.h"
#include "CloudSync.h"
#include "HomeView.h"
#include "ServicePageView.h"
#include "SidebarView.h"
#include "VelmoraContent.h"
#include "VelmoraModel.h"

// Copies the current state of the services into plain values and hands the results to the views.
// The sidebar and the home page are presented on each call, even when another page is on screen;
// the service page has further conditions. Nothing is compared with the previous call here.
void VelmoraContent::presentPanels() {
    const VelmoraModel& model = services_.model;
    const CloudSummary& cloud = services_.cloud;
    const CloudSync& sync = services_.sync;

    SidebarRoutes::State side;
    side.tab = model.selectedTab();
    side.signedIn = model.isAuthenticated();
    side.vpnActive = model.vpnActive();
    side.isMax = model.isMax();
    side.isBusy = model.isBusy();
    side.isLoading = model.isLoading();
    side.accountName = model.accountName();
    side.settings = model.remoteSettings();
    side.syncEnabled = sync.enabled();
    side.syncStatus = sync.status();
    side.cloudSection = cloud.section();
    sidebar_->present(SidebarRoutes::sidebar(side));

    // The sync status goes to both the sidebar and this card, read from the same engine within one
    // call, so the two are filled from one source.
    CloudCardRoutes::State figures;
    figures.loaded = cloud.loaded();
    figures.used = cloud.used();
    figures.quota = cloud.quota();
    figures.unlimited = cloud.unlimited();
    figures.files = cloud.files();
    figures.syncEnabled = sync.enabled();
    figures.syncPaused = sync.paused();
    figures.syncStatus = sync.status();
    home_->presentPanels(CloudCardRoutes::cloudCard(figures),
                         ServiceCards::cards(model.remoteSettings(), model.hasRouter()),
                         UpdateRowRoutes::updateRow(model.isAuthenticated(), model.problemChecking(),
                                                    VelmoraModel::installedVersion()));

    // The web engine starts only for a page on screen.
    if (shown_ == FrameRoutes::Detail::ServicePage && services_.webPages) {
        // Uses the tab already read for the sidebar, so the page and the sidebar's selection
        // agree. The page's key then looks up its destination in the model.
        const ServicePageRoutes::Page page = ServicePageRoutes::servicePage(side.tab);
        servicePage_->present(page, model.destination(page.key), services_.webPages());
    }
}
