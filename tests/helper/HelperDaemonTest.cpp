// The daemon as a process: its command line, its socket and peer check, and the engine's life,
// with clients of another user run under setpriv. Needs root, as the installed daemon does.
#include "HelperRoot.h"
#include "RawInflate.h"
#include "VPNError.h"
#include "VPNServiceSocket.h"
#include "VelmoraVPNHelper.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A bare number is enough, as setpriv takes numeric ids; no account of that number is needed.
const QString servedUser = u"4242"_s;
const QString vlessLink = u"vless://123e4567-e89b-12d3-a456-426614174000@example.com:443?security=tls#S"_s;

// Whether a process runs: it exists and has not ended. An orphan that ended may stay a zombie for a while,
// since whoever adopts it need not collect it at once.
bool running(pid_t pid) {
    // For "41 (a) b) Z 1" the text after the last ')' is " Z 1", which trims to a leading Z, so
    // the process counts as ended. A pid of 0 or less, as from a pid file that holds no number,
    // counts as not running.
    QFile stat(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold blanks, so read after its closing parenthesis.
    return !stat.readAll().split(')').last().trimmed().startsWith('Z');
}

// launch() starts the helper as a child process on this test's own root, and client() talks to it
// through a separate program under another user. Tests that launch must do so before sending;
// TearDown ends whatever is left.
class HelperDaemon : public ::testing::Test {
protected:
    // A skip here leaves out the test's body, but TearDown still runs and finds no helper to end.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the helper refuses other users and hands its socket to user "
                         << 4242;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the test build at this test's folder instead of the system's paths.
        environment.insert(u"VELMORA_HELPER_TEST_ROOT"_s, root.dir.path());
        helper.setProcessEnvironment(environment);
    }

    void TearDown() override {
        // The helper goes first, so it cannot start another engine after the check below. That
        // check relies on running() turning away pid 0, which kill() would take as the test's
        // whole process group.
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished();
        }
        // In case an engine outlived its helper after all.
        if (const pid_t engine = root.read(root.control() + QStringLiteral("/pid")).toInt(); running(engine))
            ::kill(engine, SIGKILL);
    }

    // Starts the test build serving `user` and waits until it answers.
    void launch(const QString& user = servedUser) {
        helper.start(QStringLiteral(HELPER_UNDER_TEST), {u"--uid"_s, user});
        // Also keeps the event loop turning between tries, so the state of the child process stays
        // current.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                try {
                    VPNServiceSocket::send({{u"action"_s, u"ping"_s}}, VPNServiceWire::maxBytes,
                                           root.paths.socket);
                } catch (const VPNError& error) {
                    // The test runs as root, which the helper refuses, and that refusal already
                    // proves it is listening. Any other error, such as a socket that does not
                    // exist yet, means trying again.
                    return error.text() == u"Permission denied";
                }
                return true;
            },
            5000));
    }

    // One exchange by a client of user `user`: the reply, or "ERROR " and the error text.
    QByteArray client(const QStringList& arguments, const QString& user = servedUser) {
        QProcess process;
        // Changes user and group and clears the supplementary groups, so that nothing of root's
        // rights helps the client reach the socket.
        process.start(u"setpriv"_s, QStringList{u"--reuid"_s, user, u"--regid"_s, user, u"--clear-groups"_s,
                                                QStringLiteral(HELPER_CLIENT), root.paths.socket} +
                                        arguments);
        EXPECT_TRUE(process.waitForFinished(20000));
        return process.readAllStandardOutput();
    }
    // Members are written as "name=value". The reply comes back without its closing newline, hence
    // "28" here and "28\n" in the in-process tests.
    QByteArray send(const QStringList& members) { return client(QStringList{u"send"_s} + members); }

    bool logHas(const QString& text) const { return QString::fromUtf8(root.serviceLog()).contains(text); }
    pid_t enginePid() const { return root.read(root.control() + QStringLiteral("/pid")).toInt(); }

    HelperRoot root;
    QProcess helper;
};

// The caller passes the process in, so it can prepare the environment beforehand and read the
// output afterwards.
int exitStatusOf(const QString& program, const QStringList& arguments, QProcess& process) {
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(10000));
    return process.exitCode();
}

} // namespace

