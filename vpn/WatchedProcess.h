#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>

// A long-running child process whose end is noticed at once: a thread of its own waits for it and
// then runs the end handler. Any thread may ask, signal or wait.
class WatchedProcess {
public:
    // Starts `program` with its output discarded; `onEnd` runs on the watching thread after the
    // process has ended. `endSeen` (tests) runs on that thread once the process has ended, before the
    // end is noted, so a test can hold the watcher there. Throws VPNError::command with the system's
    // reason.
    static std::shared_ptr<WatchedProcess> launch(const QString& program, const QStringList& arguments,
                                                  std::function<void()> onEnd,
                                                  std::function<void()> endSeen = {});
    // Ends a process that still runs and waits for it.
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool isRunning() const;
    // SIGTERM, unless the process has ended (its id may then belong to another process).
    void terminate();
    void waitForEnd();

private:
    explicit WatchedProcess(pid_t pid)
        : pid_(pid) {}
    void watch(std::function<void()> onEnd, std::function<void()> endSeen);

    const pid_t pid_;
    mutable std::mutex lock_;
    std::condition_variable endedChanged_;
    bool ended_ = false;
    std::thread watcher_;
};
