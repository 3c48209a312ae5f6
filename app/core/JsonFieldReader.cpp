#include "JsonFieldReader.h"

JsonFieldReader::JsonFieldReader(const QJsonObject& object, Keys keys) {
    if (keys == Keys::Exact) {
        object_ = object;
        return;
    }
    for (auto it = object.begin(); it != object.end(); ++it)
        object_.insert(camelCase(it.key()), it.value());
}

QString JsonFieldReader::camelCase(const QString& snakeKey) {
    if (!snakeKey.contains(u'_'))
        return snakeKey;
    QString result;
    result.reserve(snakeKey.size());
    bool upperNext = false;
    for (QChar c : snakeKey) {
        if (c == u'_' && !result.isEmpty()) {
            upperNext = true;
            continue;
        }
        result.append(upperNext ? c.toUpper() : c);
        upperNext = false;
    }
    return result;
}

std::optional<qint64> JsonFieldReader::wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b) // toInteger gives the default back only for a value that is no 64-bit whole number
        return std::nullopt;
    return a;
}

bool JsonFieldReader::boolean(const QString& member) {
    const auto v = optionalBoolean(member);
    if (!v)
        failed_ = true;
    return v.value_or(false);
}

qint64 JsonFieldReader::integer(const QString& member) {
    const auto v = optionalInteger(member);
    if (!v)
        failed_ = true;
    return v.value_or(0);
}

QString JsonFieldReader::string(const QString& member) {
    const auto v = optionalString(member);
    if (!v)
        failed_ = true;
    return v.value_or(QString());
}

QJsonObject JsonFieldReader::object(const QString& member) {
    const auto v = optionalObject(member);
    if (!v)
        failed_ = true;
    return v.value_or(QJsonObject());
}

QJsonArray JsonFieldReader::array(const QString& member) {
    const auto v = optionalArray(member);
    if (!v)
        failed_ = true;
    return v.value_or(QJsonArray());
}

std::optional<bool> JsonFieldReader::optionalBoolean(const QString& member) {
    const QJsonValue v = object_.value(member);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool()) {
        failed_ = true;
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<qint64> JsonFieldReader::optionalInteger(const QString& member) {
    const QJsonValue v = object_.value(member);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const auto n = wholeNumber(v);
    if (!n)
        failed_ = true;
    return n;
}

std::optional<QString> JsonFieldReader::optionalString(const QString& member) {
    const QJsonValue v = object_.value(member);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        failed_ = true;
        return std::nullopt;
    }
    return v.toString();
}

std::optional<QJsonObject> JsonFieldReader::optionalObject(const QString& member) {
    const QJsonValue v = object_.value(member);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject()) {
        failed_ = true;
        return std::nullopt;
    }
    return v.toObject();
}

std::optional<QJsonArray> JsonFieldReader::optionalArray(const QString& member) {
    const QJsonValue v = object_.value(member);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray()) {
        failed_ = true;
        return std::nullopt;
    }
    return v.toArray();
}
