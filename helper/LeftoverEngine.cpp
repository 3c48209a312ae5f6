#include "LeftoverEngine.h"

#include <QFile>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// An engine that ignores even SIGKILL for this long is stuck in the kernel; the helper goes on.
constexpr std::chrono::seconds killWait{5};

// The C library's header of these two lacks C linkage for C++ callers; the system calls are plain.
int pidfdOpen(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}
void pidfdSignal(int pidfd, int number) {
    ::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0);
}

// A small file's content; empty when it cannot be read.
QByteArray contentOf(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        content.append(buffer, n > 0 ? n : 0);
    ::close(fd);
    return content;
}

QByteArray linkTarget(const QByteArray& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.constData(), target, sizeof target);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

QByteArray canonical(const QByteArray& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

// The executable and the exact command line of an engine start. An executable replaced by a reinstall
// since the engine started shows as deleted.
bool runsOurEngine(pid_t pid, const HelperPaths& paths) {
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    const QByteArray engine = QFile::encodeName(paths.engine());
    const QByteArray executable = linkTarget(proc + "/exe");
    const QByteArray expected = canonical(engine);
    if (expected.isEmpty() || (executable != expected && executable != expected + " (deleted)"))
        return false;
    const QByteArray commandLine =
        engine + '\0' + "run" + '\0' + "-c" + '\0' + QFile::encodeName(paths.config()) + '\0';
    return contentOf(proc + "/cmdline") == commandLine;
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
    const QByteArray pidFile = QFile::encodeName(paths.enginePidFile());
    const QByteArray text = contentOf(pidFile);
    if (text.isEmpty())
        return std::nullopt; // the usual case: the last engine was stopped, and its file with it
    ::unlink(pidFile.constData());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), pid);
    if (error != std::errc() || end != text.constData() + text.size() || pid <= 0)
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
