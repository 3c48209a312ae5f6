/*
 * Loads the chat list and the open chat's messages, and sends text to a chat, in the clear or
 * sealed for its devices. Decrypted payloads go into state_.history and are saved with the device
 * state, so a message is normally opened once and then shown from there. Since loads suspend, each
 * remembers revision_ and drops its result when another selection has raised it meanwhile. User
 * actions enter through perform, and the inner coroutines call each other directly.
 */
#include "ChatFailure.h"
#include "ChatKey.h"
#include "ChatMessageRead.h"
#include "NativeChatCrypto.h"
#include "NativeChatStore.h"
#include "SentDraft.h"
#include "Translation.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// chatPath(7, "devices") gives "/api/chats/7/devices"; a tail may carry its own query.
QString chatPath(qint64 chat, const char* tail) {
    return QStringLiteral("/api/chats/%1/%2").arg(chat).arg(QLatin1String(tail));
}

// Message 42 of chat 7 is kept as "7:42". The keys are saved with the device state, and
// restoreCode merges backup entries into the same map, so the form must not change.
QString cacheKey(qint64 chat, qint64 message) {
    return QString::number(chat) + u':' + QString::number(message);
}

// A "prekey_pub" that is null or absent leaves prekeyPub as it was built, and so is not confused
// with an empty text.
NativeChatCrypto::Device recipient(const QJsonObject& row) {
    NativeChatCrypto::Device device;
    device.id = ChatJson::text(row, QStringLiteral("id"), QString());
    device.pub = ChatJson::text(row, QStringLiteral("pub"), QString());
    device.prekeyId = ChatJson::number(row, QStringLiteral("prekey_id"));
    if (row.value(QStringLiteral("prekey_pub")).isString())
        device.prekeyPub = row.value(QStringLiteral("prekey_pub")).toString();
    return device;
}

} // namespace

// A payload without text, such as a reaction, is shown by its emoji.
QString NativeChatStore::payloadText(const QJsonObject& payload) {
    const QString said = text(payload, QStringLiteral("text"), QString());
    return said.isEmpty() ? text(payload, QStringLiteral("emoji"), QString()) : said;
}

QCoro::Task<> NativeChatStore::loadChats() {
    const AccountGuard guard = accountGuard();
    // Taken before the sign-in, so a chat opened while it runs also makes this load give way.
    const qint64 revision = revision_;
    QCoro::Task<> signIn = ensure();
    co_await std::move(signIn);
    requireAccount(guard);
    // Once per store, when a code is known and the server keeps a backup; a failure fails this load
    // and the next one tries again.
    if (!state_.recovery.isEmpty() && hasBackup_ && !restored_) {
        // The restore comes before the messages are loaded, so that texts this device cannot open
        // are already in the cache when the rows are built.
        QCoro::Task<> restoring = restoreCode(state_.recovery);
        co_await std::move(restoring);
        requireAccount(guard);
        restored_ = true;
    }
    QCoro::Task<QJsonObject> call = json(QStringLiteral("/api/chats"));
    const QJsonObject reply = co_await std::move(call);
    requireAccount(guard);
    if (revision_ != revision)
        co_return;
    chats.set(rows(reply, QStringLiteral("chats")));
    if (selectedChat() > 0)
        co_await loadMessages();
}

QCoro::Task<> NativeChatStore::loadMessages() {
    if (selectedChat() < 1)
        co_return;
    const AccountGuard guard = accountGuard();
    const qint64 chat = selectedChat();
    const qint64 revision = revision_;
    // Both are compared because select changes the chat without touching the revision, while
    // reopening the same chat changes only the revision.
    const auto stale = [this, chat, revision] { return selectedChat() != chat || revision_ != revision; };
    QCoro::Task<QJsonObject> call = json(chatPath(chat, "messages?limit=100"));
    const QJsonObject reply = co_await std::move(call);
    requireAccount(guard);
    if (stale())
        co_return;
    const ChatKey identity = ChatKey::fromDer(state_.identity);
    QList<Row> shown;
    for (const Row& row : rows(reply, QStringLiteral("messages")))
        if (std::optional<Row> message = shownMessage(chat, row.value, identity))
            shown.append(*std::move(message));
    // Opened texts are saved as well as shown because prune deletes old prekeys: a message wrapped
    // for a deleted one can no longer be opened, and its cached bytes are what still shows it.
    co_await persist();
    // The save suspends: the user may have moved on meanwhile.
    requireAccount(guard);
    if (stale())
        co_return;
    messages.set(shown);
}

// Builds the row to show and, on the way, puts newly opened bytes into state_.history without
// saving them; loadMessages saves once for all rows.
std::optional<NativeChatStore::Row> NativeChatStore::shownMessage(qint64 chat, const QJsonObject& row,
                                                                  const ChatKey& identity) {
    const qint64 id = number(row, QStringLiteral("id"));
    const QString key = cacheKey(chat, id);
    const std::optional<QByteArray> cached =
        state_.history.contains(key) ? std::optional(state_.history.value(key)) : std::nullopt;
    const auto prekey = [this](const QString& prekeyId) -> std::optional<ChatKey> {
        const auto found = state_.prekeys.constFind(prekeyId);
        if (found == state_.prekeys.constEnd())
            return std::nullopt;
        try {
            return ChatKey::fromDer(found->der);
        } catch (const ChatCryptoFailure&) {
            // A damaged prekey counts as a missing one, so it spoils the messages that need it and
            // not the whole load.
            return std::nullopt;
        }
    };
    const ChatMessageRead read = ChatMessageRead::of(row, cached, identity, state_.device, prekey);
    if (read.opened)
        state_.history.insert(key, *read.opened);
    // Tested after the insert: a reaction is cached like a message but gives no row.
    if (read.reaction)
        return std::nullopt;
    return Row{id, QJsonObject{{QStringLiteral("message"), row}, {QStringLiteral("payload"), read.payload}}};
}

