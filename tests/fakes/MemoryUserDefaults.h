#pragma once

#include "UserDefaults.h"

#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

// The user defaults kept in memory, for tests. rawSet() stores any JSON value, so a test can plant a
// value of the wrong type, as an older or damaged store would hold.
class MemoryUserDefaults : public UserDefaults {
public:
    void rawSet(const QString& key, const QJsonValue& value) { store(key, value); }
    QJsonObject content() const {
        QMutexLocker lock(&mutex_);
        return content_;
    }

protected:
    QJsonValue value(const QString& key) const override {
        QMutexLocker lock(&mutex_);
        return content_.value(key);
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
