/*
 * Holds a copy of a JSON object, its keys rewritten if asked, and hands out members by type. Every
 * typed getter ends in one lookup, which gives none for a wrong type and sets a failure flag that
 * is never cleared. The required getters build on the optional ones and return an empty value on
 * failure, so a caller can read all its fields first but must check the flag before using them.
 */
#include "JsonFieldReader.h"

#include <QRegularExpression>
#include <QStringList>

JsonFieldReader::JsonFieldReader(const QJsonObject& object, Keys keys) {
    if (keys == Keys::Exact) {
        object_ = object;
        return;
    }
    // insert replaces an existing member, so when two keys turn into one name, as "a_b" and "aB"
    // do, the one visited later wins.
    for (auto it = object.begin(); it != object.end(); ++it)
        object_.insert(camelCase(it.key()), it.value());
}

// "__expires_at_" has its first letter at 2 and its last at 11; the words between are "expires"
// and "at", so it becomes "__expiresAt_".
QString JsonFieldReader::camelCase(const QString& snakeKey) {
    // Underscores at either end stay as they are; a key with a single word is left alone entirely.
    const qsizetype first = snakeKey.indexOf(QRegularExpression(QStringLiteral("[^_]")));
    // An empty key or one of underscores alone leaves here, which also guarantees that the
    // backward loop below meets another character and stops.
    if (first < 0)
        return snakeKey;
    qsizetype last = snakeKey.size() - 1;
    while (snakeKey[last] == u'_')
        --last;
    const QStringList words = snakeKey.mid(first, last - first + 1).split(u'_', Qt::SkipEmptyParts);
    if (words.size() == 1)
        return snakeKey;
    QString result = snakeKey.left(first) + words.first().toLower();
    for (qsizetype i = 1; i < words.size(); ++i)
        result += words[i].left(1).toUpper() + words[i].mid(1).toLower();
    return result + snakeKey.mid(last + 1);
}

std::optional<qint64> JsonFieldReader::wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // For 3.5 the two calls give 0 and 1, so it is refused. A real 0 gives 0 twice, which a single
    // call could not tell from its default.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b) // toInteger gives the default back only for a value that is no 64-bit whole number
        return std::nullopt;
    return a;
}

namespace {

template <typename T>
std::optional<T> when(bool matches, const T& value) {
    return matches ? std::optional<T>(value) : std::nullopt;
}

} // namespace

// `convert` returns an optional whose none means a wrong type; missing and null have left before
// it runs, without touching the flag.
template <typename Convert>
auto JsonFieldReader::read(const QString& member, Convert convert) -> decltype(convert(QJsonValue())) {
    const QJsonValue v = object_.value(member);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    auto converted = convert(v);
    if (!converted)
        failed_ = true;
    return converted;
}

template <typename T>
T JsonFieldReader::require(const std::optional<T>& value) {
    if (!value)
        failed_ = true;
    return value.value_or(T());
}

std::optional<bool> JsonFieldReader::optionalBoolean(const QString& member) {
    return read(member, [](const QJsonValue& v) { return when(v.isBool(), v.toBool()); });
}

std::optional<qint64> JsonFieldReader::optionalInteger(const QString& member) {
    return read(member, wholeNumber);
}

std::optional<QString> JsonFieldReader::optionalString(const QString& member) {
    return read(member, [](const QJsonValue& v) { return when(v.isString(), v.toString()); });
}

std::optional<QJsonObject> JsonFieldReader::optionalObject(const QString& member) {
    return read(member, [](const QJsonValue& v) { return when(v.isObject(), v.toObject()); });
}

std::optional<QJsonArray> JsonFieldReader::optionalArray(const QString& member) {
    return read(member, [](const QJsonValue& v) { return when(v.isArray(), v.toArray()); });
}

bool JsonFieldReader::boolean(const QString& member) {
    return require(optionalBoolean(member));
}

qint64 JsonFieldReader::integer(const QString& member) {
    return require(optionalInteger(member));
}

QString JsonFieldReader::string(const QString& member) {
    return require(optionalString(member));
}

QJsonObject JsonFieldReader::object(const QString& member) {
    return require(optionalObject(member));
}

QJsonArray JsonFieldReader::array(const QString& member) {
    return require(optionalArray(member));
}
