/*
 * Manages the helper's lifetime and the state shared between its threads. The child process and
 * the last path text are guarded by stateLock_; the methods here copy what they need under it and
 * do slow work, such as building the log bundle, after releasing it.
 */
#include "LogBundle.h"
#include "VelmoraVPNHelper.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

VelmoraVPNHelper::VelmoraVPNHelper(HelperPaths paths, const EngineConfigSource& configs)
    : paths_(std::move(paths))
    , configs_(configs)
    , log_(paths_.serviceLog(), paths_.serviceLogPrevious()) {
    // Routing-rule updates run one after another, never two on one folder at once.
    updates_.setMaxThreadCount(1);
}

VelmoraVPNHelper::~VelmoraVPNHelper() {
    if (child_)
        stop();
    // Waits for the queued and running updates while the helper's other members still exist.
    updates_.waitForDone();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

bool VelmoraVPNHelper::engineRunning() const {
    QMutexLocker locker(&stateLock_);
    return child_ && child_->isRunning();
}

QString VelmoraVPNHelper::lastPath() const {
    QMutexLocker locker(&stateLock_);
    return lastPath_;
}

void VelmoraVPNHelper::setChild(std::unique_ptr<ChildProcess> child) {
    // Declared outside the locked block on purpose: its destructor then runs after the lock is
    // released.
    std::unique_ptr<ChildProcess> previous;
    {
        QMutexLocker locker(&stateLock_);
        previous = std::exchange(child_, std::move(child));
    }
    // Collecting the previous process happens outside the lock.
}

void VelmoraVPNHelper::event(const QString& message) {
    log_.event(message);
}

QString VelmoraVPNHelper::uptime() const {
    const qint64 seconds = startedAt_.msecsTo(QDateTime::currentDateTime()) / 1000;
    const qint64 hours = seconds / 3600;
    // Hours are not padded or capped: 3725 seconds give 1 hour, 62 - 60 = 2 minutes and 5 seconds,
    // so "1:02:05".
    return QString::asprintf("%lld:%02lld:%02lld", hours, seconds / 60 - hours * 60, seconds % 60);
}

QString VelmoraVPNHelper::logBundle() {
    bool running = false;
    QString path;
    {
        QMutexLocker locker(&stateLock_);
        running = child_ && child_->isRunning();
        path = lastPath_;
    }
    return LogBundle::make(LogBundle::statusLine(running, startedAt_, path), paths_);
}