TEST_F(HelperDaemon, CommandLineOtherThanUidExitsWithUsageStatus) {
    // Covers a missing option or value, root's 0, a negative number, trailing letters, an empty
    // value, a sign without digits, a surplus argument and another option. 4294967296 is 2^32: cut
    // to 32 bits it would turn into 0, which is root.
    const QStringList cases[] = {
        {},
        {u"--uid"_s},
        {u"--uid"_s, u"0"_s},
        {u"--uid"_s, u"-5"_s},
        {u"--uid"_s, u"12a"_s},
        {u"--uid"_s, u""_s},
        {u"--uid"_s, u"+"_s},
        {u"--uid"_s, u"4294967296"_s},
        {u"--uid"_s, u"501"_s, u"extra"_s},
        {u"--user"_s, u"501"_s},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // Unlike the fixture's helper, this process gets no test root in its environment, so the
        // installed build must refuse before it does any work.
        QProcess installed;
        EXPECT_EQ(exitStatusOf(QStringLiteral(HELPER_INSTALLED), arguments, installed), 78);
        EXPECT_TRUE(installed.readAll().isEmpty());
    }
    // Not root: refused before anything is logged.
    EXPECT_EQ(exitStatusOf(u"setpriv"_s,
                           {u"--reuid"_s, servedUser, u"--regid"_s, servedUser, u"--clear-groups"_s,
                            QStringLiteral(HELPER_UNDER_TEST), u"--uid"_s, servedUser},
                           helper),
              78);
    EXPECT_FALSE(QFileInfo::exists(root.paths.serviceLog()));
}

TEST_F(HelperDaemon, SocketThatCannotBeSetUpExitsWithSoftwareStatus) {
    // With a plain file in the folder's place, the folder can neither be used nor created, not
    // even by root.
    QDir(root.dir.path() + u"/run"_s).removeRecursively();
    QFile(root.dir.path() + u"/run"_s).open(QIODevice::WriteOnly); // a file where the socket's folder belongs
    // A status other than 78 shows that the command line was accepted and the failure came later,
    // after the start had been logged.
    EXPECT_EQ(exitStatusOf(QStringLiteral(HELPER_UNDER_TEST), {u"--uid"_s, servedUser}, helper), 70);
    EXPECT_TRUE(logHas(u"[svc] helper started, version 28, "_s));
}

TEST_F(HelperDaemon, ServesOnlyItsUser) {
    // Binding a socket to a path that exists fails, so the helper has to remove this file first;
    // S_ISSOCK below shows that it did.
    QFile(root.paths.socket).open(QIODevice::WriteOnly); // left behind by a crashed run
    // A leading plus before digits is accepted, whereas the lone "+" among the refused command
    // lines is not.
    launch(u"+"_s + servedUser);
    struct stat socketFile;
    ASSERT_EQ(::stat(QFile::encodeName(root.paths.socket).constData(), &socketFile), 0);
    EXPECT_TRUE(S_ISSOCK(socketFile.st_mode));
    // Connecting needs write permission on the socket's file. Owner 4242 with mode 0600 therefore
    // admits that user, and root, which ignores file modes.
    EXPECT_EQ(socketFile.st_uid, 4242u);
    EXPECT_EQ(socketFile.st_gid, 0u);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(socketFile.st_mode & 07777, 0600u);

    EXPECT_EQ(send({u"action=ping"_s}), "28");
    // 13 is EACCES: the file's mode stops this client in connect(), before the helper sees it.
    EXPECT_EQ(client({u"send"_s, u"action=ping"_s}, u"4243"_s), "ERROR VPN-служба недоступна (13)");
    // Past the file's mode, the peer check still refuses root and any other user.
    ::chmod(QFile::encodeName(root.paths.socket).constData(), 0666);
    // The text differs from the one above because the connection now succeeds and the helper
    // itself answers.
    EXPECT_EQ(client({u"send"_s, u"action=ping"_s}, u"4243"_s), "ERROR Permission denied");
    try {
        VPNServiceSocket::send({{u"action"_s, u"status"_s}}, VPNServiceWire::maxBytes, root.paths.socket);
        // Reached only when send() returns, as the expected refusal arrives as an exception.
        ADD_FAILURE() << "root was served";
    } catch (const VPNError& error) {
        EXPECT_EQ(error.text(), u"Permission denied");
    }
    EXPECT_EQ(send({u"action=status"_s}), "stopped");
}

