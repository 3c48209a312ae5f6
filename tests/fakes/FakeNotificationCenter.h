/*
 * `added` and `removed` keep the whole history, while `delivered_` holds what is on show: adding a
 * known identifier replaces its entry, and removing takes it out. Authorization answers are given
 * inside the request or parked in `held_` until releaseAnswers().
 */
#pragma once

#include "NotificationCenter.h"

#include <QList>
#include <QMap>
#include <functional>

// The notification centre in memory: records every request and answers authorization as the test says,
// at once or when the test releases the held answers.
class FakeNotificationCenter final : public NotificationCenter {
public:
    bool granted = true;
    bool holdAnswers = false;
    int authorizationRequests = 0;
    QList<LocalNotification> added;
    QStringList removed;

    void requestAuthorization(std::function<void(bool)> answer) override {
        ++authorizationRequests;
        if (holdAnswers)
            held_.append(std::move(answer));
        else
            answer(granted);
    }
    void add(const LocalNotification& notification) override {
        added.append(notification);
        delivered_.insert(notification.identifier, notification);
    }
    void removeDelivered(const QStringList& identifiers) override {
        for (const QString& id : identifiers) {
            // Logged even when nothing with this identifier is on show.
            removed.append(id);
            delivered_.remove(id);
        }
    }
    QStringList deliveredIdentifiers() const override { return delivered_.keys(); }

    void releaseAnswers() {
        // Emptied before answering, so a request made from within an answer waits for the next
        // release. `granted` is read now, not when the request came.
        const auto answers = std::exchange(held_, {});
        for (const auto& answer : answers)
            answer(granted);
    }
    // An identifier not on show still emits, with the userInfo of a default notification.
    void click(const QString& identifier) { emit clicked(identifier, delivered_.value(identifier).userInfo); }

private:
    QMap<QString, LocalNotification> delivered_;
    QList<std::function<void(bool)>> held_;
};
