#include "ChildProcess.h"

#include "VPNError.h"

#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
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

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::launch(const QString& program, const QStringList& arguments,
                                                   const QString& outputPath) {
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
    const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    if (error != 0)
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
