#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// Strict reading of a JSON record: a required member that is missing or of the wrong JSON type, or an
// optional member of the wrong type, marks the whole record as failed. Optional members read as none
// when missing or null. Nothing gets a default.
class JsonFieldReader {
public:
    enum class Keys {
        Exact,        // keys exactly as the member names
        SnakeToCamel, // "expires_at" fills expiresAt; a key without "_" fills the member of that name
    };

    explicit JsonFieldReader(const QJsonObject& object, Keys keys = Keys::Exact);

    bool boolean(const QString& member);
    qint64 integer(const QString& member);
    QString string(const QString& member);
    QJsonObject object(const QString& member);
    QJsonArray array(const QString& member);

    std::optional<bool> optionalBoolean(const QString& member);
    std::optional<qint64> optionalInteger(const QString& member);
    std::optional<QString> optionalString(const QString& member);
    std::optional<QJsonObject> optionalObject(const QString& member);
    std::optional<QJsonArray> optionalArray(const QString& member);

    // Marks the record as failed, for a nested record that did not decode.
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }

    // Whole numbers only: 3 and 3.0 read as 3, 3.5 and values beyond 64 bits are the wrong type.
    static std::optional<qint64> wholeNumber(const QJsonValue& value);
    static QString camelCase(const QString& snakeKey);

private:
    // The member converted, none when missing or null; a wrong type also marks the record failed.
    template <typename Convert>
    auto read(const QString& member, Convert convert) -> decltype(convert(QJsonValue()));
    // A required member's value; a missing one marks the record failed.
    template <typename T>
    T require(const std::optional<T>& value);

    QJsonObject object_;
    bool failed_ = false;
};
