/*
 * Decides what a message row shows: the cached payload if there is one and the row is unedited,
 * otherwise whatever the row's envelope opens to. Nothing is stored here; newly opened bytes are
 * handed back for the caller to cache.
 */
#include "ChatMessageRead.h"

#include "ChatJson.h"

ChatMessageRead ChatMessageRead::of(const QJsonObject& row, const std::optional<QByteArray>& cached,
                                    const ChatKey& identity, const QString& device,
                                    const NativeChatCrypto::PrekeyLookup& prekey) {
    ChatMessageRead read;
    std::optional<QByteArray> bytes = cached;
    if (!cached || ChatJson::number(row, QStringLiteral("edited")) >= 1) {
        std::optional<QString> wrapped;
        if (row.value(QStringLiteral("wrapped")).isString())
            wrapped = row.value(QStringLiteral("wrapped")).toString();
        const std::optional<QByteArray> opened = NativeChatCrypto::open(
            ChatJson::text(row, QStringLiteral("iv"), QString()),
            ChatJson::text(row, QStringLiteral("ct"), QString()), wrapped,
            ChatJson::text(row, QStringLiteral("sender_device"), QString()),
            ChatJson::text(row, QStringLiteral("sender_pub"), QString()), identity, device, prekey);
        // Bytes that open but are no JSON object count as unopened. The cached version therefore
        // stays on show and is not overwritten in the cache.
        if (opened && ChatJson::object(*opened)) {
            read.opened = opened;
            bytes = opened;
        }
    }
    read.payload = bytes ? ChatJson::object(*bytes).value_or(QJsonObject()) : QJsonObject();
    read.reaction = read.payload.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("reaction"));
    return read;
}
