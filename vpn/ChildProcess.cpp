#include "ChildProcess.h"

#include "VPNError.h"

#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

ExitStatus statusOf(const siginfo_t& info) {
    const bool bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    return {info.si_status, bySignal};
}

[[noreturn]] void launchFailure(int error) {
    throw VPNError::command(QString::fromLocal8Bit(std::strerror(error)));
}

// posix_spawn cannot give the child a parent-death signal, so this forks and execs by hand. Between fork
// and exec the child makes only async-signal-safe calls. A failed exec is reported through a pipe that
// the exec closes, so the caller sees it as it would with posix_spawn. Returns the process id, or -1
// with `error` set.
pid_t forkWithDeathSignal(char* const* argv, int outFd, int deathSignal, int& error) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
        return -1;
    }
    sigset_t none;
    sigemptyset(&none);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Set before the check, so a parent that dies in between is seen by one or the other.
        if (::prctl(PR_SET_PDEATHSIG, deathSignal) != 0 || ::getppid() != parent)
            ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL); // our process may ignore it
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(outFd, STDERR_FILENO);
        ::close_range(STDERR_FILENO + 1, unsigned(report[1]) - 1, 0);
        ::close_range(unsigned(report[1]) + 1, ~0U, 0);
        ::execve(argv[0], argv, environ);
        const int failure = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    error = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n != ssize_t(sizeof error))
        return pid;
    // The exec failed: collect the child, which ends at once.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// The usual way: the child keeps nothing of ours but standard input. Returns as forkWithDeathSignal.
pid_t spawn(char* const* argv, int outFd, int& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Our process may ignore SIGPIPE; the child starts with the default disposition.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    error = posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::launch(const QString& program, const QStringList& arguments,
                                                   const QString& outputPath, int parentDeathSignal) {
    const QByteArray output = outputPath.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputPath);
    const int outFd = ::open(output.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (outFd < 0)
        launchFailure(errno);

    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int error = 0;
    const pid_t pid = parentDeathSignal != 0
                          ? forkWithDeathSignal(argv.data(), outFd, parentDeathSignal, error)
                          : spawn(argv.data(), outFd, error);
    ::close(outFd);
    if (pid < 0)
        launchFailure(error);
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

std::optional<ExitStatus> ChildProcess::run(const QString& program, const QStringList& arguments,
                                            std::chrono::milliseconds limit) {
    const std::unique_ptr<ChildProcess> child = launch(program, arguments);
    if (std::optional<ExitStatus> status = child->wait(limit))
        return status;
    child->signal(SIGKILL);
    child->wait();
    return std::nullopt;
}

ChildProcess::~ChildProcess() {
    // A process that is dropped while running is not ours to wait for; collect it if it has ended.
    if (!status_ && !released_)
        ended();
}

pid_t ChildProcess::release() {
    released_ = true;
    return pid_;
}

bool ChildProcess::isRunning() const {
    // Reads nothing the collecting thread writes: once collected, the process is no child of ours.
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

std::optional<ExitStatus> ChildProcess::ended() {
    if (status_)
        return status_;
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG) != 0) {
        status_ = ExitStatus{};
        return status_;
    }
    if (info.si_pid == 0)
        return std::nullopt;
    status_ = statusOf(info);
    return status_;
}

void ChildProcess::signal(int number) const {
    if (!status_ && !released_)
        ::kill(pid_, number);
}

std::optional<ExitStatus> ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::optional<ExitStatus> status = ended())
            return status;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        QThread::msleep(5);
    }
}

ExitStatus ChildProcess::wait() {
    if (status_)
        return *status_;
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid_), &info, WEXITED) != 0) {
        if (errno != EINTR) {
            status_ = ExitStatus{};
            return *status_;
        }
    }
    status_ = statusOf(info);
    return *status_;
}
