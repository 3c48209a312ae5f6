/*
 * Typed settings over a JSON object. The getters fetch through value() and check the JSON type, so
 * a missing key, which arrives as undefined, and a value of another type both give nullopt; the
 * setters and remove() go through store(). FileUserDefaults supplies both ends: it loads the file
 * once on construction, answers reads from memory and rewrites the whole file on each change, with
 * one mutex guarding the object.
 */
#include "UserDefaults.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QStandardPaths>
#include <unistd.h>

namespace {

std::optional<qint64> asInteger(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() falls back to its argument for a fraction or an out-of-range number: two different
    // fallbacks agree only for a real integer.
    const qint64 a = value.toInteger(0);
    // For 2.5 the two calls give 0 and 1, so it is refused; for 3.0 both give 3.
    if (a != value.toInteger(1))
        return std::nullopt;
    return a;
}

} // namespace

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    const QJsonValue v = value(key);
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<qint64> UserDefaults::intValue(const QString& key) const {
    return asInteger(value(key));
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const {
    const QJsonValue v = value(key);
    // JSON has a single number type, so a value stored by setInt() can be read here as well.
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    const QJsonValue v = value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const {
    const QJsonValue v = value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : v.toArray()) {
        // One element of another type voids the whole list instead of being skipped; an empty
        // array still gives an empty list.
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

std::optional<QList<qint64>> UserDefaults::intListValue(const QString& key) const {
    const QJsonValue v = value(key);
    if (!v.isArray())
        return std::nullopt;
    QList<qint64> list;
    for (const QJsonValue& element : v.toArray()) {
        const std::optional<qint64> number = asInteger(element);
        if (!number)
            return std::nullopt;
        list.append(*number);
    }
    return list;
}

std::optional<QJsonObject> UserDefaults::objectValue(const QString& key) const {
    const QJsonValue v = value(key);
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

bool UserDefaults::setBool(const QString& key, bool value) {
    return store(key, value);
}

bool UserDefaults::setInt(const QString& key, qint64 value) {
    return store(key, value);
}

bool UserDefaults::setDouble(const QString& key, double value) {
    return store(key, value);
}

bool UserDefaults::setString(const QString& key, const QString& value) {
    return store(key, value);
}

bool UserDefaults::setStringList(const QString& key, const QStringList& value) {
    return store(key, QJsonArray::fromStringList(value));
}

bool UserDefaults::setIntList(const QString& key, const QList<qint64>& value) {
    QJsonArray array;
    for (qint64 number : value)
        array.append(number);
    return store(key, array);
}

bool UserDefaults::setObject(const QString& key, const QJsonObject& value) {
    return store(key, value);
}

bool UserDefaults::remove(const QString& key) {
    // FileUserDefaults::store() takes undefined as the request to delete the key, so it is not
    // saved as a value.
    return store(key, QJsonValue(QJsonValue::Undefined));
}

FileUserDefaults::FileUserDefaults(QString path)
    : path_(std::move(path)) {
    // A file that cannot be opened, as on a first start, leaves content_ empty.
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly))
        content_ = QJsonDocument::fromJson(file.readAll()).object(); // not an object: empty
}

QString FileUserDefaults::standardPath() {
    // The generic location carries no application name, so the folder is spelled out here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/VelmoraHub/user-defaults.json");
}

QJsonValue FileUserDefaults::value(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return content_.value(key);
}

// The object changes before the file is written: on false, reads already return the new value, and
// the next successful store() writes it too.
bool FileUserDefaults::store(const QString& key, const QJsonValue& value) {
    QMutexLocker lock(&mutex_);
    if (value.isUndefined())
        content_.remove(key);
    else
        content_.insert(key, value);
    // Written under the lock, so the file always ends with the last change.
    return writeFile(content_);
}

// Takes no lock itself; store() calls it with mutex_ held.
bool FileUserDefaults::writeFile(const QJsonObject& content) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return false;
        // Owner-only access is set just on a folder made here; one that already exists keeps its
        // permissions.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return AtomicFile::write(path_, QJsonDocument(content).toJson(QJsonDocument::Indented), 0600);
}
