#pragma once

#include "CloudStoreFixture.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "EventTurns.h"
#include "HubViewServices.h"
#include "Look.h"
#include "NativeCloudView.h"
#include "RowListView.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"
#include "SyncKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

// The cloud browser over the real store against the fake cloud, with the shared section, the folder sync
// and the shell's dispatcher of the window, on a window of its own.
class CloudViewTest : public CloudStoreTest {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    struct NoUpdates final : SoftwareUpdater {
        void start() override {}
        void checkForUpdates() override {}
    };

    void TearDown() override {
        view.reset();
        CloudStoreTest::TearDown();
    }

    HubViewServices services() {
        return {model,
                seams.dialogs,
                seams.scheduler,
                seams.pasteboard,
                seams.urls,
                files,
                summary,
                sync,
                dispatcher,
                CloudStoreServices{noTunnel.tunnel, cookies, clock, seams.urls, seams.pasteboard,
                                   seams.dialogs, files, previewRoot()},
                std::nullopt,
                AIServices{seams.urls, files, seams.dialogs}};
    }

    // The browser over the fixture's store in `section`, at `size`, not yet shown.
    NativeCloudView& make(const QString& section, QSize size = {900, 600}) {
        summary.section.set(section);
        view = std::make_unique<NativeCloudView>(*cloudStore, services());
        view->resize(size);
        return *view;
    }
    // Shows the browser and waits for the load its appearance starts.
    void showAndLoad() {
        view->show();
        QApplication::setActiveWindow(view.get());
        settleLoad();
    }
    // Lets the loads started run to their end and the browser draw what they left.
    void settleLoad() {
        redraw();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cloudStore->loading(); }, 5000));
        redraw();
    }
    static void redraw() { runEventTurns(); }

    template <class Widget = QPushButton>
    Widget* child(const QString& name) const {
        return view->findChild<Widget*>(name);
    }
    // The tile at `index`, while it has a widget.
    QWidget* tile(int index) const {
        return view->findChild<RowListView*>(QStringLiteral("cloudGrid"))->rowWidget(index);
    }
    // The control `name` of the tile at `index`.
    QPushButton* control(int index, const QString& name) const {
        QWidget* shown = tile(index);
        return shown ? shown->findChild<QPushButton*>(name) : nullptr;
    }
    QStringList listings() const {
        QStringList shown;
        for (const QString& line : browser.log())
            if (line.startsWith(QStringLiteral("GET list")) || line.startsWith(QStringLiteral("GET album")) ||
                line.startsWith(QStringLiteral("GET trash")) ||
                line.startsWith(QStringLiteral("GET shares")) || line.startsWith(QStringLiteral("GET info")))
                shown << line;
        return shown;
    }

    CloudSummary summary{CloudSummaryServices{cookies, transport, clock}};
    QTemporaryDir syncFolder;
    bool syncFolderSet = (defaults.setString(SyncKeys::folder, syncFolder.path()), true);
    CloudSync sync{CloudSyncServices{defaults, cookies, transport, clock, seams.scheduler, seams.urls}};
    NoUpdates updater;
    ShellDispatcher dispatcher{
        ShellDispatcher::Targets{model, sync, summary, updater, seams.urls, files, [] {}, [] {},
                                 [this](const QString& section) { summary.section.set(section); }}};
    std::unique_ptr<NativeCloudView> view;
};
