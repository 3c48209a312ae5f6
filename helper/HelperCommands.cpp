/*
 * Serves one request from the application: handle() checks the caller, reads and decodes a line
 * and runs the named action. A start parses the server, writes a candidate configuration and has
 * the engine check it; only then does it stop the old engine, move the candidate into place,
 * launch the new one and set the DNS. stop() takes all of that down and also cleans up after a
 * start that fails late. Failures travel as exceptions to startRequest(), which logs the detail
 * and sends a general error. settings_ carries the choices of a start to the generator.
 */
#include "AtomicFile.h"
#include "SelectiveServices.h"
#include "VPNError.h"
#include "VPNParser.h"
#include "VPNServiceSocket.h"
#include "VPNServiceWire.h"
#include "VelmoraVPNHelper.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray okReply = QByteArrayLiteral("OK\n");
// How long a new engine must stay up before the start counts.
constexpr std::chrono::milliseconds settleTime{300};

// Reads errno, so it must directly follow the failed call, before another one can change it.
[[noreturn]] void systemFailure() {
    throw VPNError::command(QString::fromLocal8Bit(std::strerror(errno)));
}

// The result is a temporary: use its constData() within the same expression, not through a stored
// pointer.
QByteArray path(const QString& name) {
    return QFile::encodeName(name);
}

} // namespace