TEST_F(HelperDaemon, SilentClientIsDroppedAfterFiveSecondsAndTheNextIsServed) {
    launch();
    QProcess silent;
    QElapsedTimer clock;
    // Started before the client, so the measured time includes the launch of its process.
    clock.start();
    silent.start(u"setpriv"_s, {u"--reuid"_s, servedUser, u"--regid"_s, servedUser, u"--clear-groups"_s,
                                QStringLiteral(HELPER_CLIENT), root.paths.socket, u"silent"_s});
    // Gives the silent client time to connect first, so that the ping has to queue behind it.
    QTest::qWait(200);
    EXPECT_EQ(send({u"action=ping"_s}), "28");
    ASSERT_TRUE(silent.waitForFinished(10000));
    // The dropped client still gets the generic error; chopped(1) removes the newline that the
    // client program does not print.
    EXPECT_EQ(silent.readAllStandardOutput(), VelmoraVPNHelper::genericError.chopped(1));
    // The bounds bracket five seconds: a much earlier drop would cut off slow but honest clients,
    // a later one would hold up the queue.
    EXPECT_GE(clock.elapsed(), 4500);
    EXPECT_LT(clock.elapsed(), 7000);
}

TEST_F(HelperDaemon, ClientReadingSlowlyCannotHoldTheHelperPastItsClientsTimeOut) {
    // A log bundle far larger than the socket's buffers, so its reply waits on the reader.
    QFile tunnelLog(root.paths.tunnelLog());
    ASSERT_TRUE(tunnelLog.open(QIODevice::WriteOnly));
    // Random bytes do not compress, so the bundle stays large. Base64 keeps the log plain text at
    // 699,052 bytes, and deflate can win back little more than that encoding's overhead.
    QByteArray noise(512 * 1024, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    tunnelLog.write(noise.toBase64());
    // Flushes the file before the helper can read it.
    tunnelLog.close();
    launch();

    QProcess slow;
    slow.start(u"setpriv"_s, {u"--reuid"_s, servedUser, u"--regid"_s, servedUser, u"--clear-groups"_s,
                              QStringLiteral(HELPER_CLIENT), root.paths.socket, u"trickle"_s, u"20"_s});
    // The client prints "reading" once it is under way, which replaces a guess at how long its
    // start takes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.readAllStandardOutput().startsWith("reading"); }, 5000));
    // The helper is now writing to the slow reader; a ping waits behind it with the client's time-out.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(send({u"action=ping"_s}), "28");
    // Had the helper waited for the slow reader to finish, the ping's client would have given up
    // first.
    EXPECT_LT(clock.elapsed(), VPNServiceSocket::exchangeTimeoutSeconds * 1000);
    std::printf("ping answered after %lld ms\n", clock.elapsed());
    // The trickling client need not have finished by itself, so it is ended here before its
    // QProcess goes out of scope.
    slow.kill();
    slow.waitForFinished();
}

TEST_F(HelperDaemon, EngineLifeFromStartToStopAndItsDeathOnItsOwn) {
    launch();
    // Used for both starts, which also shows that a stopped helper can start an engine again.
    const QStringList start{u"action=start"_s, u"uri="_s + vlessLink, u"routing=full"_s};
    EXPECT_EQ(send(start), "OK");
    EXPECT_EQ(send({u"action=status"_s}), "running");
    EXPECT_EQ(fileMode(root.paths.config()), 0600);
    EXPECT_EQ(send({u"action=stop"_s}), "OK");
    EXPECT_EQ(send({u"action=status"_s}), "stopped");
    EXPECT_FALSE(QFileInfo::exists(root.paths.config()));

    EXPECT_EQ(send(start), "OK");
    QElapsedTimer clock;
    clock.start();
    ::kill(enginePid(), SIGKILL);
    // Nothing calls the watchdog here, so the daemon has to notice the death on its own. Waiting
    // up to 3 s, beyond the 1.5 s allowed below, lets a late notice fail with its measured time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logHas(u"[svc] ENGINE EXITED by itself: status 9, reason signal, uptime 0:00:0"_s); },
        3000));
    EXPECT_LT(clock.elapsed(), 1500); // about 0.25 s unless the machine is very busy
    std::printf("engine death logged after %lld ms\n", clock.elapsed());
    EXPECT_EQ(send({u"action=status"_s}), "stopped");
    EXPECT_FALSE(QFileInfo::exists(root.paths.config()));
}

TEST_F(HelperDaemon, KilledHelperTakesItsEngineAlong) {
    launch();
    ASSERT_EQ(send({u"action=start"_s, u"uri="_s + vlessLink, u"routing=full"_s}), "OK");
    // Read while the engine is known to run, as its pid is needed after the helper has gone.
    const pid_t engine = enginePid();
    ASSERT_TRUE(running(engine));
    // QProcess::kill() sends SIGKILL, so the helper gets no chance to clean up. The engine has to
    // end because the thread that started it is gone.
    helper.kill();
    ASSERT_TRUE(helper.waitForFinished());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running(engine); }, 3000));
}

