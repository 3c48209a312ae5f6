// What the chat server and the disk hand the messenger: envelopes, base64 texts, the device-state
// document, reply objects (feed replies among them), message rows, live events, history backups and request
// paths must be taken without crashing, and what passes must be sound.
#include "ChatDeviceState.h"
#include "ChatEvent.h"
#include "ChatFailure.h"
#include "ChatFeedReplies.h"
#include "ChatHistoryBackup.h"
#include "ChatJson.h"
#include "ChatKey.h"
#include "ChatMessageRead.h"
#include "ChatPaths.h"
#include "NativeChatCrypto.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <cstddef>
#include <cstdint>

namespace {

struct Keys {
    ChatKey identity = ChatKey::generate();
    ChatKey prekey = ChatKey::generate();
    QString senderPub = ChatKey::generate().publicText();
};

// The query of `path` as a server reads it off the wire: the path made into an address as the transport
// does, split at "&" and each pair's first "=", percent forms turned back into bytes read as UTF-8. Not
// QUrlQuery: it leaves non-characters such as U+1FFFF in percent form, where any server decodes them.
std::optional<QList<std::pair<QString, QString>>> serverQuery(const QString& path) {
    const QUrl url(QStringLiteral("https://chat.example") + path, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const auto decoded = [](const QByteArray& form) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(form));
    };
    QList<std::pair<QString, QString>> pairs;
    for (const QByteArray& pair : url.query(QUrl::FullyEncoded).toUtf8().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        pairs.append({decoded(pair.left(equals)), decoded(pair.mid(equals + 1))});
    }
    return pairs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Keys keys;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    try {
        (void)NativeChatCrypto::bytes(text);
    } catch (const ChatCryptoFailure&) {
    }

    // An envelope as "iv|ct|wrapped": whatever it holds, open gives a result or none.
    const QStringList parts = text.split(u'|');
    if (parts.size() >= 3) {
        const auto lookup = [](const QString& id) -> std::optional<ChatKey> {
            if (id == u"1")
                return keys.prekey;
            return std::nullopt;
        };
        (void)NativeChatCrypto::open(parts[0], parts[1], parts[2], QStringLiteral("a"), keys.senderPub,
                                     keys.identity, QStringLiteral("b"), lookup);
    }

    // A document that reads must read back the same after writing.
    if (const std::optional<ChatDeviceState> state = ChatDeviceState::fromDocument(bytes)) {
        if (ChatDeviceState::fromDocument(state->document()) != state)
            __builtin_trap();
    }

    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        (void)ChatJson::text(object, it.key(), QString());
        (void)ChatJson::number(object, it.key());
        (void)ChatJson::rows(object, it.key());
    }

    // Feed replies: a thread lists its post before the replies, the read marker is the largest id.
    const QList<ChatRow> thread = ChatFeedReplies::thread(object);
    const QList<ChatRow> replies = ChatJson::rows(object, QStringLiteral("replies"));
    if (thread.size() != replies.size() + (object.value(QStringLiteral("post")).isObject() ? 1 : 0))
        __builtin_trap();
    const QList<ChatRow> items = ChatFeedReplies::page(object).items;
    if (const std::optional<qint64> through = ChatFeedReplies::readThrough(items)) {
        for (const ChatRow& row : items)
            if (row.id > *through)
                __builtin_trap();
    } else if (!items.isEmpty()) {
        __builtin_trap();
    }
    (void)ChatFeedReplies::profile(object);
    (void)ChatFeedReplies::toggled(object, QStringLiteral("is_likes"));

    // Any search text and cursor make a feed path the rules accept, and arrive as they were typed.
    const QString page = ChatFeedReplies::pagePath(size % 2 == 1, text, text);
    if (page.size() <= 4096) {
        if (!ChatPaths::allowed(page, QStringLiteral("GET")) || !ChatPaths::publicRead(page))
            __builtin_trap();
        const std::optional<QList<std::pair<QString, QString>>> query = serverQuery(page);
        if (!query || query->size() != 3 || query->at(1) != std::pair(QStringLiteral("q"), text) ||
            query->at(2) != std::pair(QStringLiteral("cursor"), text))
            __builtin_trap();
    }

    // A message row: a cached payload is shown as it is unless the row was edited; what opens is one
    // JSON object; a reaction is never shown.
    const QByteArray cachedBytes = R"({"type":"text","text":"cached"})";
    for (const std::optional<QByteArray>& cached :
         {std::optional<QByteArray>(), std::optional(cachedBytes)}) {
        const ChatMessageRead read =
            ChatMessageRead::of(object, cached, keys.identity, QStringLiteral("b"),
                                [](const QString&) { return std::optional(keys.prekey); });
        if (read.opened && !ChatJson::object(*read.opened))
            __builtin_trap();
        if (cached && ChatJson::number(object, QStringLiteral("edited")) < 1 &&
            (read.opened || read.payload != ChatJson::object(cachedBytes)))
            __builtin_trap();
        if (read.reaction !=
            (read.payload.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("reaction"))))
            __builtin_trap();
    }

    if (const std::optional<ChatEvent> event = ChatEvent::read(bytes)) {
        if (event->chat < 1 || (!event->call && (event->ring || event->video)))
            __builtin_trap();
    }

    // An opened history backup: all entries or none, each a cache key and one JSON object.
    try {
        static const QRegularExpression key(QStringLiteral("\\A[0-9]+:[0-9]+\\z"));
        const QMap<QString, QByteArray> entries = ChatHistoryBackup::entries(bytes);
        if (entries.size() > 50000)
            __builtin_trap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            if (!key.match(it.key()).hasMatch() || !ChatJson::object(it.value()))
                __builtin_trap();
    } catch (const ChatFailure&) {
    }

    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
        const QString path = text.left(text.indexOf(u'?') < 0 ? text.size() : text.indexOf(u'?'));
        if (ChatPaths::allowed(text, QString::fromLatin1(method)) &&
            (!text.startsWith(u"/api/") || path.contains(u"..") || text.contains(u'#') ||
             text.contains(u'\\')))
            __builtin_trap();
    }
    return 0;
}
