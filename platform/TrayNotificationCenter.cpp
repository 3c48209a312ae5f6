/*
 * Shows notifications through the tray icon and remembers the last one in shown_, which clicks,
 * removal and the delivered list all refer to.
 */
#include "TrayNotificationCenter.h"

TrayNotificationCenter::TrayNotificationCenter(QSystemTrayIcon& tray, QObject* parent)
    : NotificationCenter(parent)
    , tray_(&tray) {
    connect(&tray, &QSystemTrayIcon::messageClicked, this, [this] {
        // messageClicked does not say which message was clicked, so the remembered one is
        // reported; after its removal a click emits nothing.
        if (shown_)
            emit clicked(shown_->identifier, shown_->userInfo);
    });
}

void TrayNotificationCenter::requestAuthorization(std::function<void(bool)> answer) {
    // Answered before this returns, from what the desktop supports; the user is not asked.
    answer(tray_ && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages());
}

void TrayNotificationCenter::add(const LocalNotification& notification) {
    if (!tray_)
        return;
    shown_ = notification;
    tray_->showMessage(notification.title, notification.body);
}

void TrayNotificationCenter::removeDelivered(const QStringList& identifiers) {
    if (shown_ && identifiers.contains(shown_->identifier))
        shown_.reset();
}

QStringList TrayNotificationCenter::deliveredIdentifiers() const {
    return shown_ ? QStringList{shown_->identifier} : QStringList();
}
