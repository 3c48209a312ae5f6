/*
 * Keeps a DNS tunnel client process and a SOCKS relay running on a thread of their own and tells
 * awaiting callers whether both are up. ensureAsync posts a promise to the Worker, which queues it
 * and serves one promise at a time: it reuses the running pair or rebuilds it, then completes the
 * promise. The Worker reads its owner's settings by reference, so it must be gone before
 * PortalTunnel's members are destroyed.
 */
#include "PortalTunnel.h"

#include "ProgramSearch.h"
#include "Scheduler.h"
#include "SocksRelay.h"
#include "StreamSockets.h"
#include "VPNConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <csignal>
#include <deque>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The last failed try ends the wait without a pause, so 40 tries give 39 pauses: 39 × 250 ms is
// 9.75 s, plus the time the probes take.
constexpr int portTries = 40;
constexpr auto portTryPause = 250ms;

} // namespace

PortalTunnelSettings PortalTunnelSettings::standard() {
    PortalTunnelSettings settings;
    settings.program = ProgramSearch::find(ProgramSearch::folders(QCoreApplication::applicationDirPath()),
                                           VPNConfig::dnsTunnelProcess.toString());
    for (const QString& resolver : VPNConfig::deployment.publicResolvers.mid(0, 2))
        settings.fixedResolvers.append(resolver + u":53"_s);
    settings.zone = u"a."_s + VPNConfig::deployment.dnsTunnelDomain;
    settings.publicKey = VPNConfig::dnsTunnelPublicKey();
    return settings;
}

// Lives on the tunnel's thread; every member is touched only there.
class PortalTunnel::Worker : public QObject {
public:
    Worker(Scheduler& scheduler, const PortalTunnel& tunnel)
        : scheduler_(scheduler)
        , tunnel_(tunnel)
        , relay_(tunnel.settings().relayPort, tunnel.settings().clientPort) {}

    void enqueue(std::shared_ptr<QPromise<bool>> promise) {
        pending_.push_back(std::move(promise));
        startNext();
    }

    // Answers the queued promises first, so that their callers get false instead of waiting on.
    // The worker must be deleted straight after: a later waitForPort could reach finish, which
    // needs a promise at the front of the queue.
    void shutdown() {
        for (const auto& promise : std::exchange(pending_, {}))
            fulfil(*promise, false);
        stopClient();
        relay_.closeListener();
    }

private:
    static void fulfil(QPromise<bool>& promise, bool result) {
        promise.addResult(result);
        promise.finish();
    }

    // One start at a time: later callers wait for it, then see its outcome for themselves.
    void startNext() {
        if (busy_ || pending_.empty())
            return;
        busy_ = true;
        ensure();
    }

    // busy_ is cleared before startNext, which would otherwise return at once. With three callers
    // queued, a successful first start lets the other two find the pair running; after a failed
    // one, each makes its own attempt.
    void finish(bool result) {
        const auto promise = pending_.front();
        pending_.pop_front();
        busy_ = false;
        fulfil(*promise, result);
        startNext();
    }

    bool clientRuns() {
        // waitForFinished(0) takes in an exit that the event loop has not delivered yet.
        return process_ && process_->state() == QProcess::Running && !process_->waitForFinished(0);
    }

    void ensure() {
        // A running pair is trusted without probing the port.
        if (clientRuns() && relay_.listening())
            return finish(true);
        // Also reached when just one half is up: the client and the relay are replaced together.
        stopClient();
        relay_.closeListener();

        const PortalTunnelSettings& settings = tunnel_.settings();
        const QFileInfo program(settings.program);
        if (!program.isFile() || !program.isExecutable())
            return finish(false);
        process_ = new QProcess(this);
        process_->setProgram(settings.program);
        process_->setArguments(tunnel_.clientArguments());
        // Nothing here reads the client's output; left on pipes, it would pile up in QProcess's
        // buffers.
        process_->setStandardInputFile(QProcess::nullDevice());
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->setStandardErrorFile(QProcess::nullDevice());
        // Ended with this thread should the application die without stopping it.
        process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // The death signal follows the thread that forks, so this call belongs on the long-lived
        // worker thread.
        process_->start();
        if (!process_->waitForStarted()) {
            delete std::exchange(process_, nullptr);
            return finish(false);
        }
        tries_ = 0;
        waitForPort();
    }

