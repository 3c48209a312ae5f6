#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One entry of a chat-server list: its "id" and the whole object.
struct ChatRow {
    qint64 id = 0;
    QJsonObject value;
    bool operator==(const ChatRow&) const = default;
};

// The readers of chat-server replies. Pure; they never fail.
namespace ChatJson {

// A string value unchanged (an empty one stays empty); anything else gives `fallback`.
QString text(const QJsonObject& object, const QString& key, const QString& fallback);
// A number truncated toward zero, a boolean as 1 or 0, or a string of an optional sign and ASCII digits
// that fits 64 bits; anything else gives 0.
qint64 number(const QJsonObject& object, const QString& key);
// An array of objects as rows, in order; anything else (an element that is not an object too) is empty.
QList<ChatRow> rows(const QJsonObject& object, const QString& key);
// Bytes that are one JSON object, or nothing.
std::optional<QJsonObject> object(const QByteArray& bytes);

} // namespace ChatJson
