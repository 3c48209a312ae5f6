#pragma once

#include <QString>

// The portal's device endpoints of a subscription: the list, one device ("/" + its id) and this
// computer ("/current").
inline QString devicesPath(qint64 subscriptionID) {
    return QStringLiteral("/api/miniapp/vpn/v6/subscriptions/") + QString::number(subscriptionID) +
           QStringLiteral("/devices");
}
