#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <optional>
#include <qcoro/qcorotask.h>

class Scheduler;

// How the portal's own DNS tunnel is started.
struct PortalTunnelSettings {
    QString program;            // the tunnel client's executable; empty when none was found
    QStringList fixedResolvers; // "ADDRESS:53", always handed over first and in this order
    QString resolverFile = QStringLiteral("/etc/resolv.conf");
    QString zone;               // the tunnel zone of portal access: "a." + the service's DNS-tunnel domain
    QString publicKey;          // the tunnel server's key, 64 hexadecimal digits
    quint16 clientPort = 10857; // the tunnel client listens on 127.0.0.1 here
    quint16 relayPort = 10858;  // the SOCKS5 relay listens on 127.0.0.1 here

    // The "dnstt-client" the VPN's own tunnel would run (ProgramSearch), with the service's resolvers, zone
    // and key.
    static PortalTunnelSettings standard();
};

// The application's own DNS tunnel to the portal: the tunnel client process and the local SOCKS5 relay
// in front of it, started together on first use and again whenever the client has ended. Starts run one
// at a time on a thread of the tunnel's own; callers await the result on theirs.
class PortalTunnel {
public:
    PortalTunnel(Scheduler& scheduler, PortalTunnelSettings settings);
    // Ends the relay and the client, which would otherwise outlive the application.
    ~PortalTunnel();
    PortalTunnel(const PortalTunnel&) = delete;
    PortalTunnel& operator=(const PortalTunnel&) = delete;

    // Makes sure the client runs and the relay listens; true when both are in place. A client whose
    // port does not answer within about 10 s still counts: the relay starts and the request decides.
    // False when the program is missing, cannot be launched, or the relay cannot listen.
    QCoro::Task<bool> ensureAsync();

    const PortalTunnelSettings& settings() const { return settings_; }

    // The resolvers handed to the client: the fixed ones, then the last blank- or tab-separated piece of
    // each line beginning "nameserver", with ":53" appended, skipping pieces without a "." (IPv6, comments),
    // loopback ones and repeats. Without a readable file, the fixed ones alone.
    static QStringList resolverList(const QStringList& fixed, const std::optional<QString>& resolverFileText);
    // The client's command line, reading the resolver file now.
    QStringList clientArguments() const;

private:
    class Worker;
    const PortalTunnelSettings settings_;
    QThread thread_;
    Worker* worker_;
};
