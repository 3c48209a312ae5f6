#pragma once

#include "NotificationCenter.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <optional>

// Notifications as balloon messages of the application's tray icon, where no notification service runs.
// A balloon shows one message at a time, so the registry holds the last one only.
class TrayNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    explicit TrayNotificationCenter(QSystemTrayIcon& tray, QObject* parent = nullptr);

    void requestAuthorization(std::function<void(bool granted)> answer) override;
    void add(const LocalNotification& notification) override;
    void removeDelivered(const QStringList& identifiers) override;
    QStringList deliveredIdentifiers() const override;

private:
    QPointer<QSystemTrayIcon> tray_;
    std::optional<LocalNotification> shown_;
};
