#pragma once

#include "VPNNode.h"
#include "VPNOverview.h"

#include <QString>
#include <optional>

// Subscriptions and servers for the tests of the VPN card and the panels.
namespace VPNSamples {

// Active and with a connection link: usable on this computer.
inline VPNSubscription subscription(qint64 id, const QString& email,
                                    std::optional<qint64> expiresAt = std::nullopt) {
    VPNSubscription s;
    s.id = id;
    s.email = email;
    s.active = true;
    s.hasConnectionLink = true;
    s.expiresAt = expiresAt;
    return s;
}

// A server on loopback.
inline VPNNode node(const QString& id, const QString& name, int port = 443) {
    VPNNode n;
    n.id = id;
    n.name = name;
    n.host = QStringLiteral("127.0.0.1");
    n.port = port;
    return n;
}

} // namespace VPNSamples
