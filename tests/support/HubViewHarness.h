#pragma once

#include "CloudSummary.h"
#include "CloudSync.h"
#include "FakeFileChooser.h"
#include "FakeLiveSocket.h"
#include "HubViewServices.h"
#include "Look.h"
#include "MemorySecretStore.h"
#include "ModelHarness.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"

#include <QApplication>
#include <QTemporaryDir>

// What a hub feature's view talks to, over the model harness's seams: the shell's dispatcher, the cloud
// section, the folder sync and the stores' services. A test of a view derives from it with
// `ModelHarness` before it.
struct HubViewHarness {
    class NoUpdater final : public SoftwareUpdater {
    public:
        void start() override {}
        void checkForUpdates() override {}
    };

    explicit HubViewHarness(ModelHarness& harness)
        : cloud{CloudSummaryServices{harness.cookies, harness.transport, harness.clock}}
        , sync{CloudSyncServices{harness.defaults, harness.cookies, harness.transport, harness.clock,
                                 harness.seams.scheduler, harness.seams.urls}}
        , dispatcher{ShellDispatcher::Targets{harness.model, sync, cloud, updater, harness.seams.urls, files,
                                              [] {}, [] {},
                                              [this](const QString& section) { cloud.section.set(section); }}}
        , cloudStore{harness.noTunnel.tunnel,  harness.cookies,       harness.clock, harness.seams.urls,
                     harness.seams.pasteboard, harness.seams.dialogs, files,         previews.path()}
        , chat{harness.noTunnel.tunnel,
               harness.seams.siteRoute,
               secrets,
               harness.clock,
               harness.seams.scheduler,
               files,
               harness.seams.dialogs,
               harness.seams.notices,
               vault.path(),
               [] { return std::make_shared<FakeLiveSocket>(); }}
        , services{harness.model,
                   harness.seams.dialogs,
                   harness.seams.scheduler,
                   harness.seams.pasteboard,
                   harness.seams.urls,
                   files,
                   cloud,
                   sync,
                   dispatcher,
                   cloudStore,
                   chat,
                   AIServices{harness.seams.urls, files, harness.seams.dialogs}} {}

    FakeFileChooser files;
    QTemporaryDir previews;
    QTemporaryDir vault;
    MemorySecretStore secrets;
    CloudSummary cloud;
    CloudSync sync;
    NoUpdater updater;
    ShellDispatcher dispatcher;
    CloudStoreServices cloudStore;
    ChatServices chat;
    HubViewServices services;
};

// A signed-in model with the window's look and services, for views shown as the window shows them.
struct SignedInHub {
    SignedInHub() {
        Look::apply(*qApp);
        h.store(ModelHarness::sessionCookie());
        h.model.isAuthenticated.set(true);
    }
    ModelHarness h;
    HubViewHarness views{h};
};
