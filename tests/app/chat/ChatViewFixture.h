#pragma once

#include "ChatRoomFixture.h"
#include "CloudSummary.h"
#include "CloudSync.h"
#include "FakeLiveSocket.h"
#include "HubViewServices.h"
#include "Look.h"
#include "NativeChatView.h"
#include "ShellDispatcher.h"
#include "SoftwareUpdater.h"

#include <QApplication>
#include <QTemporaryDir>

// The chat screen over the signed-in store of the chat room, with live connections the test reads, dialogs
// and virtual time from the model's seams.
class ChatViewFixture : public ChatRoomFixture {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    ChatViewFixture() {
        sockets = [this] {
            auto socket = std::make_shared<FakeLiveSocket>();
            made.append(socket);
            return socket;
        };
    }
    void TearDown() override {
        view.reset();
        ChatRoomFixture::TearDown();
    }

    HubViewServices services() {
        return HubViewServices{model,
                               seams.dialogs,
                               seams.scheduler,
                               seams.pasteboard,
                               seams.urls,
                               files,
                               cloud,
                               sync,
                               dispatcher,
                               cloudStore,
                               chatServices(secrets, vaultDir.path()),
                               AIServices{seams.urls, files, seams.dialogs}};
    }
    NativeChatView& makeView(bool autoLoad = true) {
        view = std::make_unique<NativeChatView>(*chatStore, services(), autoLoad);
        return *view;
    }
    // Lets queued redraws, layouts and replies run.
    static void settle(int turns = 20) {
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }
    // Waits for the store's running action to end, and for the redraw after it.
    bool idle() {
        const bool done = QTest::qWaitFor([this] { return !chatStore->busy(); }, 5000);
        settle();
        return done;
    }
    template <typename T = QWidget>
    T* child(const QString& name) const {
        return view->findChild<T*>(name);
    }

    class NoUpdater final : public SoftwareUpdater {
    public:
        void start() override {}
        void checkForUpdates() override {}
    };

    QList<std::shared_ptr<FakeLiveSocket>> made;
    QTemporaryDir previews;
    CloudSummary cloud{CloudSummaryServices{cookies, transport, clock}};
    CloudSync sync{CloudSyncServices{defaults, cookies, transport, clock, seams.scheduler, seams.urls}};
    NoUpdater updater;
    ShellDispatcher dispatcher{
        ShellDispatcher::Targets{model, sync, cloud, updater, seams.urls, files, [] {}, [] {}}};
    CloudStoreServices cloudStore{noTunnel.tunnel,  cookies,       clock, seams.urls,
                                  seams.pasteboard, seams.dialogs, files, previews.path()};
    std::unique_ptr<NativeChatView> view;
};
