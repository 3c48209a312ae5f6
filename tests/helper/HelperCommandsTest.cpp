// The helper's commands served in-process over socket pairs, with the stand-in engine.
#include "FakeEngineConfig.h"
#include "HelperRoot.h"
#include "RawInflate.h"
#include "VPNConfig.h"
#include "VPNServiceWire.h"
#include "VelmoraVPNHelper.h"

#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString uuid = u"123e4567-e89b-12d3-a456-426614174000"_s;

// The fragment "#Server" matters to LinkLengthIsLimited, which inserts its padding just before the
// '#'.
QString link(const QString& host) {
    return u"vless://"_s + uuid + u'@' + host + QStringLiteral(":443?security=tls&type=tcp#Server");
}

VPNServiceWire::Command startCommand(const QString& host = u"example.com"_s) {
    return {{u"action"_s, u"start"_s}, {u"uri"_s, link(host)}, {u"routing"_s, u"smart"_s}};
}

class HelperCommands : public ::testing::Test {
protected:
    HelperCommands() {
        // Both ends of the socket pair belong to this process, so the peer's user is the test's
        // own effective user.
        helper.allowedUID = ::geteuid();
        // Ten seconds keeps a slow machine from turning a normal configuration check into a
        // time-out; the hang-check case shortens it to 300 ms.
        helper.checkLimit = std::chrono::seconds(10);
    }

