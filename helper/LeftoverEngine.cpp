#include "LeftoverEngine.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The C library's header of these two lacks C linkage for C++ callers; the system calls are plain.
int pidfdOpen(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}
void pidfdSignal(int pidfd, int number) {
    ::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0);
}

// An engine that ignores even SIGKILL for this long is stuck in the kernel; the helper goes on.
constexpr std::chrono::seconds killWait{5};

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The executable and the exact command line of an engine start. An executable replaced by a reinstall
// since the engine started shows as deleted.
bool runsOurEngine(pid_t pid, const HelperPaths& paths) {
    const QString proc = u"/proc/"_s + QString::number(pid);
    const QString executable = QFile::symLinkTarget(proc + u"/exe"_s);
    const QString engine = QFileInfo(paths.engine()).canonicalFilePath();
    if (engine.isEmpty() || (executable != engine && executable != engine + u" (deleted)"_s))
        return false;
    const QByteArray commandLine = QFile::encodeName(paths.engine()) + '\0' + "run" + '\0' + "-c" + '\0' +
                                   QFile::encodeName(paths.config()) + '\0';
    return contentOf(proc + u"/cmdline"_s) == commandLine;
}

// Whether the process of `pidfd` ends within `limit`.
bool ends(int pidfd, std::chrono::milliseconds limit) {
    pollfd item{pidfd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&item, 1, int(limit.count()))) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

} // namespace

namespace LeftoverEngine {

std::optional<pid_t> stop(const HelperPaths& paths, std::chrono::milliseconds grace) {
    bool valid = false;
    const pid_t pid = pid_t(contentOf(paths.enginePidFile()).trimmed().toInt(&valid));
    QFile::remove(paths.enginePidFile());
    if (!valid || pid <= 0)
        return std::nullopt;
    // Held from before the check, so the id cannot pass to another process between check and signal.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0)
        return std::nullopt;
    std::optional<pid_t> stopped;
    if (runsOurEngine(pid, paths)) {
        stopped = pid;
        pidfdSignal(pidfd, SIGTERM);
        if (!ends(pidfd, grace)) {
            pidfdSignal(pidfd, SIGKILL);
            ends(pidfd, killWait);
        }
    }
    ::close(pidfd);
    return stopped;
}

} // namespace LeftoverEngine
