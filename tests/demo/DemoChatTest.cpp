// The demo's messenger against the real store: a feed with images, a profile and notifications, and a
// chat whose sample person greets the account and answers what it sends.
#include "DemoChat.h"

#include "DemoAccount.h"
#include "FakeFileChooser.h"
#include "FakeLiveSocket.h"
#include "MemorySecretStore.h"
#include "ModelHarness.h"
#include "NativeChatStore.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the chat store through its public calls, with the demo object and the harness's portal
// supplying the other side. The fixture signs the model in and sets the overview answer before the
// test body runs; the test then starts the store and moves through feed, profile, notifications
// and chat, blocking on each coroutine. Declaration order matters: the store is built last, from
// the secrets, vault and files above it, and is destroyed before them.
class DemoChatTest : public ::testing::Test, public ModelHarness {
protected:
    DemoChatTest() {
        store(sessionCookie("s"));
        model.isAuthenticated.set(true);
        // The demo portal's own overview: the messenger signs in as it does for a new user of the demo.
        portal.answerOverview(DemoAccount::overview());
    }
    // Spins the event loop until the task ends, so events are still handled while the test waits.
    void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    QStringList said() const {
        QStringList texts;
        for (const NativeChatStore::Row& row : chatStore.messages())
            texts.append(NativeChatStore::payloadText(row.value.value(u"payload"_s).toObject()));
        return texts;
    }

    DemoChat demo{portal, DemoAccount::accountName};
    MemorySecretStore secrets;
    QTemporaryDir vault;
    FakeFileChooser files;
    NativeChatStore chatStore{model,
                              ChatServices{noTunnel.tunnel, seams.siteRoute, secrets, clock, seams.scheduler,
                                           files, seams.dialogs, seams.notices, vault.path(),
                                           [] { return std::make_shared<FakeLiveSocket>(); }}};
};

TEST_F(DemoChatTest, FeedProfileNotificationsAndAChatThatAnswers) {
    run(chatStore.start());
    EXPECT_EQ(chatStore.note(), u""_s);
    ASSERT_GE(chatStore.posts().size(), 3);
    QStringList images;
    for (const NativeChatStore::Row& post : chatStore.posts())
        for (const QJsonValue& media : post.value.value(u"media"_s).toArray())
            images.append(media.toObject().value(u"id"_s).toString());
    ASSERT_EQ(images.size(), 3);
    // Bytes that do not decode give a null image of width 0, so a broken picture fails here too.
    for (const QString& id : images)
        EXPECT_TRUE(QImage::fromData(QCoro::waitFor(chatStore.media(id))).width() > 0) << id.toStdString();

    run(chatStore.openProfile(DemoChat::friendUser));
    EXPECT_EQ(chatStore.profileInfo().value(u"nick"_s).toString(), u"boris"_s);
    run(chatStore.navigate(u"notifications"_s));
    EXPECT_EQ(chatStore.events().size(), 3);

    run(chatStore.navigate(u"messages"_s));
    // Asserted rather than expected, because first() below must not run on an empty list.
    ASSERT_EQ(chatStore.chats().size(), 1);
    run(chatStore.openChat(chatStore.chats().first().id));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Loads the messages again on each poll, until the greeting is there or five seconds
            // pass.
            run(chatStore.loadMessages());
            return said().size() == 1;
        },
        5000));
    EXPECT_TRUE(said().first().startsWith(u"Привет! Это Борис."_s));

    chatStore.messageDraft.set(u"Как дела?"_s);
    run(chatStore.send());
    EXPECT_EQ(chatStore.note(), u""_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            run(chatStore.loadMessages());
            // Three in all: the greeting, the sent text and the reply to it.
            return said().size() == 3;
        },
        5000));
    // mid(1) drops the greeting, leaving the question and its answer in that order.
    EXPECT_EQ(said().mid(1), (QStringList{u"Как дела?"_s, u"Получил, спасибо!"_s}));
    EXPECT_EQ(demo.server.violations(), QStringList());
}

} // namespace
