/*
 * Converts a device's state to a JSON object and back. Byte fields travel as base64 text, and the
 * numbers as JSON numbers, which are doubles. Reading is all or nothing: the helpers return
 * nothing for a value of the wrong type, and fromJson then gives up, so a caller does not get a
 * half-filled state.
 */
#include "ChatDeviceState.h"

#include "StrictBase64.h"

#include <QJsonValue>
#include <cmath>

namespace {

QString base64(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64());
}

std::optional<QByteArray> bytes(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return decodeStrictBase64(value.toString());
}

// A whole JSON number that a double carries exactly.
std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double exact = 9007199254740992.0; // 2^53
    // 12.0 passes as 12, 1.5 fails the trunc test, and 1e300 is whole but beyond the limit. Within
    // the limit the cast below cannot overflow.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > exact)
        return std::nullopt;
    return qint64(number);
}

std::optional<ChatPrekeyState> prekeyFrom(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QByteArray> der = bytes(object.value(QLatin1String("der")));
    const QJsonValue created = object.value(QLatin1String("created"));
    const QJsonValue uploaded = object.value(QLatin1String("uploaded"));
    // A missing key reads as an undefined value, which fails these type tests like a wrong type.
    // `created` may have a fraction, so it does not go through integer().
    if (!der || !created.isDouble() || !uploaded.isBool())
        return std::nullopt;
    return ChatPrekeyState{*der, created.toDouble(), uploaded.toBool()};
}

} // namespace

QJsonObject ChatDeviceState::toJson() const {
    QJsonObject prekeyObject;
    for (auto it = prekeys.begin(); it != prekeys.end(); ++it)
        prekeyObject.insert(
            it.key(),
            QJsonObject{{"der", base64(it->der)}, {"created", it->created}, {"uploaded", it->uploaded}});
    QJsonObject historyObject;
    for (auto it = history.begin(); it != history.end(); ++it)
        historyObject.insert(it.key(), base64(it.value()));
    // The casts to double are exact up to 2^53, the same range integer() accepts on reading.
    return {{"identity", base64(identity)}, {"token", token},          {"device", device},
            {"user", double(user)},         {"recovery", recovery},    {"current", double(current)},
            {"prekeys", prekeyObject},      {"history", historyObject}};
}

std::optional<ChatDeviceState> ChatDeviceState::fromJson(const QJsonObject& object) {
    const auto value = [&object](const char* key) { return object.value(QLatin1String(key)); };
    const std::optional<QByteArray> identity = bytes(value("identity"));
    const std::optional<qint64> user = integer(value("user"));
    const std::optional<qint64> current = integer(value("current"));
    if (!identity || !user || !current || !value("token").isString() || !value("device").isString() ||
        !value("recovery").isString() || !value("prekeys").isObject() || !value("history").isObject())
        return std::nullopt;

    // The values follow the order of the struct's members, so reordering those means reordering
    // these. The two empty maps are filled below.
    ChatDeviceState state{*identity,
                          value("token").toString(),
                          value("device").toString(),
                          *user,
                          value("recovery").toString(),
                          *current,
                          {},
                          {}};
    const QJsonObject prekeyObject = value("prekeys").toObject();
    for (auto it = prekeyObject.begin(); it != prekeyObject.end(); ++it) {
        std::optional<ChatPrekeyState> prekey = prekeyFrom(it.value());
        if (!prekey)
            return std::nullopt;
        state.prekeys.insert(it.key(), *std::move(prekey));
    }
    const QJsonObject historyObject = value("history").toObject();
    for (auto it = historyObject.begin(); it != historyObject.end(); ++it) {
        std::optional<QByteArray> payload = bytes(it.value());
        if (!payload)
            return std::nullopt;
        // QJsonObject iterates its keys in sorted order, so the end is the right hint for the map;
        // a wrong hint would cost time, not correctness.
        state.history.insert(state.history.cend(), it.key(), *std::move(payload));
    }
    return state;
}
