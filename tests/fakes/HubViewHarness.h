/*
 * Builds the whole set of hub view services from one ModelHarness, so views and model work on the
 * same fakes. Later members take earlier ones: the dispatcher needs the sync, the cloud summary
 * and the updater, and the services need nearly everything. Members are initialized in the order
 * of their declaration, so that order must be kept.
 */
#pragma once

#include "CloudSummary.h"
#include "CloudSync.h"
#include "FakeFileChooser.h"
#include "HubViewServices.h"
#include "ModelHarness.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"

#include <QTemporaryDir>

// The services the window gives the hub's views, over a model harness's seams and its fake dialogs; no
// chat store of a view's own.
struct HubViewHarness {
    // Lets the dispatcher have an updater while update requests do nothing.
    class NoUpdater final : public SoftwareUpdater {
    public:
        void start() override {}
        void checkForUpdates() override {}
    };

    // The dispatcher's two callbacks do nothing. The one file chooser goes to the dispatcher, the
    // cloud store and the views alike.
    explicit HubViewHarness(ModelHarness& h)
        : cloud{CloudSummaryServices{h.cookies, h.transport, h.clock}}
        , sync{CloudSyncServices{h.defaults, h.cookies, h.transport, h.clock, h.seams.scheduler,
                                 h.seams.urls}}
        , dispatcher{ShellDispatcher::Targets{h.model, sync, cloud, updater, h.seams.urls, files, [] {},
                                              [] {}}}
        , cloudStore{h.noTunnel.tunnel,  h.cookies,       h.clock, h.seams.urls,
                     h.seams.pasteboard, h.seams.dialogs, files,   previews.path()}
        , services{h.model,
                   h.seams.dialogs,
                   h.seams.scheduler,
                   h.seams.pasteboard,
                   h.seams.urls,
                   files,
                   cloud,
                   sync,
                   dispatcher,
                   cloudStore,
                   std::nullopt,
                   AIServices{h.seams.urls, files, h.seams.dialogs}} {}

    FakeFileChooser files;
    // Must stay above the cloud store, which takes its path; the folder is removed with this
    // harness.
    QTemporaryDir previews;
    CloudSummary cloud;
    CloudSync sync;
    NoUpdater updater;
    ShellDispatcher dispatcher;
    CloudStoreServices cloudStore;
    HubViewServices services;
};