// The old draft must be filed before selectedChat changes, or it would land under the new chat.
// Selecting the open chat again writes its draft and reads the same text back.
void NativeChatStore::select(qint64 chat) {
    drafts_.insert(selectedChat(), messageDraft());
    selectedChat.set(chat);
    messageDraft.set(drafts_.value(chat));
}

QCoro::Task<> NativeChatStore::openChat(qint64 chat) {
    select(chat);
    ++revision_;
    QCoro::Task<> load = perform([this] { return loadMessages(); });
    co_await std::move(load);
}

QCoro::Task<> NativeChatStore::direct(qint64 user) {
    QCoro::Task<> run = perform([this, user] { return openDirect(user); });
    co_await std::move(run);
}

QCoro::Task<> NativeChatStore::openDirect(qint64 user) {
    const AccountGuard guard = accountGuard();
    // JSON numbers travel as doubles, which hold whole numbers exactly up to 2^53.
    const QJsonObject body{{QStringLiteral("user_id"), double(user)}};
    QCoro::Task<QJsonObject> call = json(QStringLiteral("/api/chats/direct"), QStringLiteral("POST"), body);
    const QJsonObject reply = co_await std::move(call);
    requireAccount(guard);
    select(number(reply.value(QStringLiteral("chat")).toObject(), QStringLiteral("id")));
    tab.set(QStringLiteral("messages"));
    co_await loadChats();
}

QCoro::Task<> NativeChatStore::send() {
    QCoro::Task<> run = perform([this] { return sendText(); });
    co_await std::move(run);
}

// The draft is cleared only after the post has succeeded, so a failed send leaves the text in the
// field.
QCoro::Task<> NativeChatStore::sendText() {
    const QString said = messageDraft().trimmed();
    // The chat of the send is fixed now: a chat opened meanwhile neither receives it nor loses its draft.
    const qint64 chat = selectedChat();
    if (said.isEmpty() || chat < 1)
        co_return;
    const AccountGuard guard = accountGuard();
    const QJsonObject payload{{QStringLiteral("type"), QStringLiteral("text")},
                              {QStringLiteral("text"), said}};
    QCoro::Task<> posting = sendPayload(chat, payload);
    co_await std::move(posting);
    requireAccount(guard);
    if (selectedChat() == chat)
        SentDraft::clear(messageDraft, said);
    else if (SentDraft::unchanged(drafts_.value(chat), said))
        drafts_.insert(chat, QString());
    co_await loadMessages();
}

// Posts to a chat of the loaded list, whose row says whether it takes plain payloads. For other
// chats the device list is fetched anew for each send, so a device added since the last message
// gets its wrapped key too.
QCoro::Task<> NativeChatStore::sendPayload(qint64 chat, QJsonObject payload) {
    const AccountGuard guard = accountGuard();
    const QList<Row> listed = chats();
    const auto row =
        std::find_if(listed.cbegin(), listed.cend(), [chat](const Row& r) { return r.id == chat; });
    if (row == listed.cend())
        throw ChatFailure(404, L(QStringLiteral("Выберите чат.")));
    // The same bytes are sealed and cached, so the sender's cache holds exactly what the
    // recipients open.
    const QByteArray bytes = QJsonDocument(payload).toJson(QJsonDocument::Compact);

    QJsonObject body;
    if (row->value.value(QStringLiteral("plain")) == QJsonValue(true)) {
        body.insert(QStringLiteral("plain"), payload);
    } else {
        QCoro::Task<QJsonObject> call = json(chatPath(chat, "devices"));
        const QJsonObject reply = co_await std::move(call);
        requireAccount(guard);
        QList<NativeChatCrypto::Device> devices;
        for (const QJsonValue& device : reply.value(QStringLiteral("devices")).toArray())
            devices.append(recipient(device.toObject()));
        if (devices.isEmpty())
            throw ChatFailure(409, L(QStringLiteral("В чате нет доступных устройств.")));
        const ChatKey identity = ChatKey::fromDer(state_.identity);
        body = NativeChatCrypto::seal(bytes, identity, state_.device, devices).toJson();
    }

    QCoro::Task<QJsonObject> post = json(chatPath(chat, "messages"), QStringLiteral("POST"), body);
    const QJsonObject reply = co_await std::move(post);
    requireAccount(guard);
    const qint64 id = number(reply, QStringLiteral("id"));
    if (id < 1)
        co_return;
    // The next load finds the own message here and need not open its envelope. A reply without a
    // usable id leaves nothing to file it under, so it is not cached.
    state_.history.insert(cacheKey(chat, id), bytes);
    co_await persist();
}
