#pragma once

#include "HelperDaemon.h"
#include "VPNConfig.h"
#include "VPNControl.h"
#include "VPNNode.h"
#include "VPNRoutingMode.h"
#include "VPNServiceWire.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class EntryPick;
class SelectiveSettings;
class WatchedProcess;

// Everything VPNRunner reaches outside the process. Production uses standard(); tests replace parts.
struct VPNRunnerSystem {
    // One exchange with the helper: the reply line, or VPNError when the exchange failed (the
    // helper's error line included).
    using Exchange = std::function<QString(const VPNServiceWire::Command&, qsizetype replyMax)>;
    // Blocks the calling thread.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    uid_t realUser = 0;      // the user the helper serves; an application run by root is refused
    bool runsAsRoot = false; // the install script then runs without asking for approval
    QString resources;       // the application's resource folder, the first place of the outside programs
    QString systemRoot;      // "" on a real system; tests install and find programs below a temporary folder
    QString temporaryFolder; // the user's temporary directory
    QString approver = QStringLiteral("/usr/bin/pkexec");
    QString touch = QStringLiteral("/usr/bin/touch");
    Exchange exchange;
    Pause pause;

    // The DNS tunnel.
    QStringList publicResolvers; // probed first; the first is the last resort
    QString resolvConf = QStringLiteral("/etc/resolv.conf");
    // systemd-resolved's upstream servers, for when resolvConf names only its local stub.
    QString resolvedResolvConf = QStringLiteral("/run/systemd/resolve/resolv.conf");
    QString dig = QStringLiteral("/usr/bin/dig");
    QString pkill = QStringLiteral("/usr/bin/pkill");
    quint16 tunnelPort = VPNConfig::dnsTunnelLocalPort;

    // This process's users, the resources beside the executable, the helper's socket, real pauses and
    // the public resolvers of yandexDNS.
    static VPNRunnerSystem standard();
};

// The application's side of VPN control: installs and repairs the helper, connects and disconnects
// through it, reads its status and logs, and runs the application's DNS-tunnel client. Every
// operation blocks (exchanges, the install with its approval prompt, waits); call them off the main
// thread. One object serves the application.
class VPNRunner final : public VPNControl {
public:
    // The helper's version and that of the wire protocol.
    static inline const QString helperVersion = QStringLiteral("28");
    static constexpr int helperWaitPings = 20;
    static constexpr std::chrono::milliseconds helperWaitPause{200};
    // Public resolvers of an outside DNS provider, in the order they are preferred.
    static inline const QStringList yandexDNS{QStringLiteral("77.88.8.8"), QStringLiteral("77.88.8.1"),
                                              QStringLiteral("77.88.8.88"), QStringLiteral("77.88.8.2")};

    VPNRunner(EntryPick& entries, SelectiveSettings& selective, VPNRunnerSystem system);
    // Ends the DNS-tunnel client, which would otherwise outlive the application.
    ~VPNRunner() override;
    VPNRunner(const VPNRunner&) = delete;
    VPNRunner& operator=(const VPNRunner&) = delete;

    // Control. All throw VPNError but isRunning and logs.
    void connect(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel = false) override;
    void disconnect() override;
    bool isRunning() override;
    // The encoded log bundle after "LOGS "; nothing when anything fails.
    std::optional<QString> logs() override;
    // Always reinstalls, then waits for the new helper.
    void repair() override;

    // Installation.
    void installOnce();
    // The engine: the first trusted "sing-box" of the resources and the system's program folders;
    // throws VPNError::noEngine naming the places looked in.
    QString engineURL() const;
    bool checkEngine() const;
    const HelperDaemon& daemon() const { return daemon_; }

    // The DNS tunnel. Safe to call when no client runs.
    void stopDNSTunnel();

private:
    std::optional<QString> ping();
    // Up to 20 pings 0.2 s apart; true once the helper answers with the current version.
    bool waitForHelper();
    VPNServiceWire::Command startRequest(const VPNNode& server, VPNRoutingMode mode, bool dnsTunnel) const;
    QString resource(const QString& name) const;
    QString executableResource(const QString& name) const; // empty when missing or not executable
    QStringList programFolders() const; // where the engine and the DNS-tunnel client are looked for
    void checkRuleSet(const QString& name) const;
    void stopOlderHelper();

    // The DNS tunnel; the caller holds tunnelLock_ and has set wantDNSTunnel_.
    void launchDNSTunnel();
    QStringList answering(const QStringList& resolvers) const;
    bool answersOurZone(const QString& resolver) const;
    QStringList systemResolvers() const;
    void clientEnded(quint64 generation);
    void restartJob(quint64 generation);
    // tunnelLock_ for a connect or a stop; a restart job holding it gives way before its next attempt.
    std::unique_lock<QMutex> takeTunnelLock();
    // Ends and forgets the kept client; under tunnelLock_.
    void dropClient();

    EntryPick& entries_;
    SelectiveSettings& selective_;
    const VPNRunnerSystem system_;
    const HelperDaemon daemon_;

    QMutex tunnelLock_;
    std::atomic<int> tunnelWaiters_ = 0; // connects and stops waiting for tunnelLock_
    bool wantDNSTunnel_ = false;
    std::shared_ptr<WatchedProcess> dnsTunnel_;
    quint64 dnsTunnelGeneration_ = 0; // which launch the kept client came from
    QThreadPool restarts_;
};