TEST_F(HelperDaemon, LeftoverEngineIsStoppedAtStartAndNothingElse) {
    // An engine that an earlier helper left behind, with the pid file that helper kept.
    QFile config(root.paths.config());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // Written by hand because no helper has run yet to make a configuration for the engine.
    config.write(R"({"dns":{},"inbounds":[],"outbounds":[],"route":{}})");
    config.close();
    // A pid alone proves nothing, as the system may have given it to another process since. The
    // helper must find both its engine's program and its own configuration file before it stops
    // anything; the second and third cases each break one of these.
    const struct {
        const char* what;
        QString program;
        QStringList arguments;
        bool stopped;
    } cases[] = {
        {"our engine", root.paths.engine(), {u"run"_s, u"-c"_s, root.paths.config()}, true},
        {"our engine on another file",
         root.paths.engine(),
         {u"run"_s, u"-c"_s, root.paths.candidateConfig()},
         false},
        {"another program", u"sleep"_s, {u"30"_s}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::copy(root.paths.config(), root.paths.candidateConfig());
        QProcess leftover;
        leftover.start(c.program, c.arguments);
        // processId() is valid only once the process has started.
        ASSERT_TRUE(leftover.waitForStarted());
        const pid_t pid = pid_t(leftover.processId());
        QFile pidFile(root.paths.enginePidFile());
        ASSERT_TRUE(pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Just the digits with no newline, the form in which the helper writes this file.
        pidFile.write(QByteArray::number(pid));
        pidFile.close();

        launch(); // the helper looks for a leftover before it listens
        if (c.stopped) {
            // The leftover is a child of the test, not of the helper, so Qt has to collect it; the
            // event loop inside qWaitFor does that and updates the state.
            EXPECT_TRUE(QTest::qWaitFor([&] { return leftover.state() == QProcess::NotRunning; }, 3000));
        } else {
            // launch() returns only when the helper answers, so its search is over by now and a
            // process still running was spared.
            EXPECT_TRUE(running(pid));
        }
        // The log carries over from round to round; the pid ties the line to this one.
        EXPECT_EQ(logHas(u"[svc] leftover engine stopped, pid "_s + QString::number(pid)), c.stopped);
        // The pid file goes in every case, even when its process was left alone, so a stale pid is
        // not examined again.
        EXPECT_FALSE(QFileInfo::exists(root.paths.enginePidFile()));
        // The same QProcess starts the next round's helper, which it can do only after this one
        // has ended.
        helper.kill();
        helper.waitForFinished();
        leftover.kill();
        leftover.waitForFinished();
    }
}

TEST_F(HelperDaemon, LogsReplyDecodesToTheRedactedLogs) {
    launch();
    // A server on the always-connected port is reached through the DNS tunnel.
    const QString tunnelled = QString(vlessLink).replace(u":443?"_s, u":465?"_s);
    ASSERT_EQ(send({u"action=start"_s, u"uri="_s + tunnelled, u"routing=smart"_s, u"dnstt=1"_s}), "OK");
    QFile tunnelLog(root.paths.tunnelLog());
    // Append keeps what the engine has already written to this file.
    ASSERT_TRUE(tunnelLog.open(QIODevice::Append));
    // Adds a whole link, a bare id in capitals and a link of another scheme. The first two must
    // each become "***", whatever the case of their letters, while the third is expected
    // unchanged.
    tunnelLog.write("outbound " + vlessLink.toUtf8() +
                    " id 123E4567-E89B-12D3-A456-426614174000 via trojan://k@h:1\n");
    tunnelLog.close();

    const QByteArray reply = send({u"action=logs"_s});
    ASSERT_TRUE(reply.startsWith("LOGS "));
    // Only "LOGS " is cut off, because the client has already dropped the closing newline.
    const QString text = QString::fromUtf8(inflateRaw(QByteArray::fromBase64(reply.mid(5))));
    EXPECT_TRUE(text.startsWith(u"== status: running=true, since=2"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u", path="_s));
    // A log that does not exist keeps its heading, with a note in place of its text.
    EXPECT_TRUE(text.contains(u"== service.log.1\n(нет файла)\n== service.log\n"_s));
    EXPECT_TRUE(text.contains(u"starting tunnel: mode smart, server example.com:465, dns tunnel true\n"_s));
    EXPECT_TRUE(text.contains(u"outbound *** id *** via trojan://k@h:1\n"_s));
    // Looks for the id's first group in either case throughout the bundle, so it covers the
    // helper's and the engine's own lines as well as the added one.
    EXPECT_FALSE(text.contains(u"123e4567"_s, Qt::CaseInsensitive));
    EXPECT_EQ(send({u"action=stop"_s}), "OK");
}
