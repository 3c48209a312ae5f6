#pragma once

#include "ChatKey.h"
#include "FakeChatServer.h"
#include "NativeChatCrypto.h"

#include <QJsonDocument>

// Another client of a chat member, registered on the fake server with a key the test holds: it writes
// messages the way any client does and reads what the store sent.
struct ChatPeer {
    ChatPeer(FakeChatServer& server, QString id, qint64 user)
        : server(server)
        , id(std::move(id))
        , user(user) {
        server.addDevice({this->id, user, key.publicText(), 0, {}});
    }

    // Seals `payload` for every device of the chat and stores it; returns the message id.
    qint64 say(qint64 chat, const QJsonObject& payload) const {
        return server.deliver(chat, message(chat, QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    }
    FakeChatServer::Message message(qint64 chat, const QByteArray& payload) const {
        QList<NativeChatCrypto::Device> to;
        for (const FakeChatServer::Device& device : server.devices(chat))
            to.append({device.id, device.pub, device.prekeyId,
                       device.prekeyPub.isEmpty() ? std::nullopt : std::optional(device.prekeyPub)});
        const NativeChatCrypto::Envelope sealed = NativeChatCrypto::seal(payload, key, id, to);
        return {0, user, id, key.publicText(), sealed.iv, sealed.ct, sealed.keys, 0};
    }
    // The payload of a stored message as this device opens it.
    std::optional<QByteArray> read(const FakeChatServer::Message& m) const {
        const std::optional<QString> wrapped =
            m.keys.contains(id) ? std::optional(m.keys.value(id)) : std::nullopt;
        return NativeChatCrypto::open(m.iv, m.ct, wrapped, m.senderDevice, m.senderPub, key, id,
                                      [](const QString&) { return std::nullopt; });
    }

    FakeChatServer& server;
    const QString id;
    const qint64 user;
    const ChatKey key = ChatKey::generate();
};
