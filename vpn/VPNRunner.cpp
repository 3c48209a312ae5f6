/*
 * Controls the VPN helper by exchanging short text commands with it. Connecting first checks the
 * server's configuration, then makes sure a helper of the expected version answers, installing it
 * if needed, then settles the DNS tunnel and finally sends the start request. ping() underlies
 * most of this: it returns the helper's version, or nothing when the exchange throws VPNError. The
 * socket, pauses and system facts come through VPNRunnerSystem, so they can be substituted.
 */
#include "VPNRunner.h"

#include "EntryPick.h"
#include "SelectiveSettings.h"
#include "SystemPaths.h"
#include "VPNError.h"
#include "VPNServiceSocket.h"
#include "VPNText.h"
#include "WatchedProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <unistd.h>

using namespace Qt::StringLiterals;

VPNRunnerSystem VPNRunnerSystem::standard() {
    VPNRunnerSystem system;
    // The real and effective users can differ: a set-user-ID root program keeps its caller in
    // realUser while runsAsRoot is true.
    system.realUser = ::getuid();
    system.runsAsRoot = ::geteuid() == 0;
    system.resources = QCoreApplication::applicationDirPath();
    system.temporaryFolder = QDir::tempPath();
    system.exchange = [](const VPNServiceWire::Command& command, qsizetype replyMax) {
        return VPNServiceSocket::send(command, replyMax);
    };
    system.pause = [](std::chrono::milliseconds duration) { QThread::msleep(ulong(duration.count())); };
    system.publicResolvers = VPNRunner::yandexDNS;
    return system;
}

// The daemon paths are built from system_, not from the moved-from parameter, so system_ has to be
// declared before daemon_ in the class.
VPNRunner::VPNRunner(EntryPick& entries, SelectiveSettings& selective, VPNRunnerSystem system)
    : entries_(entries)
    , selective_(selective)
    , system_(std::move(system))
    , daemon_(HelperDaemon::underRoot(system_.systemRoot)) {}

VPNRunner::~VPNRunner() {
    stopDNSTunnel();
    // Waits until outstanding restart work has finished before the members are destroyed.
    restarts_.waitForDone();
}

void VPNRunner::connect(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel) {
    // With the DNS tunnel the record is used as it came; the entry pick applies to direct
    // connections only.
    const VPNNode server = dnsTunnel ? node : entries_.apply(node);
    // Refuses a server the engine could not run before the helper is asked anything.
    VPNConfig::make(server, mode, dnsTunnel);

    // No answer also differs from the expected version. So a silent helper with a unit file ends
    // in an error, a silent one without a unit file is installed, and one reporting another
    // version is replaced.
    if (const std::optional<QString> version = ping(); version != helperVersion) {
        // An older helper is replaced; one that does not answer at all is left to the user's repair.
        if (!version && QFileInfo::exists(daemon_.unitPath(QString::fromLatin1(SystemPaths::helperLabel))))
            throw VPNError::command(
                vpnText(u"VPN-служба уже установлена, но не отвечает. Нажмите «Восстановить "
                        u"VPN-службу» для её исправления."_s));
        installOnce();
        if (!waitForHelper())
            throw VPNError::command(vpnText(u"Системная служба установлена, но не запущена. Проверьте журнал "
                                            u"VelmoraHub и разрешения системы."_s));
    }

    if (dnsTunnel) {
        // The lock covers both the wish for a tunnel and its launch, and is released at the end of
        // this block, before the helper is contacted.
        const std::unique_lock lock = takeTunnelLock();
        wantDNSTunnel_ = true;
        launchDNSTunnel();
    } else {
        stopDNSTunnel();
    }

    // From here a thrown error or any reply but "OK" stops the tunnel on the way out; only a
    // successful start dismisses the guard.
    auto stopTunnel = qScopeGuard([this] { stopDNSTunnel(); });
    const QString reply = system_.exchange(startRequest(server, mode, dnsTunnel), VPNServiceWire::maxBytes);
    if (reply != u"OK")
        throw VPNError::command(reply);
    stopTunnel.dismiss();
}

VPNServiceWire::Command VPNRunner::startRequest(const VPNNode& server, VPNRoutingMode mode,
                                                bool dnsTunnel) const {
    // These routing words are the same as VPNRoutingMode::rawValue() gives; keep the two in step.
    VPNServiceWire::Command request{{u"action"_s, u"start"_s},
                                    {u"uri"_s, server.id},
                                    {u"routing"_s, mode == VPNRoutingMode::full ? u"full"_s : u"smart"_s}};
    // A selective list is sent only without the DNS tunnel, and a missing or empty one is omitted.
    // Two entries a and b travel as "a,b".
    if (dnsTunnel) {
        request.insert(u"dnstt"_s, u"1"_s);
    } else if (const std::optional<QStringList> list = selective_.forService(); list && !list->isEmpty()) {
        request.insert(u"selective"_s, list->join(u','));
    }
    return request;
}

void VPNRunner::disconnect() {
    // The guard runs on every exit, so the tunnel stops even when no helper answers or the stop
    // request fails.
    const auto stopTunnel = qScopeGuard([this] { stopDNSTunnel(); });
    if (!ping())
        return; // no helper: nothing runs
    const QString reply = system_.exchange({{u"action"_s, u"stop"_s}}, VPNServiceWire::maxBytes);
    if (reply != u"OK")
        throw VPNError::command(reply);
}

bool VPNRunner::isRunning() {
    try {
        return system_.exchange({{u"action"_s, u"status"_s}}, VPNServiceWire::maxBytes) == u"running";
    } catch (const VPNError&) {
        return false;
    }
}

std::optional<QString> VPNRunner::logs() {
    // A helper of another version may not know the request, or answer it otherwise.
    if (ping() != helperVersion)
        return std::nullopt;
    try {
        const QString reply = system_.exchange({{u"action"_s, u"logs"_s}}, VPNServiceWire::logReplyMaxBytes);
        // The prefix is five characters long, so "LOGS abc" yields "abc"; a reply without it
        // yields nothing.
        if (reply.startsWith(u"LOGS "))
            return reply.mid(5);
    } catch (const VPNError&) {
    }
    return std::nullopt;
}

// Installs without pinging first, which lets it replace the silent helper that connect() refuses
// to touch.
void VPNRunner::repair() {
    installOnce();
    if (!waitForHelper())
        throw VPNError::command(
            vpnText(u"Служба переустановлена, но не отвечает. Посмотрите журнал VelmoraVPNHelper."_s));
}

std::optional<QString> VPNRunner::ping() {
    try {
        return system_.exchange({{u"action"_s, u"ping"_s}}, VPNServiceWire::maxBytes);
    } catch (const VPNError&) {
        return std::nullopt;
    }
}

bool VPNRunner::waitForHelper() {
    for (int i = 0; i < helperWaitPings; ++i) {
        // Another version still answering does not end the wait.
        if (ping() == helperVersion)
            return true;
        system_.pause(helperWaitPause);
    }
    return false;
}
