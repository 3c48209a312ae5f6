#pragma once

#include "AIStoreFixture.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "FakeFileChooser.h"
#include "HubViewServices.h"
#include "Look.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"

#include <QApplication>
#include <QTemporaryDir>

// The AI hub's views over real stores of the signed-in model against the fake portal's AI routes, with
// the services the window gives them. Dialogs are the harness's fake ones.
class AIViewTest : public AIStoreTest {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    FakeDialogs& dialogs() { return seams.dialogs; }

    // The AI requests so far, in order, as "METHOD path?query".
    QStringList aiLog() const {
        QStringList log;
        for (const FakeRequest& r : portal.server.requests())
            if (r.path().startsWith(QStringLiteral("/api/miniapp/")))
                log << QString::fromLatin1(r.method) + u' ' +
                           r.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        return log;
    }

    // Lets queued redraws, dialogs and replies through.
    static void turn(int turns = 4) {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    class NoUpdater final : public SoftwareUpdater {
    public:
        void start() override {}
        void checkForUpdates() override {}
    };

    FakeFileChooser files;
    QTemporaryDir previews;
    CloudSummary cloud{CloudSummaryServices{cookies, transport, clock}};
    CloudSync sync{CloudSyncServices{defaults, cookies, transport, clock, seams.scheduler, seams.urls}};
    NoUpdater updater;
    ShellDispatcher dispatcher{
        ShellDispatcher::Targets{model, sync, cloud, updater, seams.urls, files, [] {}, [] {}}};
    CloudStoreServices cloudStore{noTunnel.tunnel,  cookies,       clock, seams.urls,
                                  seams.pasteboard, seams.dialogs, files, previews.path()};
    HubViewServices services{
        model,      seams.dialogs, seams.scheduler, seams.pasteboard,
        seams.urls, files,         cloud,           sync,
        dispatcher, cloudStore,    std::nullopt,    AIServices{seams.urls, files, seams.dialogs}};
};
