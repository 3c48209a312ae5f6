#pragma once

#include "ChildProcess.h"
#include "EngineConfigSource.h"
#include "HelperPaths.h"
#include "ServiceLog.h"
#include "VPNNode.h"
#include "VPNServiceWire.h"
#include "VPNSystemDNS.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

// The root daemon: serves the wire protocol to one user on its Unix socket, runs and watches the
// engine, keeps the tunnel's DNS entry and the service log. One object per process.
class VelmoraVPNHelper {
public:
    static constexpr int protocolVersion = 28;
    static constexpr int exitUsage = 78;    // wrong user or arguments
    static constexpr int exitSoftware = 70; // the socket cannot be set up
    static constexpr qsizetype replyMaxBytes = 1000;
    static constexpr qsizetype uriMaxBytes = 16'000;
    static constexpr std::chrono::seconds requestTimeout{5};
    // The whole of one reply. With the request's 5 s, a client queued behind one that reads slowly still
    // hears back within its own 12 s receive time-out.
    static constexpr std::chrono::seconds replyTimeout{6};
    static constexpr std::chrono::milliseconds pollInterval{250};
    // An engine that ignores SIGTERM gets this long before SIGKILL.
    static constexpr std::chrono::milliseconds terminateGrace{1500};
    // A hung engine check must not freeze the helper.
    static constexpr std::chrono::seconds defaultCheckLimit{30};
    static inline const QByteArray genericError =
        QByteArrayLiteral("ERROR Не удалось запустить VPN. Проверьте конфигурацию и журнал службы.\n");

    // The entry: checks the user and the arguments, then serves forever. Returns only an exit status.
    static int main(int argc, char** argv, const HelperPaths& paths, const EngineConfigSource& configs);
    // The user id of "--uid N"; nothing for any other command line (N = 0 included).
    static std::optional<uid_t> parseArguments(int argc, const char* const* argv);

    VelmoraVPNHelper(HelperPaths paths, const EngineConfigSource& configs);
    ~VelmoraVPNHelper();

    // Start-up and server.
    // Binds and listens; false when the socket cannot be set up. Leaves the listening descriptor open.
    bool listen();
    // The accept loop; never returns.
    [[noreturn]] void serve();
    // One pass of the engine watchdog: notices an engine that ended by itself.
    void watchdog();
    // The network path handler: logs a changed path text.
    void pathChanged(const QString& text);

    // Commands and engine supervision.
    // Serves one accepted connection: peer check, request, action, reply.
    void handle(int fd);
    void start(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel);
    void stop();
    // Ends an engine that a killed helper before us left running.
    void stopLeftoverEngine();
    void checkConfig(const QString& path);
    // Writes the first `max` bytes of `text`; gives up quietly when the client is gone or `deadline` passes.
    static void write(int fd, const QByteArray& text, qsizetype max, QDeadlineTimer deadline);

    // Service log and bundle.
    void event(const QString& message);
    QString uptime() const;
    QString logBundle();

    // Helper state.
    uid_t allowedUID = 0;
    bool engineRunning() const;
    QString lastPath() const;
    const HelperPaths& paths() const { return paths_; }
    // How long an engine check may run; tests shorten it.
    std::chrono::milliseconds checkLimit = defaultCheckLimit;
    // Finds the engine's tunnel interface for the DNS entry; tests look for loopback instead.
    std::function<QString()> tunnelInterface = [] {
        return VPNSystemDNS::interfaceWithAddress(QString::fromLatin1(VPNSystemDNS::tunnelAddress));
    };
    // The helper's pauses (the new engine's settling, the wait for its interface); tests may record them.
    std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds duration) {
        QThread::msleep(ulong(duration.count()));
    };

private:
    QByteArray startRequest(const VPNServiceWire::Command& command);
    // The selective list of a start request: the clean host names, with the marker "tg:" kept.
    std::optional<QStringList> selectiveList(const VPNServiceWire::Command& command) const;
    void writeCandidate(const QByteArray& document, bool modeMatters);
    void launchEngine();
    void setChild(std::unique_ptr<ChildProcess> child);

    const HelperPaths paths_;
    const EngineConfigSource& configs_;
    ServiceLog log_;
    int listenFd_ = -1;

    // Guards child_ and lastPath_ between the main thread and the path monitor.
    mutable QMutex stateLock_;
    std::unique_ptr<ChildProcess> child_;
    QString lastPath_;
    std::unique_ptr<VPNSystemDNS> dnsOverride_;
    QDateTime startedAt_ = QDateTime::currentDateTime();
    EngineSettings settings_;
    QThreadPool updates_;
};
