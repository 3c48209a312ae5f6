/*
 * Asks the session bus whether the name is registered; a missing bus, a failed call and an unowned
 * name all give false.
 */
#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

bool sessionBusHasName(const QString& name) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(name);
    return registered.isValid() && registered.value();
}
