#pragma once

#include "FakeClock.h"
#include "FakeScheduler.h"
#include "HubStoreFactory.h"
#include "HubViewHarness.h"
#include "HubViews.h"
#include "NativeFeatureCache.h"
#include "VelmoraContent.h"

#include <memory>

// The window's content as the application makes it, with the hub's views over real stores, over the model
// harness and the hub's services; the feature cache's timers run on a clock of their own.
struct HubContent {
    HubContent(ModelHarness& harness, HubViewHarness& hub)
        : views{hub.services}
        , stores{hub.cloudStore, hub.chat}
        , content(std::make_unique<VelmoraContent>(
              FrameServices{harness.model,
                            hub.cloud,
                            hub.sync,
                            hub.updater,
                            harness.seams.scheduler,
                            harness.seams.notices,
                            views,
                            [] {},
                            hub.dispatcher,
                            {}},
              FeatureCacheServices{stores, harness.seams.notificationCenter, cacheTimers})) {}

    HubViews views;
    HubStoreFactory stores;
    FakeClock cacheClock;
    FakeScheduler cacheTimers{cacheClock};
    std::unique_ptr<VelmoraContent> content; // a window that takes it takes it from here
};
