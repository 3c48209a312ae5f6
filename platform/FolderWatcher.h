#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class Clock;
class QObject;
class Scheduler;

// Tells its owner that something changed below one folder: a file made, written, removed, moved or
// given new attributes, at any depth. Every folder that is not a symbolic link is watched; a folder
// made or moved in is watched with everything in it; the root going away is a change too. When the
// kernel drops events or runs out of watches, what is missed is only reported late: the owner
// re-reads the whole folder on every report and also on its own timer. The kernel's queue is read on a
// thread of the watcher's own; reports reach the owner's thread, paced by the scheduler: the first
// change after a quiet `latency` at once, later ones at most once per `latency`.
class FolderWatcher {
public:
    FolderWatcher(QString root, Scheduler& scheduler, const Clock& clock, std::function<void()> changed,
                  std::chrono::milliseconds latency = std::chrono::seconds(3));
    // Stops; no report follows.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Starts watching; reports go to the thread that made the watcher, which needs an event loop. False
    // when the system gives no watcher at all; a root that cannot be watched leaves watching() false.
    bool start();
    // No report after this returns.
    void stop();

    // The watches are in place (the root's at least), after start() or after a rebuild.
    bool watching() const { return watching_.load(); }

    // Called on the reading thread before each read of the kernel's queue, so that a test can hold the
    // reader while the queue fills.
    std::function<void()> beforeRead;
    // Files whose events are no change to the owner (its own temporary files), by name; called on the
    // reading thread. Set before start().
    std::function<bool(const QString& name)> passOver;

private:
    class Reader;
    void arrived();
    void deliver();

    const QString root_;
    Scheduler& scheduler_;
    const Clock& clock_;
    const std::function<void()> changed_;
    const std::chrono::milliseconds latency_;
    std::unique_ptr<QObject> context_; // on the owner's thread; reports die with it
    std::unique_ptr<Reader> reader_;
    std::thread thread_;
    std::atomic<bool> watching_ = false;
    QDateTime lastReport_;
    bool reportPending_ = false;
};