    // An answering port and the last try both lead to relay_.listen(), whose result the caller
    // gets. Retries go through the scheduler, so the thread's event loop keeps running and busy_
    // stays true between them.
    void waitForPort() {
        if (StreamSockets::portAnswers(tunnel_.settings().clientPort) || ++tries_ >= portTries)
            return finish(relay_.listen());
        scheduler_.after(portTryPause, this, [this] { waitForPort(); });
    }

    // The old client is waited for, so that its port is free for the next one.
    void stopClient() {
        // Can block this thread for about 4 s: 2 s after the polite request, 2 s more after the
        // kill.
        QProcess* process = std::exchange(process_, nullptr);
        if (!process)
            return;
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(2000)) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
        delete process;
    }

    Scheduler& scheduler_;
    const PortalTunnel& tunnel_;
    SocksRelay relay_;
    // The front promise is the one being served and stays queued until finish takes it off.
    std::deque<std::shared_ptr<QPromise<bool>>> pending_;
    bool busy_ = false;
    QProcess* process_ = nullptr;
    int tries_ = 0;
};

// The Worker's constructor already reads settings(), so settings_ must stay declared ahead of
// worker_. The Worker gets no parent, since Qt does not move an object with a parent to another
// thread.
PortalTunnel::PortalTunnel(Scheduler& scheduler, PortalTunnelSettings settings)
    : settings_(std::move(settings))
    , worker_(new Worker(scheduler, *this)) {
    thread_.setObjectName(u"ru.velmoravpn.api-tunnel"_s);
    worker_->moveToThread(&thread_);
    thread_.start();
}

// The worker is stopped and deleted on its own thread, where its process object lives, and the
// blocking call holds the destructor until that is done. Calling this from the tunnel's thread
// would deadlock.
PortalTunnel::~PortalTunnel() {
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_] {
            worker->shutdown();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

// The promise is shared because QPromise cannot be copied, while the posted closure and the queue
// both hold it. No member is used after the await.
QCoro::Task<bool> PortalTunnel::ensureAsync() {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    QMetaObject::invokeMethod(worker_, [worker = worker_, promise] { worker->enqueue(promise); });
    const bool result = co_await future;
    co_return result;
}

// "nameserver ADDRESS" yields "ADDRESS:53". A bare "nameserver" has itself as its last piece and
// drops out for lack of a dot.
QStringList PortalTunnel::resolverList(const QStringList& fixed,
                                       const std::optional<QString>& resolverFileText) {
    QStringList list = fixed;
    if (!resolverFileText)
        return list;
    for (const QString& line : resolverFileText->split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(u"nameserver"))
            continue;
        // Tabs separate too: otherwise "nameserver<TAB>address" would be handed over whole, as a
        // resolver the client cannot use.
        static const QRegularExpression blanks(u"[ \t]"_s);
        const QStringList pieces = line.split(blanks, Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            continue;
        const QString& address = pieces.last();
        if (!address.contains(u'.') || address.startsWith(u"127."))
            continue;
        const QString entry = address + u":53"_s;
        if (!list.contains(entry))
            list.append(entry);
    }
    return list;
}

QStringList PortalTunnel::clientArguments() const {
    QFile file(settings_.resolverFile);
    std::optional<QString> text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    return {u"-udp"_s,      resolverList(settings_.fixedResolvers, text).join(u','),
            u"-pubkey"_s,   settings_.publicKey,
            settings_.zone, u"127.0.0.1:"_s + QString::number(settings_.clientPort)};
}
