#pragma once

#include "NativeChatCrypto.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

class ChatKey;

// What one message row of the chat server shows on this device.
struct ChatMessageRead {
    QJsonObject payload;              // empty when this device reads nothing
    std::optional<QByteArray> opened; // bytes just opened (one JSON object), for the payload cache
    bool reaction = false;            // a reaction, not shown as a message

    // `cached` is the payload cache's entry of the row, taken as it is unless the row was edited
    // ("edited" above 0); an edit this device cannot open keeps showing the cached version.
    static ChatMessageRead of(const QJsonObject& row, const std::optional<QByteArray>& cached,
                              const ChatKey& identity, const QString& device,
                              const NativeChatCrypto::PrekeyLookup& prekey);
};
