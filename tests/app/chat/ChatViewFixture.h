#pragma once

#include "ChatRoomFixture.h"
#include "FakeLiveSocket.h"
#include "HubViewHarness.h"
#include "Look.h"
#include "NativeChatView.h"

#include <QApplication>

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

    // The views' services, with the chat services of this store's vault and live connections.
    HubViewServices services() {
        HubViewServices given = hub.services;
        given.chat.emplace(chatServices(secrets, vaultDir.path()));
        return given;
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

    QList<std::shared_ptr<FakeLiveSocket>> made;
    HubViewHarness hub{*this};
    std::unique_ptr<NativeChatView> view;
};
