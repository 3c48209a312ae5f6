/*
 * Builds the main window over the real model, cache and sync engine, with fakes and logs at the
 * edges where a test needs to steer or watch. A test changes the model, the cloud summary or the
 * settings, calls redraw() so that the coalesced updates run, and then reads the content widget.
 * What the window asks for ends in plain records: chosen actions in a list, store calls in the
 * journal, update checks and diagnostics in counters. Members are built in the order they are
 * declared and take references to earlier ones, so that order must be kept.
 */
#pragma once

// The main window with its frame over the real model, the feature cache with logging stores and the
// hub's views over them, the cloud summary, the sync engine and the dispatcher of the controls' actions.
#include "BrowserCacheState.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "EventTurns.h"
#include "FakeCloud.h"
#include "FakeFileChooser.h"
#include "FrameOverlays.h"
#include "HomeView.h"
#include "HubViews.h"
#include "Look.h"
#include "MainWindow.h"
#include "ModelHarness.h"
#include "NativeFeatureCache.h"
#include "ScreenshotCheck.h"
#include "Settle.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"
#include "SyncKeys.h"
#include "VelmoraContent.h"
#include "cache/LoggedStores.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Counts the requests instead of checking for updates, and start() does nothing, so no update work
// begins by itself.
class CountingUpdater final : public SoftwareUpdater {
public:
    void start() override {}
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

class FrameWindow : public ::testing::Test {
protected:
    // Runs once before the first fixture of the suite is built, so the widgets are created with
    // the look already applied.
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // The member initialisers have run by now, so content exists. The portal's answer is prepared
    // here because showing the window or signing in may already ask for it.
    FrameWindow() {
        h.portal.answerOverview();
        window.setContent(content);
    }

    // Waits for the model while the members are still alive; work that does not come to rest fails
    // the test here.
    void TearDown() override {
        EXPECT_TRUE(settle(h.model));
        journal.releaseChecks();
    }

    // As a sign-in flow ends: a session the portal confirms, a new generation, the account refreshed.
    void signIn() {
        // The generation goes up before the session flag, so code woken by the flag already finds
        // the new number. On a second sign-in the flag is true already, and the generation is what
        // tells the accounts apart.
        h.store(ModelHarness::sessionCookie());
        h.model.raiseAuthGeneration();
        h.model.isAuthenticated.set(true);
        h.model.refresh();
    }

    // Lets the coalesced redraws and the cache's rebuilds run.
    void redraw() { runEventTurns(); }

    QString shownPage() const {
        return content->findChild<QStackedWidget*>(u"tabContent"_s)->currentWidget()->objectName();
    }

    ModelHarness h;
    CloudSummary cloud{CloudSummaryServices{h.cookies, h.transport, h.clock}};
    Journal journal;
    LoggedStoreFactory stores{journal};
    CountingUpdater updater;
    int diagnostics = 0;
    QList<ShellAction> performed;
    MainWindow window{h.seams.urls, [this] { return trayAvailable; }};
    // The comma expression makes the connection during member initialisation, once both the window
    // and the list exist; the value itself is just true.
    bool recording = (QObject::connect(&window, &MainWindow::chosen, &window,
                                       [this](const QList<ShellAction>& actions) { performed << actions; }),
                      true);
    // The window reads this through its callback, so a test can change it while the window is
    // open.
    bool trayAvailable = true;
    QTemporaryDir syncFolder;
    // Written before the engine below is built, so the temporary folder is already set whenever
    // the engine reads the setting.
    bool syncFolderSet = (h.defaults.setString(SyncKeys::folder, syncFolder.path()), true);
    CloudSync sync{
        CloudSyncServices{h.defaults, h.cookies, h.transport, h.clock, h.seams.scheduler, h.seams.urls}};
    FakeFileChooser files;
    ShellDispatcher dispatcher{
        ShellDispatcher::Targets{h.model, sync, cloud, updater, h.seams.urls, files, [] {}, [] {},
                                 [this](const QString& section) { cloud.section.set(section); }}};
    QTemporaryDir previews;
    HubViews views{
        HubViewServices{h.model, h.seams.dialogs, h.seams.scheduler, h.seams.pasteboard, h.seams.urls, files,
                        cloud, sync, dispatcher,
                        CloudStoreServices{h.noTunnel.tunnel, h.cookies, h.clock, h.seams.urls,
                                           h.seams.pasteboard, h.seams.dialogs, files, previews.path()},
                        std::nullopt, AIServices{h.seams.urls, files, h.seams.dialogs}}};
    VelmoraContent* content =
        new VelmoraContent(FrameServices{h.model,
                                         cloud,
                                         sync,
                                         updater,
                                         h.seams.scheduler,
                                         h.seams.notices,
                                         views,
                                         [this] { ++diagnostics; },
                                         dispatcher,
                                         {}},
                           FeatureCacheServices{stores, h.seams.notificationCenter, h.seams.scheduler});
};