    // One connection: the raw request line in, the reply out. The helper serves on this thread, as it
    // does on its main thread: an engine it starts ends with the thread that started it.
    QByteArray ask(const QByteArray& request) {
        // pair[0] is the client's end, pair[1] the helper's.
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        QByteArray reply;
        // handle() blocks the calling thread, so the client needs its own, and a reply larger than
        // the socket's buffers needs someone reading while it is written. MSG_NOSIGNAL matters
        // when the helper's end is already closed: the send then fails instead of raising SIGPIPE
        // in the test process. The shutdown marks the end of the request, so even the empty one
        // ends.
        std::thread client([&] {
            ::send(pair[0], request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            ::shutdown(pair[0], SHUT_WR);
            // Reads until end of stream or an error, so a reply longer than the buffer is gathered
            // over several rounds.
            char buffer[65536];
            for (ssize_t n; (n = ::recv(pair[0], buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, n);
        });
        helper.handle(pair[1]);
        ::close(pair[1]);
        // The join has to follow the close of pair[1]: that close gives the client its end of
        // stream, and joining earlier could wait forever. Only after the join may this thread
        // touch reply.
        client.join();
        ::close(pair[0]);
        return reply;
    }
    // Encodes a well-formed command with its closing newline; malformed requests go through the
    // raw overload.
    QByteArray ask(const VPNServiceWire::Command& command) { return ask(VPNServiceWire::encode(command)); }
    QByteArray action(const char* name) { return ask({{u"action"_s, QString::fromLatin1(name)}}); }

    // Text that is not a number gives 0, and kill() takes pid 0 as the caller's whole process
    // group, so read this only after a start has succeeded.
    pid_t enginePid() const { return root.read(root.control() + QStringLiteral("/pid")).toInt(); }
    bool logHas(const QString& text) const { return QString::fromUtf8(root.serviceLog()).contains(text); }

    // systemd-resolved "runs", with a resolvectl that records its arguments; loopback stands for the tunnel.
    QString fakeResolved() {
        // Must run before the start it is meant for. Without it a start still succeeds but logs
        // that systemd-resolved is not running, as StartRunsTheEngineAndStopEndsIt expects.
        QDir().mkpath(root.paths.resolvedRuntime);
        // Opening for writing creates the empty file, and the temporary closes it at once; only
        // its presence counts.
        QFile(root.paths.resolvedRuntime + QStringLiteral("/io.systemd.Resolve")).open(QIODevice::WriteOnly);
        QDir().mkpath(QFileInfo(root.paths.resolvectl).path());
        const QString calls = root.dir.filePath(u"resolvectl.calls"_s);
        QFile script(root.paths.resolvectl);
        script.open(QIODevice::WriteOnly);
        // Each call appends one line with its arguments joined by blanks, so the file shows the
        // calls and their order.
        script.write("#!/bin/sh\necho \"$@\" >> '" + calls.toUtf8() + "'\n");
        // The text is flushed and the file closed when script leaves scope. That has to happen
        // before a start runs it, as Linux refuses to execute a file still open for writing.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        helper.tunnelInterface = [] { return VPNSystemDNS::interfaceWithAddress(u"127.0.0.1"_s); };
        return calls;
    }

    HelperRoot root;
    FakeEngineConfig configs;
    // Built from root and configs, so it must stay declared after them: members are constructed in
    // order of declaration and destroyed in reverse.
    VelmoraVPNHelper helper{root.paths, configs};
    const QByteArray generic = VelmoraVPNHelper::genericError;
};

} // namespace

TEST_F(HelperCommands, BadRequestsGetFixedRepliesAndTheHelperKeepsServing) {
    // Covers an empty line, text that is not JSON, JSON of the wrong shape, a non-string action,
    // an unknown action, a surplus member, excessive length and a link that yields no server. The
    // 40'000 blanks are legal JSON before a valid ping, so length alone refuses that line.
    const QByteArray cases[] = {
        "",
        "not json\n",
        "[\"ping\"]\n",
        "\"ping\"\n",
        "{\"action\":28}\n",
        "{\"action\":\"reboot\"}\n",
        "{\"action\":\"ping\",\"uri\":\"x\"}\n",
        QByteArray(40'000, ' ') + "{\"action\":\"ping\"}\n",
        "{\"action\":\"start\",\"uri\":\"vless://nothing-usable\",\"routing\":\"full\"}\n",
    };
    for (const QByteArray& request : cases) {
        SCOPED_TRACE(request.left(60).toStdString());
        EXPECT_EQ(ask(request), generic);
        EXPECT_EQ(action("ping"), "28\n");
    }
    // Neither pings nor refused requests write to the log; even the start with the unusable link
    // fails before the "starting tunnel" line.
    EXPECT_TRUE(root.serviceLog().isEmpty());
}

TEST_F(HelperCommands, AnotherUserIsRefusedWithoutReading) {
    // One more than the real peer's user is enough to make every client a stranger. A valid start
    // then gets the same reply as a ping and leaves no log line.
    helper.allowedUID = ::geteuid() + 1;
    EXPECT_EQ(action("ping"), "ERROR Permission denied\n");
    EXPECT_EQ(ask(startCommand()), "ERROR Permission denied\n");
    EXPECT_TRUE(root.serviceLog().isEmpty());
}

TEST_F(HelperCommands, StartRunsTheEngineAndStopEndsIt) {
    EXPECT_EQ(action("status"), "stopped\n");
    EXPECT_EQ(ask(startCommand()), "OK\n");
    EXPECT_EQ(action("status"), "running\n");
    const QFileInfo config(root.paths.config());
    EXPECT_TRUE(config.exists());
    EXPECT_EQ(fileMode(root.paths.config()), 0600);
    // Once the start has succeeded, no candidate may remain beside the configuration in use.
    EXPECT_FALSE(QFileInfo::exists(root.paths.candidateConfig()));
    EXPECT_TRUE(logHas(u"[svc] starting tunnel: mode smart, server example.com:443, dns tunnel false\n"_s));
    EXPECT_TRUE(logHas(u"[svc] tunnel started\n"_s));
    EXPECT_TRUE(logHas(u"systemd-resolved is not running"_s));
    // The engine holds its output and nothing else of the helper's.
    EXPECT_TRUE(root.read(root.paths.tunnelLog()).contains("fds: 0,1,2\n"));
    EXPECT_EQ(fileMode(root.paths.tunnelLog()), 0600);
    const pid_t pid = enginePid();
    // The helper's pid file must name the very process recorded in the control folder, since a
    // later helper relies on it to find a leftover engine.
    EXPECT_EQ(root.read(root.paths.enginePidFile()), QByteArray::number(pid));
    EXPECT_EQ(fileMode(root.paths.enginePidFile()), 0600);

    EXPECT_EQ(action("stop"), "OK\n");
    EXPECT_EQ(action("status"), "stopped\n");
    EXPECT_FALSE(QFileInfo::exists(root.paths.config()));
    EXPECT_FALSE(QFileInfo::exists(root.paths.enginePidFile()));
    // Signal 0 only asks whether the process exists. An ended child that nobody has collected
    // still exists, so this also shows that stop reaped the engine.
    EXPECT_NE(::kill(pid, 0), 0);
    // The pattern stops before the last digit of the seconds, so any uptime below ten seconds
    // matches.
    EXPECT_TRUE(logHas(u"[svc] stop requested by the app, uptime 0:00:0"_s));
    EXPECT_TRUE(root.read(root.paths.tunnelLog()).contains("fake engine: stopped"));
}

TEST_F(HelperCommands, EngineOutputRotatesAtStartAsTheServiceLogDoes) {
    QFile tunnelLog(root.paths.tunnelLog());
    ASSERT_TRUE(tunnelLog.open(QIODevice::WriteOnly));
    // One byte past the limit is enough to make the next start rotate the file.
    tunnelLog.write(QByteArray(ServiceLog::rotateBytes + 1, 'x'));
    // Closing flushes the buffered bytes, so the helper sees the full size.
    tunnelLog.close();
    ASSERT_EQ(ask(startCommand()), "OK\n");
    // The old output moves to ".1" whole, and the new file begins with this engine's first line.
    EXPECT_EQ(QFileInfo(root.paths.tunnelLog() + u".1"_s).size(), ServiceLog::rotateBytes + 1);
    EXPECT_TRUE(root.read(root.paths.tunnelLog()).startsWith("fake engine: started with"));
}

TEST_F(HelperCommands, StopWithoutEngineRemovesALeftoverConfig) {
    QFile(root.paths.config()).open(QIODevice::WriteOnly);
    EXPECT_EQ(action("stop"), "OK\n");
    EXPECT_FALSE(QFileInfo::exists(root.paths.config()));
    // No engine was started, so the text is compared only up to the uptime value.
    EXPECT_TRUE(logHas(u"stop requested by the app, uptime "_s));
}

TEST_F(HelperCommands, RefusedConfigurationLeavesTheRunningEngineUntouched) {
    const QString calls = fakeResolved();
    ASSERT_EQ(ask(startCommand()), "OK\n");
    const pid_t pid = enginePid();
    const QByteArray running = root.read(root.paths.config());
    // One start makes two calls: the first sets the link's DNS server, the second gives it the
    // domain "~.", which routes lookups for all names to that link.
    EXPECT_EQ(root.read(calls), "dns lo 172.19.0.2\ndomain lo ~.\n");

    // The running configuration names example.com and lacks this text, so only the second start is
    // refused.
    root.order("refuse-if", "other.example");
    EXPECT_EQ(ask(startCommand(u"other.example"_s)), generic);
    EXPECT_EQ(action("status"), "running\n");
    EXPECT_EQ(enginePid(), pid);
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_EQ(root.read(root.paths.config()), running);
    // Still the two lines of the first start: a refused configuration must neither revert the
    // system's DNS nor set it again.
    EXPECT_EQ(root.read(calls), "dns lo 172.19.0.2\ndomain lo ~.\n");
    EXPECT_TRUE(logHas(u"starting tunnel: mode smart, server other.example:443"_s));
    EXPECT_TRUE(logHas(u"[svc] start failed: VPN-конфигурация отклонена движком\n"_s));
    EXPECT_EQ(configs.made.size(), 2); // no fallback without downloaded rules

    EXPECT_EQ(action("stop"), "OK\n");
    // The revert comes only with the stop, and exactly once.
    EXPECT_EQ(root.read(calls), "dns lo 172.19.0.2\ndomain lo ~.\nrevert lo\n");
}

TEST_F(HelperCommands, TunnelInterfaceIsAwaitedForAboutThreeSeconds) {
    const QString calls = fakeResolved();
    std::vector<qint64> pauses;
    // Records each pause instead of sleeping, so the test checks the waiting times without
    // spending them.
    helper.pause = [&](std::chrono::milliseconds duration) { pauses.push_back(duration.count()); };
    // Skips the first pause, so the list must hold at least one entry before this is called.
    const auto waited = [&] {
        // Everything after the new engine's settling.
        return std::accumulate(pauses.begin() + 1, pauses.end(), qint64(0));
    };

    // The engine brings its interface up only by the fifth look.
    int looks = 0;
    // Looks one to four return an empty name, which means the interface is not there yet; the
    // fifth returns "lo".
    helper.tunnelInterface = [&] { return ++looks < 5 ? QString() : u"lo"_s; };
    EXPECT_EQ(ask(startCommand()), "OK\n");
    EXPECT_EQ(root.read(calls), "dns lo 172.19.0.2\ndomain lo ~.\n");
    EXPECT_EQ(pauses.front(), 300);
    // Four fruitless looks cost 400 ms, so about 100 ms lies between two looks.
    EXPECT_EQ(waited(), 400);

    // An interface that never comes fails the start after about 3 s and leaves no engine.
    pauses.clear();
    // This start meets the engine left running by the first one. The "stopped" expected below
    // therefore covers both engines: neither the old nor the new one may survive the failure.
    helper.tunnelInterface = [] { return QString(); };
    EXPECT_EQ(ask(startCommand()), generic);
    // At 100 ms a look this makes thirty pauses before the helper gives up.
    EXPECT_EQ(waited(), 3000);
    EXPECT_EQ(action("status"), "stopped\n");
    EXPECT_TRUE(logHas(u"[svc] start failed: Не удалось открыть настройки DNS системы\n"_s));
}

TEST_F(HelperCommands, RefusedDownloadedRulesFallBackToTheBuiltInOnes) {
    // The refused name reaches a configuration only through these extra direct entries. The first
    // attempt therefore fails the engine's check and the second, made without them, passes.
    configs.offered = {u"/downloaded/routing"_s, {u"refused-by-engine.example"_s}};
    root.order("refuse-if", "refused-by-engine.example");
    EXPECT_EQ(ask(startCommand()), "OK\n");
    ASSERT_EQ(configs.made.size(), 2);
    EXPECT_EQ(configs.made[0].remoteRuleRoot, u"/downloaded/routing"_s);
    EXPECT_EQ(configs.made[0].extraDirect, QStringList{u"refused-by-engine.example"_s});
    EXPECT_FALSE(configs.made[1].remoteRuleRoot);
    EXPECT_TRUE(configs.made[1].extraDirect.isEmpty());
    // The fallback is part of a successful start, so the first refusal must not be logged as a
    // failed one.
    EXPECT_FALSE(logHas(u"start failed"_s));
    // The configuration is JSON that writes each slash as "\/", so the path needs the same form to
    // be found: "/a/b" becomes "\/a\/b".
    const QByteArray builtInRules = VPNConfig::builtInRuleRoot.toUtf8().replace("/", "\\/");
    EXPECT_TRUE(root.read(root.paths.config()).contains(builtInRules));
    EXPECT_FALSE(root.read(root.paths.config()).contains("downloaded"));
    // qWaitFor keeps the event loop running, so an update triggered only after the reply is still
    // counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return configs.updates == 1; }, 2000));
}

TEST_F(HelperCommands, FailedStartsLeaveNoEngineAndSayWhy) {
    struct Case {
        const char* order;
        QByteArray content;
        const char* logged;
    };
    // The three orders fail the start at different points: the engine passes its check but ends at
    // once, the check refuses the configuration, or the check never returns.
    const Case cases[] = {
        {"exit-after-ms", "0", "start failed: VPN-движок завершился при старте\n"},
        {"refuse", {}, "start failed: VPN-конфигурация отклонена движком\n"},
        {"hang-check", {}, "start failed: Движок не проверил конфигурацию за отведённое время\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        root.order(c.order, c.content);
        const bool hangs = QByteArray(c.order) == "hang-check";
        // Only the hanging check should reach its limit, so it gets a short one. The other cases
        // keep 10 s, so that a slow machine cannot swap their message for the time-out's.
        helper.checkLimit = hangs ? std::chrono::milliseconds(300) : std::chrono::milliseconds(10'000);
        EXPECT_EQ(ask(startCommand()), generic);
        EXPECT_EQ(action("status"), "stopped\n");
        EXPECT_FALSE(QFileInfo::exists(root.paths.config()));
        // The log grows over all the cases, but each message differs, so an earlier case cannot
        // satisfy a later one.
        EXPECT_TRUE(logHas(QString::fromUtf8(c.logged)));
        // Withdrawn so that the next case fails for its own reason.
        root.cancel(c.order);
    }
    // Comes from the first case and shows that its engine really ran before it ended.
    EXPECT_TRUE(root.read(root.paths.tunnelLog()).contains("leaving by itself"));
}

TEST_F(HelperCommands, EngineIgnoringSigtermIsKilled) {
    root.order("ignore-sigterm");
    ASSERT_EQ(ask(startCommand()), "OK\n");
    const pid_t pid = enginePid();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(action("stop"), "OK\n");
    // The engine must be given time to leave on SIGTERM before it is killed; a quicker reply would
    // mean that this grace was skipped.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1400));
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(HelperCommands, WatchdogNoticesAnEngineThatEnded) {
    ASSERT_EQ(ask(startCommand()), "OK\n");
    // With the engine alive, a watchdog round must log nothing.
    helper.watchdog();
    EXPECT_FALSE(logHas(u"ENGINE EXITED"_s));
    ::kill(enginePid(), SIGKILL);
    // The end of the engine becomes known a little after the signal, so the watchdog is called
    // only once the helper sees it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !helper.engineRunning(); }, 2000));
    helper.watchdog();
    // 9 is the number of SIGKILL: for an engine ended by a signal, the status is the signal's
    // number.
    EXPECT_TRUE(logHas(u"[svc] ENGINE EXITED by itself: status 9, reason signal, uptime 0:00:0"_s));
    EXPECT_FALSE(QFileInfo::exists(root.paths.config()));
    EXPECT_EQ(action("status"), "stopped\n");
}

TEST_F(HelperCommands, SelectiveListKeepsTheTelegramMarker) {
    // A missing member, an empty one and one of bare commas all mean no list at all, not an empty
    // list. Otherwise the text is split at commas and lower-cased, and "tg:" stays as an entry.
    const struct {
        std::optional<QString> sent;
        std::optional<QStringList> used;
    } cases[] = {
        {std::nullopt, std::nullopt},      {u""_s, std::nullopt},
        {u"tg:"_s, QStringList{u"tg:"_s}}, {u"Site.example,tg:"_s, QStringList{u"site.example"_s, u"tg:"_s}},
        {u",,"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent.value_or(u"(none)"_s).toStdString());
        VPNServiceWire::Command command = startCommand();
        if (c.sent)
            command.insert(u"selective"_s, *c.sent);
        // From the second round on, this start replaces the engine of the round before.
        EXPECT_EQ(ask(command), "OK\n");
        EXPECT_EQ(configs.made.last().selective, c.used);
    }
}

TEST_F(HelperCommands, LinkLengthIsLimited) {
    const QString base = link(u"example.com"_s);
    // Makes the link exactly this many bytes long: "&pad=" takes 5 and the letters fill the rest.
    // The base has 89, so 16'000 needs 15'906 letters. Inserting before the '#' makes the padding
    // a query parameter rather than part of the name.
    const auto padded = [&](qsizetype bytes) {
        return QString(base).insert(base.indexOf(u'#'), u"&pad="_s + QString(bytes - base.size() - 5, u'a'));
    };
    VPNServiceWire::Command command = startCommand();
    // The limit is exclusive: 16'000 bytes are refused before anything is logged, while 15'999
    // start the engine.
    command.insert(u"uri"_s, padded(16'000));
    EXPECT_EQ(ask(command), generic);
    EXPECT_TRUE(root.serviceLog().isEmpty());
    command.insert(u"uri"_s, padded(15'999));
    EXPECT_EQ(ask(command), "OK\n");
}

TEST_F(HelperCommands, LogsReplyCarriesTheBundle) {
    ASSERT_EQ(ask(startCommand()), "OK\n");
    const QByteArray reply = action("logs");
    ASSERT_TRUE(reply.startsWith("LOGS ") && reply.endsWith('\n'));
    // Drops the five characters of "LOGS " and the closing newline; what is left is Base64 of a
    // raw deflate stream.
    const QByteArray compressed = QByteArray::fromBase64(reply.mid(5).chopped(1));
    const QByteArray text = inflateRaw(compressed);
    ASSERT_FALSE(text.isEmpty()) << "the bundle inflates to its end";
    EXPECT_TRUE(text.startsWith("== status: running=true, since=2")) << text.toStdString();
    EXPECT_TRUE(text.contains("== tunnel.log\nfake engine: started with"));
    EXPECT_TRUE(text.contains("tunnel started"));
}

TEST_F(HelperCommands, PathChangesAreLoggedOnce) {
    helper.pathChanged(u"satisfied/wifi"_s);
    helper.pathChanged(u"satisfied/wifi"_s);
    ASSERT_EQ(ask(startCommand()), "OK\n");
    helper.pathChanged(u"satisfied/ethernet"_s);
    const QString log = QString::fromUtf8(root.serviceLog());
    // The line tells whether the tunnel ran when the path changed: false before the start, true
    // after it. The repeated path adds no second line.
    EXPECT_EQ(log.count(u"network: satisfied/wifi; tunnel running: false\n"_s), 1);
    EXPECT_EQ(log.count(u"network: satisfied/ethernet; tunnel running: true\n"_s), 1);
    EXPECT_EQ(helper.lastPath(), u"satisfied/ethernet");
}
