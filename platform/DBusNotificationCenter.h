#pragma once

#include "NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QPointer>
#include <optional>

// Notifications on the desktop's notification service (org.freedesktop.Notifications) over the session
// bus, with a click action. Where no service answers, requests go to the fallback centre, if any.
class DBusNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    explicit DBusNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    NotificationCenter* fallback = nullptr, QObject* parent = nullptr);

    void requestAuthorization(std::function<void(bool granted)> answer) override;
    void add(const LocalNotification& notification) override;
    void removeDelivered(const QStringList& identifiers) override;
    QStringList deliveredIdentifiers() const override;

private slots:
    void actionInvoked(uint serverId, const QString& action);
    void notificationClosed(uint serverId, uint reason);

private:
    struct Delivered {
        uint serverId = 0;
        QVariantMap userInfo;
        bool removeWhenKnown = false;
        bool awaitingId = false;                      // a Notify call has not been answered yet
        std::optional<LocalNotification> replacement; // sent once the service names the one it replaces
    };
    void send(const QString& id, const LocalNotification& notification);
    QString identifierOf(uint serverId) const;

    QDBusConnection bus_;
    QPointer<NotificationCenter> fallback_;
    bool serviceAnswers_ = true;
    bool bodyMarkup_ = false;
    QHash<QString, Delivered> delivered_;
};
