#pragma once

#include "AccountGuard.h"
#include "ChatDeviceState.h"
#include "ChatFeature.h"
#include "ChatJson.h"
#include "ChatPaths.h"
#include "ChatServices.h"
#include "ChatVault.h"
#include "LiveSocket.h"
#include "Published.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct ChatEvent;
struct HttpRequest;
class ChatKey;
class PortalAccount;
class QFileInfo;
class QUrl;

// The messenger and the social feed of one account generation: their state, the guarded chat-server
// transport, and the silent sign-in that registers this machine as a device. Main thread. Creation
// touches no file and no network.
class NativeChatStore : public ChatFeature {
    Q_OBJECT
public:
    using Row = ChatRow;

    NativeChatStore(PortalAccount& account, ChatServices services, QObject* parent = nullptr);
    ~NativeChatStore() override;

    Published<QString> tab{this, QStringLiteral("feed")};
    Published<QList<Row>> posts{this, {}};
    Published<QList<Row>> chats{this, {}};
    Published<QList<Row>> messages{this, {}};
    Published<QString> draft{this, {}};
    Published<QString> messageDraft{this, {}};
    Published<QString> search{this, {}};
    Published<QString> note{this, {}};
    Published<bool> busy{this, false};
    Published<bool> authenticated{this, false};
    Published<qint64> selectedChat{this, 0};
    Published<qint64> profile{this, 0};
    Published<qint64> thread{this, 0};
    Published<bool> moderator{this, false};
    Published<QJsonObject> profileInfo{this, {}};
    Published<QList<Row>> events{this, {}};
    Published<std::optional<Row>> selectedForDeletion{this, std::nullopt};

    // The busy guard of user actions: a second action while one runs is dropped; a failure becomes the
    // note, unless the portal is signed in under another generation. Never throws.
    QCoro::Task<> perform(std::function<QCoro::Task<>()> action);

    // The chat user id, 0 until a sign-in validated it.
    qint64 user() const { return state_.user; }
    bool hasRecovery() const { return !state_.recovery.isEmpty(); }

    // JSON readers that never fail (ChatJson).
    static QString text(const QJsonObject& object, const QString& key, const QString& fallback) {
        return ChatJson::text(object, key, fallback);
    }
    static qint64 number(const QJsonObject& object, const QString& key) {
        return ChatJson::number(object, key);
    }
    static QList<Row> rows(const QJsonObject& object, const QString& key) {
        return ChatJson::rows(object, key);
    }

    // ---- chat-server transport
    // The path allow-list per method (the part before "?").
    static bool allowed(const QString& path, const QString& method) {
        return ChatPaths::allowed(path, method);
    }
    // A chat-server JSON call: signs in first (a public read of the feed while signed out skips it),
    // recovers once from an expired token for a GET; throws ChatFailure or NetFailure.
    QCoro::Task<QJsonObject> json(QString path, QString method = QStringLiteral("GET"),
                                  std::optional<QJsonObject> body = std::nullopt, bool publicRead = false);

    // ---- sign-in
    // Signs in unless signed in; concurrent callers share one sign-in and its outcome.
    QCoro::Task<> ensure();

    // The user text of a failure as `perform` shows it.
    static QString failureText(std::exception_ptr error);

    // ---- chats and messages
    // The chat list of the messages tab, then the open chat's messages; a reply that arrives after the
    // revision moved is dropped.
    QCoro::Task<> loadChats();
    // The latest messages of the selected chat, decrypted for this device or taken from the payload
    // cache; a reply for a chat no longer selected (or a moved revision) changes nothing.
    QCoro::Task<> loadMessages();
    // Selects a chat, keeping the composer draft per chat, and loads it (the load only when not busy).
    QCoro::Task<> openChat(qint64 chat);
    // Opens the direct chat with a chat user, keeping the composer draft per chat, and shows the
    // messages tab.
    QCoro::Task<> direct(qint64 user);
    // Sends the composer text to the chat selected when the send began.
    QCoro::Task<> send();
    // What a message payload shows: its "text", else its "emoji".
    static QString payloadText(const QJsonObject& payload);
    // ---- attachments and media
    // Encrypts a file the user picks (at most 20 MiB) under a key of its own, uploads it and sends its key
    // in a file payload to the chat selected when the pick was made.
    QCoro::Task<> attach();
    // Downloads, decrypts and writes the file of a file payload where the user chooses.
    QCoro::Task<> saveFile(QJsonObject payload);
    // The name the save panel proposes for a file payload (proposedSaveName).
    static QString proposedName(const QJsonObject& payload);
    // One image of the social feed by its 32-hex id; readable signed out (then sent without a token).
    QCoro::Task<QByteArray> media(QString id);

    // ---- history restore
    // Asks for the recovery code, merges the server's history backup under it and reloads the open chat.
    QCoro::Task<> restore();

    // ---- live updates
    // One live connection per store while the account is signed in: events reload the open chat or
    // post a notification; lost connections come back after 5 s.
    void startBackground() override;
    void stopBackground() override;
    // Selects the chat of a clicked notification (keeping the drafts) and loads it unless busy.
    QCoro::Task<> openFromNotification(qint64 chat) override;
    // The chat screen is on screen; the server is told at once when connected.
    void setVisible(bool visible);
    // The user opened the chat tab: a live connection that waits after failed attempts tries again now,
    // and its pauses start again at 5 s.
    void wake() override;
    // Reloads the open chat of the messages tab, unless busy or signed out of the chat.
    QCoro::Task<> poll();
    bool liveRunning() const { return liveRunning_; }

    // The draft saved for a chat that is not the selected one.
    QString savedDraft(qint64 chat) const { return drafts_.value(chat); }

