#pragma once

#include "ChatOutcome.h"
#include "ChatVault.h"
#include "FakeChatServer.h"
#include "FakeFileChooser.h"
#include "MemorySecretStore.h"
#include "ModelHarness.h"
#include "NativeChatStore.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// The real store over the real model, against the fake portal and chat server, with secrets in memory,
// a temporary vault root and virtual time. The portal account 42 is signed in and linked to chat user 501.
class ChatStoreFixture : public ::testing::Test, public ModelHarness {
protected:
    static constexpr qint64 portalUser = 42;
    static constexpr qint64 chatUser = 501;

    ChatStoreFixture() {
        store(sessionCookie("s"));
        model.isAuthenticated.set(true);
        portal.answerOverview({{"ok", true}, {"user", QJsonObject{{"id", portalUser}, {"name", "Test"}}}});
        chat.linkPortal(portal, chatUser);
    }

    ChatServices chatServices(MemorySecretStore& secretStore, const QString& root) {
        return ChatServices{noTunnel.tunnel, seams.siteRoute, secretStore,   clock, seams.scheduler,
                            files,           seams.dialogs,   seams.notices, root,  sockets};
    }
    std::unique_ptr<NativeChatStore> makeStore() {
        return std::make_unique<NativeChatStore>(model, chatServices(secrets, vaultDir.path()));
    }
    // The state the vault holds for the account.
    ChatDeviceState saved() {
        ChatVault vault(secrets, vaultDir.path());
        return QCoro::waitFor(vault.load(QString::number(portalUser)));
    }
    std::optional<ChatError> ensure(NativeChatStore& chatStore) { return failureOf(chatStore.ensure()); }
    // Request paths in the order the fake portal and the chat server received them.
    QStringList portalPaths() const {
        QStringList paths;
        for (const FakeRequest& r : portal.server.requests())
            paths.append(r.path());
        return paths;
    }
    QStringList chatLog() const {
        QStringList paths;
        for (const FakeRequest& r : chat.http.requests())
            paths.append(QString::fromLatin1(r.method) + u' ' + r.path());
        return paths;
    }

    FakeChatServer chat;
    MemorySecretStore secrets;
    QTemporaryDir vaultDir;
    FakeFileChooser files;
    LiveSocketFactory sockets; // empty: real sockets
};
