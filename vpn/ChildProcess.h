#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>

// How a child process ended: its exit code, or the signal that ended it.
struct ExitStatus {
    int status = 0;
    bool bySignal = false;

    bool success() const { return !bySignal && status == 0; }
};

// A child process. It inherits standard input and nothing else of ours: every other
// descriptor is closed in the child, so a child never holds a socket of ours.
class ChildProcess {
public:
    // Starts `program` with `arguments`, its standard output and error going to `outputPath` (appended)
    // or to the null device when empty. With a `parentDeathSignal`, the process gets that signal when the
    // calling thread ends, however it ends (a killed parent included); a parent already gone by then
    // leaves it to end at once. Throws VPNError::command with the system's reason.
    static std::unique_ptr<ChildProcess> launch(const QString& program, const QStringList& arguments,
                                                const QString& outputPath = {}, int parentDeathSignal = 0);

    // Runs a program to its end with its output discarded. Nothing when it overran `limit`: it is then
    // killed. Throws like launch().
    static std::optional<ExitStatus> run(const QString& program, const QStringList& arguments,
                                         std::chrono::milliseconds limit);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the process still runs. Leaves an ended process to be collected, so any thread may ask.
    bool isRunning() const;
    // The exit status once the process has ended (collecting it); nothing while it runs.
    std::optional<ExitStatus> ended();
    void signal(int number) const;
    // Hands the process to a new owner: returns its id, and this object neither collects nor signals it.
    pid_t release();
    // Waits for the end; nothing when `limit` passed first.
    std::optional<ExitStatus> wait(std::chrono::milliseconds limit);
    // Waits for the end however long it takes.
    ExitStatus wait();

private:
    explicit ChildProcess(pid_t pid)
        : pid_(pid) {}

    pid_t pid_;
    std::optional<ExitStatus> status_;
    bool released_ = false;
};