    // ---- social feed
    // The first load of the chat screen: signs in to the chat when the portal is signed in, then loads
    // the current tab (signed out, the public feed without a token).
    QCoro::Task<> start();
    // Loads the current tab; `more` appends the next feed page. A reply that arrives after the tab
    // changed is dropped.
    QCoro::Task<> load(bool more);
    // Shows a tab, keeping the open chat's draft, and loads it unless busy.
    QCoro::Task<> navigate(QString name);
    // Posts the composer text; on the thread tab as a reply. A retry of the same text for the same thread
    // sends the same nonce.
    QCoro::Task<> publish();
    // Toggles "like" or "repost" of a post, then reloads.
    QCoro::Task<> action(Row post, QString kind);
    // Toggles following the shown profile, then reloads.
    QCoro::Task<> follow();
    // Deletes a post (the user confirmed before), then reloads.
    QCoro::Task<> remove(Row post);
    QCoro::Task<> openProfile(qint64 user);
    QCoro::Task<> openThread(qint64 post);
    // A further feed page can be loaded.
    bool hasMore() const { return !next_.isEmpty(); }

private:
    // The feed's loads by tab (each drops a reply that arrives after the revision moved) and its changes.
    QCoro::Task<> startFeed();
    QCoro::Task<> loadFeedPage(bool more);
    QCoro::Task<> loadProfile();
    QCoro::Task<> loadThread();
    QCoro::Task<> loadNotifications();
    QCoro::Task<> publishDraft();
    // Sends one changing request of the feed, then reloads the tab.
    QCoro::Task<> change(QString path, QString method, std::optional<QJsonObject> body);

private:
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    // An attachment's upload: the server's reply and the plaintext's size.
    struct Upload {
        Reply reply;
        qint64 size = 0;
    };
    struct SignIn;

    // The account guard, before a wait: throws ChatFailure 401 when broken; returns what a flow checks
    // after each wait.
    AccountGuard accountGuard() const;
    // After a wait: the store still exists and the account guard holds.
    static void requireAccount(const AccountGuard& guard);
    bool accountHolds() const;

    // A JSON call's reply must keep above the services' rate floor, so one that trickles in ends; a
    // transfer (a file, a media item, the backup) only must not stall.
    enum class ReplyKind { Call, Transfer };
    QCoro::Task<Reply> raw(QString path, QString method, std::optional<QByteArray> body, QString type,
                           QString token, ReplyKind kind = ReplyKind::Transfer);
    // As raw, with the body (bytes, or a device made per attempt) carried by `carrier`.
    QCoro::Task<Reply> rawCarrying(QString path, QString method, HttpRequest carrier, QString type,
                                   QString token);
    static QJsonObject parse(const Reply& reply);

    QCoro::Task<> authenticate();
    QCoro::Task<QJsonObject> hub(QString path);
    void validate(const QJsonObject& reply);
    QCoro::Task<> rotate();
    QCoro::Task<> persist();
    QCoro::Task<> signInWithPortal(AccountGuard guard);
    void prune(double now);

    // Selects a chat: the composer's text is kept for the chat it was typed in, and the chat's own shows.
    void select(qint64 chat);
    QCoro::Task<> openDirect(qint64 user);
    QCoro::Task<> attachFile(QString path);
    // Sends a file of a known size while it is sealed; nothing when it has no size or changed meanwhile.
    QCoro::Task<std::optional<Upload>> uploadWhileSealing(QFileInfo info, QByteArray key, QByteArray nonce);
    // Reads and seals the whole file, then sends it.
    QCoro::Task<Upload> uploadSealedWhole(QString path, QByteArray key, QByteArray nonce);
    QCoro::Task<> liveAttempt(qint64 run);
    QCoro::Task<> receiveEvents(qint64 run, std::shared_ptr<LiveSocket> socket);
    void afterConnection(qint64 run);
    bool loopMayRun(qint64 run) const;
    QCoro::Task<> event(ChatEvent event);
    QCoro::Task<> openNotified();
    // Downloads the history backup, opens it with `code` and adds the entries this device lacks; stores
    // the code as typed. All or nothing.
    QCoro::Task<> restoreCode(QString code);
    QCoro::Task<> restoreAndReload(QString code);
    QCoro::Task<> saveDownload(QJsonObject payload, QString target);
    QCoro::Task<> sendText();
    // Encrypts (or, in a plain chat, wraps) the payload for every device of `chat` and posts it; the
    // chat must still be in the list. Caches what it sent under the new message's id.
    QCoro::Task<> sendPayload(qint64 chat, QJsonObject payload);
    // The shown form of one message row, or nothing for a reaction; fills the payload cache.
    std::optional<Row> shownMessage(qint64 chat, const QJsonObject& row, const ChatKey& identity);

    ChatDeviceState state_;
    QString owner_;
    bool hasBackup_ = false;
    QHash<qint64, QString> drafts_;
    QString postNonce_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString postIdentity_;
    QString next_;
    PortalAccount& account_;
    const qint64 generation_;
    bool visible_ = false;
    bool restored_ = false;
    qint64 revision_ = 0;
    std::shared_ptr<SignIn> authTask_;
    qint64 liveRun_ = 0; // raised by every start and stop; an attempt of another run ends
    bool liveRunning_ = false;
    int liveFailures_ = 0;               // attempts in a row that made no connection
    std::unique_ptr<QObject> livePause_; // the pause before the next attempt; its end drops it
    std::shared_ptr<LiveSocket> liveSocket_;
    std::unique_ptr<QObject> pingContext_; // the pings of the current connection

    ChatServices services_;
    // Shared with the saves and loads in flight, which may outlive the store.
    std::shared_ptr<ChatVault> vault_;
    // Saves run one at a time: the last one started, which a later save waits for.
    QFuture<void> lastSave_;
};
