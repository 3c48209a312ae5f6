#pragma once

#include "ApiTunnel.h"
#include "Scheduler.h"
#include "StreamSockets.h"

#include <unistd.h>

// A loopback port that nobody listens on.
inline quint16 unusedLoopbackPort() {
    const int fd = StreamSockets::listenLoopback(0);
    const quint16 port = StreamSockets::localPort(fd);
    ::close(fd);
    return port;
}

// Settings of the portal's DNS tunnel for tests: the stand-in client (an empty path: no client, so the
// tunnel never starts), resolvers and a zone that nothing contacts, no resolver file, the VPN server
// domain on a loopback address, and client and relay ports of its own, so that tests running side by side
// never reach each other's tunnel.
inline ApiTunnel::Settings testTunnelSettings(const QString& program = QStringLiteral(FAKE_DNSTT_CLIENT)) {
    ApiTunnel::Settings settings;
    settings.vpnServerDomain = QStringLiteral("127.0.0.2");
    settings.tunnel.program = program;
    settings.tunnel.fixedResolvers = {QStringLiteral("192.0.2.1:53"), QStringLiteral("192.0.2.2:53")};
    settings.tunnel.resolverFile = QStringLiteral("/nonexistent/resolv.conf");
    settings.tunnel.zone = QStringLiteral("a.tunnel.test");
    settings.tunnel.publicKey = QString(64, u'a');
    settings.tunnel.clientPort = unusedLoopbackPort();
    do
        settings.tunnel.relayPort = unusedLoopbackPort();
    while (settings.tunnel.relayPort == settings.tunnel.clientPort);
    return settings;
}

// A tunnel that never starts, for tests that only go direct.
struct NoTunnel {
    NoTunnel(HttpTransport& transport, const Clock& clock)
        : tunnel(transport, clock, scheduler, testTunnelSettings(QString())) {}
    SystemScheduler scheduler;
    ApiTunnel tunnel;
};