// Sends at most max bytes, so a longer text loses its end, including the final line break. Nothing
// is returned: the caller does not learn whether the client got it all.
void VelmoraVPNHelper::write(int fd, const QByteArray& text, qsizetype max, QDeadlineTimer deadline) {
    const QByteArray bytes = text.left(max);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL a client that has hung up would raise SIGPIPE, which by default
        // ends the process. MSG_DONTWAIT makes a full buffer return at once, so that all waiting
        // happens in poll(), under the deadline.
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return; // the client is gone
        // The client reads slower than we write: wait for room, but never past the reply's deadline.
        pollfd item{fd, POLLOUT, 0};
        // The remaining time is computed anew on each pass, so many short waits together still
        // keep to one deadline.
        const int ready = ::poll(&item, 1, int(deadline.remainingTime()));
        if (ready == 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

void VelmoraVPNHelper::handle(int fd) {
    // The deadline starts when the reply is sent, so the time a slow start takes does not use it
    // up.
    const auto reply = [fd](const QByteArray& text, qsizetype max = replyMaxBytes) {
        write(fd, text, max, QDeadlineTimer(replyTimeout));
    };
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies the peer's user id, so it does not depend on anything the client sends.
    // The check comes before any reading: a refused client's request is never parsed, and a failed
    // lookup counts as a refusal.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != allowedUID) {
        reply(QByteArrayLiteral("ERROR Permission denied\n"));
        return;
    }
    VPNServiceWire::Command command;
    try {
        // The time-out bounds the whole request, so a client cannot hold the helper by dripping bytes.
        const QByteArray line =
            VPNServiceSocket::readLine(fd, VPNServiceWire::maxBytes, QDeadlineTimer(requestTimeout));
        command = VPNServiceWire::decode(line);
    } catch (const VPNError&) {
        reply(genericError);
        return;
    }
    const QString action = command.value(u"action"_s);
    if (action == u"ping") {
        reply(QByteArray::number(protocolVersion) + '\n');
    } else if (action == u"status") {
        reply(engineRunning() ? "running\n" : "stopped\n");
    } else if (action == u"stop") {
        // Logged before stop(), while the uptime still belongs to the tunnel being ended.
        event(u"stop requested by the app, uptime "_s + uptime());
        stop();
        reply(okReply);
    } else if (action == u"logs") {
        reply("LOGS " + logBundle().toLatin1() + '\n', VPNServiceWire::logReplyMaxBytes);
    } else if (action == u"start") {
        reply(startRequest(command));
    } else {
        reply(QByteArrayLiteral("ERROR Unknown command\n"));
    }
}

QByteArray VelmoraVPNHelper::startRequest(const VPNServiceWire::Command& command) {
    const QByteArray uri = command.value(u"uri"_s).toUtf8();
    // The limit counts UTF-8 bytes, not characters: a Cyrillic letter takes two. A URI of exactly
    // uriMaxBytes is already refused.
    if (!command.contains(u"uri"_s) || uri.size() >= uriMaxBytes)
        return genericError;
    QList<VPNNode> servers;
    try {
        servers = VPNParser::parse(uri);
    } catch (const VPNError&) {
        return genericError;
    }
    const std::optional<VPNRoutingMode> mode = VPNRoutingMode::fromRawValue(command.value(u"routing"_s));
    if (servers.isEmpty() || !mode)
        return genericError;
    // A URI may yield several servers; the first is used and the rest are ignored.
    const VPNNode& server = servers.first();
    const bool dnsTunnel = command.value(u"dnstt"_s) == u"1";
    event(u"starting tunnel: mode "_s + mode->rawValue() + u", server "_s + server.host + u':' +
          QString::number(server.port) + u", dns tunnel "_s + (dnsTunnel ? u"true"_s : u"false"_s));
    // Assigned on every start, even to none, so that the list of an earlier start does not carry
    // over. start() fills in the other two settings.
    settings_.selective = selectiveList(command);
    try {
        start(server, *mode, dnsTunnel);
    } catch (const VPNError& error) {
        event(u"start failed: "_s + error.text());
        return genericError;
    } catch (const std::exception& error) {
        event(u"start failed: "_s + QString::fromLocal8Bit(error.what()));
        return genericError;
    }
    // Reached only after the engine has settled and the DNS is set; a failed start leaves the
    // earlier time in place.
    startedAt_ = QDateTime::currentDateTime();
    event(u"tunnel started"_s);
    return okReply;
}

std::optional<QStringList> VelmoraVPNHelper::selectiveList(const VPNServiceWire::Command& command) const {
    const QString text = command.value(u"selective"_s);
    // A list that is too long counts as no list: the tunnel still starts, without selective
    // routing.
    if (text.isEmpty() || text.toUtf8().size() >= VPNServiceWire::selectiveMaxBytes)
        return std::nullopt;
    const QString& telegram = SelectiveServices::telegramMarker;
    // The marker is taken out before the cleaning, which is meant for host names, and is put back
    // at the end of the list. It returns only if it stood alone between commas; with a space
    // beside it, it does not match.
    QStringList items = configs_.cleanSelective(QString(text).remove(telegram));
    if (text.split(u',', Qt::SkipEmptyParts).contains(telegram))
        items << telegram;
    if (items.isEmpty())
        return std::nullopt;
    return items;
}

void VelmoraVPNHelper::writeCandidate(const QByteArray& document, bool modeMatters) {
    QString error;
    if (!AtomicFile::write(paths_.candidateConfig(), document, 0600, &error))
        throw VPNError::command(error);
    // The chmod runs in both cases, being the first operand; modeMatters only decides whether its
    // failure ends the start.
    if (::chmod(path(paths_.candidateConfig()).constData(), 0600) != 0 && modeMatters)
        throw VPNError::command(u"Ошибка прав файла конфигурации"_s);
}

void VelmoraVPNHelper::start(const VPNNode& node, VPNRoutingMode mode, bool dnsTunnel) {
    // The rules have to be in settings_ before make() is called, since the generator takes them
    // from there.
    const RemoteRouting::Current rules = configs_.currentRules(paths_.routing());
    settings_.remoteRuleRoot = rules.folder;
    settings_.extraDirect = rules.directDomains;
    writeCandidate(configs_.make(node, mode, dnsTunnel, settings_), true);
    try {
        checkConfig(paths_.candidateConfig());
    } catch (const VPNError&) {
        // Without downloaded rules a second attempt would use the same settings, so the refusal
        // stands.
        if (!rules.folder && rules.directDomains.isEmpty())
            throw;
        // The downloaded rules may be what the engine refuses: fall back to the built-in ones.
        settings_.remoteRuleRoot.reset();
        settings_.extraDirect.clear();
        writeCandidate(configs_.make(node, mode, dnsTunnel, settings_), false);
        // This check is not caught: if the engine refuses the built-in rules too, the start fails
        // here, with the old tunnel still up.
        checkConfig(paths_.candidateConfig());
    }
    const QString routing = paths_.routing();
    const EngineConfigSource& configs = configs_;
    // The job captures the folder and the source, not the helper itself. This start's
    // configuration is already made, so what the job downloads serves a later start.
    updates_.start([&configs, routing] { configs.updateRules(routing); });

    // Everything above leaves a running engine untouched.
    stop();
    // stop() deletes the file at the target path, so it has to run before the rename; afterwards
    // it would delete the new configuration. From here on a failure leaves no tunnel, as the old
    // engine is gone.
    if (::rename(path(paths_.candidateConfig()).constData(), path(paths_.config()).constData()) != 0)
        systemFailure();
    if (::chmod(path(paths_.config()).constData(), 0600) != 0)
        throw VPNError::command(u"Ошибка прав конфигурации"_s);
    launchEngine();
    // An engine can launch and then exit at once, for example when it cannot set up its interface.
    // The pause gives such an exit time to show before the check.
    pause(settleTime);
    if (!engineRunning()) {
        stop();
        throw VPNError::command(u"VPN-движок завершился при старте"_s);
    }
    try {
        // Set last, when the engine has stayed up. If it fails, the engine is stopped as well, so
        // a start never leaves a tunnel without its DNS. The object is kept until stop() resets
        // it.
        dnsOverride_ = std::make_unique<VPNSystemDNS>(
            VPNSystemDNS::System{paths_.resolvedRuntime, paths_.resolvectl, tunnelInterface, pause,
                                 [this](const QString& line) { event(line); }});
    } catch (const VPNError&) {
        stop();
        throw;
    }
}

void VelmoraVPNHelper::launchEngine() {
    const QString tunnelLog = paths_.tunnelLog();
    // The engine's output would otherwise grow without bound; it rotates as the service log does.
    ServiceLog::rotate(tunnelLog, tunnelLog + u".1"_s);
    // Opened only to create the log for the owner alone, then closed; the engine gets the path.
    // The mode given here applies to a new file only, so the chmod below covers one that already
    // exists.
    const int fd = ::open(path(tunnelLog).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        systemFailure();
    ::close(fd);
    ::chmod(path(tunnelLog).constData(), 0600);
    // The engine ends with the helper: a killed helper must not leave a root engine holding the tunnel.
    setChild(ChildProcess::launch(paths_.engine(), {u"run"_s, u"-c"_s, paths_.config()}, tunnelLog, SIGTERM));
    // Should the engine outlive the helper after all, the next helper finds it by this file.
    AtomicFile::write(paths_.enginePidFile(), QByteArray::number(child_->pid()), 0600);
}

void VelmoraVPNHelper::checkConfig(const QString& file) {
    // An empty status means the time ran out, a failed one that the engine said no. Both throw
    // VPNError, so with downloaded rules start() falls back after a time-out too.
    const std::optional<ExitStatus> status =
        ChildProcess::run(paths_.engine(), {u"check"_s, u"-c"_s, file}, checkLimit);
    if (!status)
        throw VPNError::command(u"Движок не проверил конфигурацию за отведённое время"_s);
    if (!status->success())
        throw VPNError::command(u"VPN-конфигурация отклонена движком"_s);
}

// Can be called in any state: with no DNS entry, engine or files, each step simply does nothing.
void VelmoraVPNHelper::stop() {
    // The DNS entry goes before the engine does.
    dnsOverride_.reset();
    if (child_ && child_->isRunning()) {
        // SIGTERM lets the engine shut down by itself. After the grace period comes SIGKILL, which
        // a process cannot ignore, so the second wait has no limit.
        child_->signal(SIGTERM);
        if (!child_->wait(terminateGrace)) {
            child_->signal(SIGKILL);
            child_->wait();
        }
    }
    // The child is let go only after it has ended, and the files go last, so the process id stays
    // on disk for as long as the engine may be alive.
    setChild(nullptr);
    ::unlink(path(paths_.config()).constData());
    ::unlink(path(paths_.enginePidFile()).constData());
}
