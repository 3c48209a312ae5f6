/*
 * Reads reply fields of uncertain type without throwing: the JSON type is tested first, and a
 * mismatch gives the caller's fallback, 0, an empty list or nothing. rows takes its ids through
 * number, so a row whose id cannot be read is kept with id 0.
 */
#include "ChatJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace ChatJson {

QString text(const QJsonObject& object, const QString& key, const QString& fallback) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

qint64 number(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble()) {
        // -2.7 becomes -2. 2^63 fits a double but not qint64, hence >= at the upper end; casting a
        // value out of range would be undefined.
        const double truncated = std::trunc(value.toDouble());
        // Outside the 64-bit range a number has no integer value here.
        if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 ||
            truncated >= 9223372036854775808.0)
            return 0;
        return qint64(truncated);
    }
    if (!value.isString())
        return 0;
    const QString digits = value.toString();
    const qsizetype start = digits.startsWith(u'+') || digits.startsWith(u'-') ? 1 : 0;
    if (digits.size() == start)
        return 0;
    // Checked by hand because toLongLong also accepts surrounding spaces: "-15" gives -15, " 15"
    // gives 0.
    for (qsizetype i = start; i < digits.size(); ++i) {
        if (digits[i] < u'0' || digits[i] > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 parsed = digits.toLongLong(&ok, 10);
    // ok is false on overflow: "9223372036854775808" gives 0.
    return ok ? parsed : 0;
}

QList<ChatRow> rows(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return {};
    QList<ChatRow> result;
    for (const QJsonValue& element : value.toArray()) {
        // One bad element empties the whole list, including the rows already read.
        if (!element.isObject())
            return {};
        const QJsonObject entry = element.toObject();
        result.append(ChatRow{number(entry, QStringLiteral("id")), entry});
    }
    return result;
}

std::optional<QJsonObject> object(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace ChatJson
