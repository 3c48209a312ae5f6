/*
 * Takes the desktop's notification name on the session bus and serves its calls through the
 * exported slots, recording them in `shown` and `closed`; its signals travel back over the same
 * connection.
 */
#include "FakeNotificationService.h"

using namespace Qt::StringLiterals;

FakeNotificationService::FakeNotificationService(QStringList capabilities)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-notification-service"_s))
    , capabilities_(std::move(capabilities)) {
    // The object goes up before the name, so a client that sees the name finds the object. The
    // first failing step, such as a name already taken, leaves this false.
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(u"/org/freedesktop/Notifications"_s, this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(u"org.freedesktop.Notifications"_s);
}

FakeNotificationService::~FakeNotificationService() {
    bus_.unregisterService(u"org.freedesktop.Notifications"_s);
    bus_.unregisterObject(u"/org/freedesktop/Notifications"_s);
    // The connection's name is fixed, so it is given up for a later instance to connect anew.
    QDBusConnection::disconnectFromBus(u"fake-notification-service"_s);
}

uint FakeNotificationService::Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                                     const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int) {
    // A replacement keeps its id: calls replacing 0, 1 and 0 return 1, 1 and 2.
    const uint id = replacesId != 0 ? replacesId : next_++;
    shown.append({id, replacesId, summary, body, actions, hints});
    return id;
}

void FakeNotificationService::CloseNotification(uint id) {
    closed.append(id);
    // In the notification specification, reason 3 means closed by this call.
    emit NotificationClosed(id, 3);
}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version,
                                                      QString& specVersion) {
    vendor = u"VelmoraHub tests"_s;
    version = u"1"_s;
    specVersion = u"1.2"_s;
    return u"fake-notification-service"_s;
}
