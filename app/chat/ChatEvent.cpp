/*
 * Picks the chat id, the type and the call flags out of a JSON frame, and drops the frame when the
 * id or type does not fit.
 */
#include "ChatEvent.h"

#include "ChatJson.h"

std::optional<ChatEvent> ChatEvent::read(const QByteArray& frame) {
    const std::optional<QJsonObject> object = ChatJson::object(frame);
    if (!object)
        return std::nullopt;
    const qint64 chat = ChatJson::number(*object, QStringLiteral("chat_id"));
    const QString type = ChatJson::text(*object, QStringLiteral("type"), QString());
    if (chat < 1 || (type != u"message" && type != u"call"))
        return std::nullopt;
    ChatEvent event{type == u"call", chat};
    if (event.call) {
        const QJsonValue data = object->value(QStringLiteral("data"));
        const QJsonObject fields = data.toObject();
        // Only a JSON true in `re` marks a repeat, so an offer with it missing or false still
        // rings.
        event.ring = data.isObject() &&
                     ChatJson::text(fields, QStringLiteral("kind"), QString()) == u"offer" &&
                     fields.value(QStringLiteral("re")) != QJsonValue(true);
        event.video = fields.value(QStringLiteral("video")) == QJsonValue(true);
    }
    return event;
}
