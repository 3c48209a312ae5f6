#pragma once

#include "ChatPeer.h"
#include "ChatStoreFixture.h"

#include <QThreadPool>

inline QJsonObject textPayload(const QString& text) {
    return {{"type", "text"}, {"text", text}};
}

// A signed-in store whose user 501 shares chat 5 with user 502 and chat 6 with user 503; each of them
// writes from a device of their own. The chat list is loaded.
class ChatRoomFixture : public ChatStoreFixture {
protected:
    void SetUp() override {
        anna = chat.addChat({chatUser, 502}, QStringLiteral("Anna"));
        boris = chat.addChat({chatUser, 503}, QStringLiteral("Boris"));
        chatStore = makeStore();
        ASSERT_EQ(ensure(*chatStore), std::nullopt);
        ASSERT_EQ(failureOf(chatStore->loadChats()), std::nullopt);
        ASSERT_EQ(chatStore->chats().size(), 2);
    }
    void TearDown() override {
        chatStore.reset();
        QThreadPool::globalInstance()->waitForDone(5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(chat.violations(), QStringList());
    }

    void open(qint64 id) { QCoro::waitFor(chatStore->openChat(id)); }
    // What each shown message says, "🔒" for one without a payload.
    QStringList shown() const {
        QStringList said;
        for (const NativeChatStore::Row& row : chatStore->messages()) {
            const QJsonObject payload = row.value.value("payload").toObject();
            said.append(payload.isEmpty() ? QStringLiteral("🔒") : NativeChatStore::payloadText(payload));
        }
        return said;
    }
    QString ownDevice() { return saved().device; }
    // Starts `task` with replies on `path` held; returns once the request arrived.
    template <typename Start>
    QCoro::Task<> held(const QString& path, Start start) {
        chat.http.hold(path);
        QCoro::Task<> task = start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return chat.http.held(path) == 1; }, 5000)) << path.toStdString();
        return task;
    }
    void release(const QString& path, QCoro::Task<> task) {
        chat.http.release(path);
        QCoro::waitFor(std::move(task));
    }
    // Waits until the only thing pending is the live loop's pause before its next attempt: the loop
    // sets it only once an ended connection's token is written away, so time must not be moved on
    // before.
    bool pausing() {
        using namespace std::chrono_literals;
        return QTest::qWaitFor([&] { return seams.scheduler.pendingDelays() == QList{5000ms}; }, 5000);
    }

    qint64 anna = 0;
    qint64 boris = 0;
    ChatPeer annaPhone{chat, QStringLiteral("anna-phone"), 502};
    ChatPeer borisPhone{chat, QStringLiteral("boris-phone"), 503};
    std::unique_ptr<NativeChatStore> chatStore;
};
