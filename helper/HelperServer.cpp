/*
 * Runs the daemon from start to endless service: it checks for root and a user id, builds the
 * helper, starts the path monitor, opens the socket, ends a leftover engine and then takes
 * connections one at a time on the main thread. Each turn of the serving loop first checks whether
 * the engine has ended by itself. The monitor's thread enters through pathChanged(), which reads
 * and updates the shared state under stateLock_ and logs after releasing it.
 */
#include "LeftoverEngine.h"
#include "NetworkPathMonitor.h"
#include "StartupPages.h"
#include "VPNError.h"
#include "VPNServiceSocket.h"
#include "VelmoraVPNHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int listenBacklog = 8;

} // namespace

std::optional<uid_t> VelmoraVPNHelper::parseArguments(int argc, const char* const* argv) {
    if (argc != 3 || qstrcmp(argv[1], "--uid") != 0)
        return std::nullopt;
    const char* digits = argv[2];
    // One leading plus is accepted, so "+1000" gives 1000, while a lone "+" leaves no digits and
    // is refused below.
    if (*digits == '+')
        ++digits;
    if (*digits == '\0')
        return std::nullopt;
    quint64 value = 0;
    for (const char* c = digits; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        // The range is checked after each digit, so the value before this step is at most
        // 4294967295 and the product stays far inside 64 bits; "4294967296" is refused at its last
        // digit.
        value = value * 10 + quint64(*c - '0');
        if (value > 0xFFFF'FFFFull)
            return std::nullopt;
    }
    // Zero is root, which is not accepted as the user to serve.
    if (value == 0)
        return std::nullopt;
    return uid_t(value);
}

int VelmoraVPNHelper::main(int argc, char** argv, const HelperPaths& paths,
                           const EngineConfigSource& configs) {
    if (::getuid() != 0)
        return exitUsage;
    const std::optional<uid_t> user = parseArguments(argc, argv);
    if (!user)
        return exitUsage;
    ::signal(SIGPIPE, SIG_IGN);
    // The routing-rule updates run Qt's network stack on threads of their own, which needs the
    // application object; the main thread serves the socket and never runs its event loop.
    QCoreApplication application(argc, argv);
    VelmoraVPNHelper helper(paths, configs);
    // Must be set before listen(), which gives the socket file to this user.
    helper.allowedUID = *user;
    helper.event(u"helper started, version "_s + QString::number(protocolVersion) + u", "_s +
                 QSysInfo::prettyProductName());
    // Declared after the helper, so it is destroyed first when listen() fails: its thread is
    // joined while the helper it calls still exists.
    NetworkPathMonitor monitor([&helper](const QString& text) { helper.pathChanged(text); });
    monitor.start();
    if (!helper.listen())
        return exitSoftware;
    // Before the first request, which may start an engine of its own.
    helper.stopLeftoverEngine();
    // The helper idles far more than it works: hand back what only the start-up allocated and touched.
    StartupPages::release();
    helper.serve();
}

bool VelmoraVPNHelper::listen() {
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return false;
    // A socket file left by an earlier run would make bind() fail with "address in use", so it is
    // removed first.
    const QByteArray file = QFile::encodeName(paths_.socket);
    ::unlink(file.constData());
    sockaddr_un address;
    try {
        address = VPNServiceSocket::address(paths_.socket);
    } catch (const VPNError&) {
        return false;
    }
    // The order matters: bind() creates the file that chown() and chmod() then change, and nobody
    // can connect before listen(), when owner and mode are already in place.
    return ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::chown(file.constData(), allowedUID, 0) == 0 && ::chmod(file.constData(), 0600) == 0 &&
           ::listen(listenFd_, listenBacklog) == 0;
}

void VelmoraVPNHelper::serve() {
    for (;;) {
        watchdog();
        pollfd item{listenFd_, POLLIN, 0};
        // A timeout and a failed poll both lead back to the watchdog, so it also runs while no
        // client connects.
        if (::poll(&item, 1, int(pollInterval.count())) < 1)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // When accept fails, for example because descriptors ran out, the connection can stay
            // pending and poll() returns at once; the pause keeps the loop from spinning.
            if (errno != EINTR)
                QThread::msleep(100);
            continue;
        }
        // Clients are served one after another, so one that sends nothing would hold up the rest
        // and the watchdog; this bounds each blocking receive.
        const timeval receive{int(requestTimeout.count()), 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
        handle(fd);
        ::close(fd);
    }
}

void VelmoraVPNHelper::stopLeftoverEngine() {
    // Usually there is none: every stop removes the engine's pid file.
    if (::access(QFile::encodeName(paths_.enginePidFile()).constData(), F_OK) != 0)
        return;
    if (const std::optional<pid_t> pid = LeftoverEngine::stop(paths_, terminateGrace)) {
        event(u"leftover engine stopped, pid "_s + QString::number(*pid));
        ::unlink(QFile::encodeName(paths_.config()).constData());
    }
}

void VelmoraVPNHelper::watchdog() {
    if (!child_ || child_->isRunning())
        return;
    const ExitStatus status = child_->ended().value_or(ExitStatus{});
    event(u"ENGINE EXITED by itself: status "_s + QString::number(status.status) + u", reason "_s +
          (status.bySignal ? u"signal"_s : u"exit"_s) + u", uptime "_s + uptime());
    stop();
}

void VelmoraVPNHelper::pathChanged(const QString& text) {
    bool running = false;
    {
        QMutexLocker locker(&stateLock_);
        // The monitor may report the same text repeatedly; only a change reaches the log.
        if (text == lastPath_)
            return;
        lastPath_ = text;
        running = child_ && child_->isRunning();
    }
    event(u"network: "_s + text + u"; tunnel running: "_s + (running ? u"true"_s : u"false"_s));
}
