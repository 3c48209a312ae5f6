#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// One local notification as the application posts it.
struct LocalNotification {
    QString identifier; // a later notification with the same identifier replaces this one
    QString threadIdentifier;
    QString title;
    QString body;
    QVariantMap userInfo; // handed back on a click
    bool timeSensitive = false;
};

// The desktop's notification service. The desktop keeps no list of what it shows, so the centre keeps
// its own registry of delivered notifications: a notification stays in it until it is removed, closed
// by the user or replaced. Used on the main thread only.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Answers on the main thread, possibly later: whether notifications may be shown.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    virtual void add(const LocalNotification& notification) = 0;
    virtual void removeDelivered(const QStringList& identifiers) = 0;
    virtual QStringList deliveredIdentifiers() const = 0;

signals:
    // The user clicked a delivered notification.
    void clicked(const QString& identifier, const QVariantMap& userInfo);
};
