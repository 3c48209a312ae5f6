#include "WatchedProcess.h"

#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

std::shared_ptr<WatchedProcess> WatchedProcess::launch(const QString& program, const QStringList& arguments,
                                                       std::function<void()> onEnd,
                                                       std::function<void()> endSeen) {
    // Released, not collected: a process that has ended already stays ours until the watcher notes it.
    const pid_t pid = ChildProcess::launch(program, arguments)->release();
    std::shared_ptr<WatchedProcess> process(new WatchedProcess(pid));
    process->watcher_ =
        std::thread([raw = process.get(), onEnd = std::move(onEnd), endSeen = std::move(endSeen)]() mutable {
            raw->watch(std::move(onEnd), std::move(endSeen));
        });
    return process;
}

void WatchedProcess::watch(std::function<void()> onEnd, std::function<void()> endSeen) {
    // Waits without collecting, so that the id stays ours until ended_ is set under the lock.
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    if (endSeen)
        endSeen();
    {
        std::lock_guard guard(lock_);
        ended_ = true;
        ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG);
    }
    endedChanged_.notify_all();
    if (onEnd)
        onEnd();
}

WatchedProcess::~WatchedProcess() {
    terminate();
    waitForEnd();
    if (watcher_.get_id() == std::this_thread::get_id())
        watcher_.detach(); // dropped by its own end handler: the thread is finishing anyway
    else
        watcher_.join();
}

bool WatchedProcess::isRunning() const {
    std::lock_guard guard(lock_);
    return !ended_;
}

void WatchedProcess::terminate() {
    std::lock_guard guard(lock_);
    if (!ended_)
        ::kill(pid_, SIGTERM);
}

void WatchedProcess::waitForEnd() {
    std::unique_lock guard(lock_);
    endedChanged_.wait(guard, [this] { return ended_; });
}
