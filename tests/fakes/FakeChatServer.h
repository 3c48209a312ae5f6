#pragma once

#include "FakeChatSocket.h"
#include "FakeHttpServer.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class FakeChatFeed;
class FakePortal;

// The chat server on loopback, addressed as "localhost" so its host differs from the fake portal's
// ("127.0.0.1"); the service's chat origin points at it while it lives. It keeps users, their devices
// (identity key and current prekey) and bearer tokens, and it accepts each one-time token that the fake
// portal's "/api/messenger/sso" hands out once. Requests that break the exchange's rules (method,
// headers, body) are answered 400 and recorded in violations(). Any path can be scripted to answer
// something else once.
class FakeChatServer {
public:
    struct Device {
        QString id;
        qint64 user = 0;
        QString pub;
        qint64 prekeyId = 0;
        QString prekeyPub;
    };

    // A message as the server keeps it: what the sender posted, plus who sent it.
    struct Message {
        qint64 id = 0;
        qint64 sender = 0;
        QString senderDevice;
        QString senderPub;
        QString iv; // "p" for a plain message, whose "ct" is the base64 of the payload
        QString ct;
        QMap<QString, QString> keys; // device id → wrapped key
        qint64 edited = 0;
    };

    FakeChatServer();
    ~FakeChatServer();

    QString origin() const;

    // The portal hands out one-time tokens that register a device of chat user `chatUser`.
    void linkPortal(FakePortal& portal, qint64 chatUser);
    // The next request to `path` gets `response` instead of its usual answer; several queue up.
    void scriptOnce(const QString& path, const FakeResponse& response);
    // From now on this bearer token gets 401.
    void expire(const QString& token);
    void setHasBackup(bool hasBackup);
    // The history backup served at "/api/backup" (sealed by the test); also reported by "/api/me".
    void setBackup(const QByteArray& box);

    std::optional<Device> device(const QString& id) const;
    QStringList violations() const;
    // Registrations accepted so far.
    int registrations() const;
    QList<FakeRequest> requests(const QString& path) const { return http.requests(path); }
    // A path of the allow-list that answers `usual`, unless scripted otherwise.
    void serve(const QString& path, const FakeResponse& usual);
    // A bearer token the server accepts for a device of `user` with this id.
    void grant(const QString& token, const QString& deviceId, qint64 user);
    // A device the test holds the keys of (another client of a chat member).
    void addDevice(const Device& device);

    // Chats: a chat's devices are its members' devices that have a current prekey or a public key.
    qint64 addChat(const QList<qint64>& members, const QString& title, bool plain = false);
    // Stores `message` as received (its id is assigned) and returns the id.
    qint64 deliver(qint64 chat, Message message);
    void edit(qint64 chat, qint64 id, const std::function<void(Message&)>& change);
    QList<Message> messages(qint64 chat) const;
    // Uploaded files by id, as stored (ciphertext); feed images by id.
    QByteArray file(const QString& id) const;
    QStringList files() const;
    void addMedia(const QString& id, const QByteArray& bytes);

    // The devices a message to `chat` must carry keys for, by id.
    QList<Device> devices(qint64 chat) const;

    // The social feed's routes and data.
    FakeChatFeed& feed() { return *feed_; }

    // Portal sessions of several accounts: each one-time token registers a device of the chat user that
    // `chatUser` gives for the session cookie of the request.
    void linkPortal(FakePortal& portal, std::function<qint64(const QByteArray& session)> chatUser);

private:
    FakeResponse sso(const FakeRequest& request);
    FakeResponse me(const FakeRequest& request);
    FakeResponse prekey(const FakeRequest& request);
    // Everything under "/api/chats".
    FakeResponse chats(const FakeRequest& request);
    FakeResponse chatList(qint64 user) const;
    FakeResponse direct(const FakeRequest& request, qint64 user);
    FakeResponse chatMessages(const FakeRequest& request, qint64 chat, const QString& device);
    FakeResponse chatDevices(qint64 chat) const;
    FakeResponse postMessage(const FakeRequest& request, qint64 chat, const QString& device);
    QList<Device> devicesOf(qint64 chat) const; // with the lock held
    // The device of a valid bearer token, or nothing.
    std::optional<QString> bearer(const FakeRequest& request) const;
    std::optional<QString> tokenDevice(const QString& token) const;
    FakeResponse refuse(const FakeRequest& request, const QString& why);
    FakeResponse answer(const QString& path, const FakeRequest& request,
                        FakeResponse (FakeChatServer::*handler)(const FakeRequest&),
                        const QByteArray& type = "application/json");
    FakeResponse upload(const FakeRequest& request);
    FakeResponse backup(const FakeRequest& request);
    FakeResponse download(const FakeRequest& request);
    FakeResponse socialMedia(const FakeRequest& request);

    // The feed answers through the server's scripting and header checks.
    friend class FakeChatFeed;
    FakeResponse answer(const QString& path, const FakeRequest& request,
                        const std::function<FakeResponse(const FakeRequest&)>& handler,
                        const QByteArray& type = "application/json");

    mutable QMutex mutex_;
    QHash<QString, qint64> oneTime_; // unused one-time token → chat user
    QHash<QString, QString> tokens_; // bearer token → device id
    QHash<QString, Device> devices_;
    QHash<QString, QList<FakeResponse>> scripted_;
    QStringList violations_;
    int issued_ = 0;
    int registered_ = 0;
    bool hasBackup_ = false;
    struct Chat {
        QString title;
        QList<qint64> members;
        bool plain = false;
        QList<Message> messages;
    };
    QMap<qint64, Chat> chats_;
    QMap<QString, QByteArray> files_;
    std::optional<QByteArray> backup_;
    QHash<QString, QByteArray> media_;
    qint64 nextMessage_ = 1;
    std::unique_ptr<FakeChatFeed> feed_; // made once `http` runs, gone after it stopped

public:
    // Last, so it stops before the state its handlers read goes.
    FakeHttpServer http;
    // The live connections on the same origin; after `http`, on whose thread they live.
    FakeChatSocket socket{http, [this](const QString& token) { return tokenDevice(token); }};
};
