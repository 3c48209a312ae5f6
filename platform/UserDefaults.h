#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

// The user's stored preferences: typed values by key. A value that is absent, stored with another
// type, or unreadable reads as absent, so every reader falls back to its own default. Safe to use
// from any thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    std::optional<bool> boolValue(const QString& key) const;
    // Integers only: a number with a fraction, or past the 64-bit range, reads as absent.
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    // A list with any element of another type reads as absent as a whole.
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QList<qint64>> intListValue(const QString& key) const;
    std::optional<QJsonObject> objectValue(const QString& key) const;

    // Each setter returns false when the value could not be kept durably (it still reads back
    // until the process ends).
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setIntList(const QString& key, const QList<qint64>& value);
    bool setObject(const QString& key, const QJsonObject& value);
    bool remove(const QString& key);

    // Any value as stored, Undefined when absent; for copying values between stores unchanged.
    QJsonValue rawValue(const QString& key) const { return value(key); }
    bool setRawValue(const QString& key, const QJsonValue& value) { return store(key, value); }

protected:
    // The stored value, or Undefined when the key is absent.
    virtual QJsonValue value(const QString& key) const = 0;
    // Stores the value; Undefined removes the key.
    virtual bool store(const QString& key, const QJsonValue& value) = 0;
};

// The store kept as one JSON object in a file readable by its owner only (0600, folder 0700). Every
// change replaces the file whole through a temporary file beside it, so a crash leaves the old or
// the new content, never a torn one. A file that is missing or not a JSON object reads as empty.
// The file is read once, when the store is made: keep one store per file in a process.
class FileUserDefaults : public UserDefaults {
public:
    explicit FileUserDefaults(QString path);

    // The application's store in the user's configuration folder.
    static QString standardPath();

    const QString& path() const { return path_; }

protected:
    QJsonValue value(const QString& key) const override;
    bool store(const QString& key, const QJsonValue& value) override;

private:
    bool writeFile(const QJsonObject& content) const;

    QString path_;
    mutable QMutex mutex_;
    QJsonObject content_;
};
