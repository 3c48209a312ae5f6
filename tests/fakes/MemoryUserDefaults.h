#pragma once

#include "UserDefaults.h"

#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <functional>

// The user defaults kept in memory, for tests. rawSet() stores any JSON value, so a test can plant a
// value of the wrong type, as an older or damaged store would hold.
class MemoryUserDefaults : public UserDefaults {
public:
    // Runs on the reader's thread after each read, with the key: a test changes a setting at the very
    // moment after a reader took it. Set it before any reader runs.
    std::function<void(const QString& key)> afterRead;

    void rawSet(const QString& key, const QJsonValue& value) { store(key, value); }
    QJsonObject content() const {
        QMutexLocker lock(&mutex_);
        return content_;
    }

protected:
    QJsonValue value(const QString& key) const override {
        QJsonValue found;
        {
            QMutexLocker lock(&mutex_);
            found = content_.value(key);
        }
        if (afterRead)
            afterRead(key);
        return found;
    }
    bool store(const QString& key, const QJsonValue& value) override {
        QMutexLocker lock(&mutex_);
        if (value.isUndefined())
            content_.remove(key);
        else
            content_.insert(key, value);
        return true;
    }

private:
    mutable QMutex mutex_;
    QJsonObject content_;
};
