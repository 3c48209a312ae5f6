// The application's DNS-tunnel client for a server behind the DNS tunnel: resolver choice, launch, port
// wait, restart while wanted, and stop.
#include "ChildProcess.h"
#include "DNSTunnelResolvers.h"
#include "ProgramSearch.h"
#include "StreamSockets.h"
#include "VPNError.h"
#include "VPNRunner.h"
#include "VPNText.h"
#include "WatchedProcess.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int portWaitTries = 50;
constexpr auto portWaitPause = 100ms;
constexpr auto restartDelay = 1s;
// The pause after each failed restart attempt; the last one ends the job.
constexpr std::chrono::milliseconds restartPauses[] = {2s, 4s, 8s, 16s, 32s};
// dig gives up after one try of 2 s; this only guards against a hung program.
constexpr int digLimitMs = 10'000;
constexpr auto pkillLimit = 10s;

// A resolver file's text; an unreadable one is empty.
QString textOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

std::unique_lock<QMutex> VPNRunner::takeTunnelLock() {
    ++tunnelWaiters_;
    std::unique_lock lock(tunnelLock_);
    --tunnelWaiters_;
    return lock;
}

void VPNRunner::stopDNSTunnel() {
    const std::unique_lock lock = takeTunnelLock();
    wantDNSTunnel_ = false;
    dropClient();
}

void VPNRunner::dropClient() {
    const std::shared_ptr<WatchedProcess> client = std::move(dnsTunnel_);
    dnsTunnel_.reset();
    if (client) {
        client->terminate();
        client->waitForEnd();
    }
}

void VPNRunner::launchDNSTunnel() {
    dropClient();
    const QString program = ProgramSearch::find(programFolders(), VPNConfig::dnsTunnelProcess.toString());
    if (program.isEmpty())
        throw VPNError::command(vpnText(u"В приложении отсутствует клиент режима «Vovuz ed ozura»."_s));

    // Ends this user's clients of earlier runs and the portal's own, which starts again on its next use.
    try {
        ChildProcess::run(
            system_.pkill,
            {u"-u"_s, QString::number(system_.realUser), u"-x"_s, VPNConfig::dnsTunnelProcess.toString()},
            pkillLimit);
    } catch (const VPNError&) {
    }

    QString zone = VPNConfig::dnsTunnelDomain();
    QStringList resolvers = answering(system_.publicResolvers);
    if (resolvers.isEmpty()) {
        resolvers = answering(systemResolvers());
        zone = VPNConfig::dnsTunnelDomainSmall();
    }
    if (resolvers.isEmpty() && !system_.publicResolvers.isEmpty()) {
        resolvers = {DNSTunnelResolvers::clientForm(system_.publicResolvers.first())};
        zone = VPNConfig::dnsTunnelDomain();
    }

    const QStringList arguments{u"-udp"_s,    resolvers.join(u','),
                                u"-pubkey"_s, VPNConfig::dnsTunnelPublicKey(),
                                zone,         u"127.0.0.1:"_s + QString::number(system_.tunnelPort)};
    const quint64 generation = ++dnsTunnelGeneration_;
    dnsTunnel_ = WatchedProcess::launch(program, arguments, [this, generation] { clientEnded(generation); });

    const std::shared_ptr<WatchedProcess> client = dnsTunnel_;
    for (int i = 0; i < portWaitTries && client->isRunning(); ++i) {
        if (StreamSockets::portAnswers(system_.tunnelPort))
            return;
        system_.pause(portWaitPause);
    }
    throw VPNError::command(vpnText(u"Не удалось запустить режим «Vovuz ed ozura»."_s));
}

void VPNRunner::clientEnded(quint64 generation) {
    restarts_.start([this, generation] {
        system_.pause(restartDelay);
        restartJob(generation);
    });
}

void VPNRunner::restartJob(quint64 generation) {
    // Held through the attempts and pauses, so restarts never overlap a stop or a connect's launch.
    QMutexLocker lock(&tunnelLock_);
    if (!wantDNSTunnel_ || !dnsTunnel_ || dnsTunnelGeneration_ != generation)
        return; // stopped, or replaced by a newer launch
    for (const std::chrono::milliseconds pause : restartPauses) {
        // A disconnect or a connect must not wait through every attempt and pause: it decides what
        // runs next.
        if (tunnelWaiters_ > 0)
            return;
        try {
            launchDNSTunnel();
            return;
        } catch (const VPNError&) {
        }
        system_.pause(pause);
    }
}

QStringList VPNRunner::answering(const QStringList& resolvers) const {
    // In parallel, so one pass costs one dig time-out whatever the number of resolvers.
    std::mutex slotsLock;
    std::vector<bool> answered(size_t(resolvers.size()), false);
    std::vector<std::thread> probes;
    for (qsizetype i = 0; i < resolvers.size(); ++i) {
        probes.emplace_back([&, i] {
            const bool answers = answersOurZone(resolvers[i]);
            std::lock_guard guard(slotsLock);
            answered[size_t(i)] = answers;
        });
    }
    for (std::thread& probe : probes)
        probe.join();
    QStringList result;
    for (qsizetype i = 0; i < resolvers.size(); ++i) {
        if (answered[size_t(i)])
            result << DNSTunnelResolvers::clientForm(resolvers[i]);
    }
    return result;
}

bool VPNRunner::answersOurZone(const QString& resolver) const {
    // The tunnel server is authoritative for the whole domain and answers for it with the domain's SOA.
    const QString domain = VPNConfig::deployment.dnsTunnelDomain;
    QProcess dig;
    dig.setStandardErrorFile(QProcess::nullDevice());
    dig.start(system_.dig,
              {u"+time=2"_s, u"+tries=1"_s, u'@' + resolver,
               DNSTunnelResolvers::probeName(QRandomGenerator::global()->generate(), domain), u"A"_s});
    if (!dig.waitForStarted(-1))
        return false;
    if (!dig.waitForFinished(digLimitMs)) {
        dig.kill();
        dig.waitForFinished(-1);
        return false;
    }
    return DNSTunnelResolvers::answersZone(QString::fromUtf8(dig.readAllStandardOutput()), domain);
}

QStringList VPNRunner::systemResolvers() const {
    const QString text = textOf(system_.resolvConf);
    // Under systemd-resolved's stub mode the file names only 127.0.0.53, which is no use outside the
    // machine; resolved lists the servers behind it in a file of its own.
    if (DNSTunnelResolvers::namesOnlyLoopback(text))
        return DNSTunnelResolvers::fromResolvConf(textOf(system_.resolvedResolvConf));
    return DNSTunnelResolvers::fromResolvConf(text);
}
