// A signed-in chat store over the real model, against the fake portal and chat server on loopback, with
// secrets in memory and a temporary vault: the account's chat user 501 shares one chat with user 502,
// who writes from a device of its own. Shared by the messenger's benchmarks.
#pragma once

#include "ChatPeer.h"
#include "FakeChatServer.h"
#include "FakeFileChooser.h"
#include "MemorySecretStore.h"
#include "ModelHarness.h"
#include "NativeChatStore.h"

#include <QTemporaryDir>
#include <memory>

struct ChatBenchStore : ModelHarness {
    static constexpr qint64 portalUser = 42;
    static constexpr qint64 chatUser = 501;

    ChatBenchStore() {
        store(sessionCookie("s"));
        model.isAuthenticated.set(true);
        portal.answerOverview({{"ok", true}, {"user", QJsonObject{{"id", portalUser}, {"name", "Test"}}}});
        chat.linkPortal(portal, chatUser);
        room = chat.addChat({chatUser, 502}, QStringLiteral("Anna"));
    }

    std::unique_ptr<NativeChatStore> makeStore() {
        return std::make_unique<NativeChatStore>(model, ChatServices{noTunnel.tunnel,
                                                                     seams.siteRoute,
                                                                     secrets,
                                                                     clock,
                                                                     seams.scheduler,
                                                                     files,
                                                                     seams.dialogs,
                                                                     seams.notices,
                                                                     vaultDir.path(),
                                                                     {}});
    }
    ChatVault vault() { return ChatVault(secrets, vaultDir.path()); }
    QString owner() const { return QString::number(portalUser); }
    // The vault file's size now.
    qint64 vaultSize() { return QFileInfo(vault().file(owner())).size(); }
    // A request of the chat server on the bare transport, with this device's token and the store's
    // content type.
    HttpRequest bare(const QString& path, const QByteArray& method = "GET") {
        HttpRequest request;
        request.url = QUrl(chat.origin() + path);
        request.method = method;
        request.setHeader("Content-Type", "application/json");
        request.setHeader("Authorization", "Bearer " + QCoro::waitFor(vault().load(owner())).token.toUtf8());
        return request;
    }
    // A store signed in and showing the chat's messages.
    std::unique_ptr<NativeChatStore> openStore() {
        std::unique_ptr<NativeChatStore> opened = makeStore();
        QCoro::waitFor(opened->ensure());
        QCoro::waitFor(opened->loadChats());
        opened->tab.set(QStringLiteral("messages"));
        QCoro::waitFor(opened->openChat(room));
        return opened;
    }

    FakeChatServer chat;
    MemorySecretStore secrets;
    QTemporaryDir vaultDir;
    FakeFileChooser files;
    qint64 room = 0;
    ChatPeer anna{chat, QStringLiteral("anna-phone"), 502};
};
