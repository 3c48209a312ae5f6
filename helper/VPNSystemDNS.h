#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// The tunnel's DNS entry in the system configuration, alive as long as the object: systemd-resolved
// sends lookups to the engine's resolver on the tunnel interface. Where resolved does not run,
// registering is a logged no-op, since the engine's own DNS hijack still serves the tunnel.
class VPNSystemDNS {
public:
    struct System {
        QString resolvedRuntime; // resolved's runtime folder
        QString resolvectl;      // the program that sets per-link DNS
        // The name of the engine's tunnel interface, or empty while there is none.
        std::function<QString()> tunnelInterface;
        // Blocks between looks for the tunnel interface.
        std::function<void(std::chrono::milliseconds)> pause;
        std::function<void(const QString&)> log;
    };

    // The engine answers DNS here, inside its tunnel network 172.19.0.1/30.
    static constexpr char serverAddress[] = "172.19.0.2";
    // The engine's own address, which marks the tunnel interface.
    static constexpr char tunnelAddress[] = "172.19.0.1";
    // An engine may bring its interface up a moment after it starts: looks 0.1 s apart, about 3 s in all.
    static constexpr int interfaceLooks = 31;
    static constexpr std::chrono::milliseconds interfaceLookPause{100};

    // Registers the entry; an empty match domain stands for every name. Throws VPNError::command.
    explicit VPNSystemDNS(const System& system, const QString& service = QStringLiteral("VelmoraVPN"),
                          const QStringList& matchDomains = {QString()});
    ~VPNSystemDNS();
    VPNSystemDNS(const VPNSystemDNS&) = delete;
    VPNSystemDNS& operator=(const VPNSystemDNS&) = delete;

    // The name of the interface that holds the IPv4 `address`, or empty.
    static QString interfaceWithAddress(const QString& address);

private:
    bool resolvectl(const QStringList& arguments) const;

    QString resolvectlPath_;
    QString link_;
    bool registered_ = false;
};
