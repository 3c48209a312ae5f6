#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification service of our own on the session bus, on a connection of its own, for tests run
// under dbus-run-session. It records what it is asked and clicks on demand.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id = 0;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit FakeNotificationService(QStringList capabilities = {QStringLiteral("actions")});
    ~FakeNotificationService() override;
    bool registered() const { return registered_; }

    QList<Shown> shown;
    QList<uint> closed;

    void click(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }
    void closeByUser(uint id) { emit NotificationClosed(id, 2); }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities() { return capabilities_; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QStringList capabilities_;
    uint next_ = 1;
    bool registered_ = false;
};
