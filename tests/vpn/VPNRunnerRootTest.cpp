// End to end, as the application runs it: a connect on a fresh system root installs the helper from a
// resource folder whose path holds quotes and a backslash, starts it as a detached root process, and
// drives the stand-in engine through it; the application's side speaks to the socket as the served
// user. Needs root, as the install does.
#include "FileMode.h"
#include "RawInflate.h"
#include "RunnerFixture.h"
#include "VPNParser.h"

#include <QProcess>
#include <QThread>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const uid_t servedUser = 4242;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class VPNRunnerRoot : public RunnerFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the install runs its script as root";
        // The served user must reach the socket below the temporary root.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(root).constData(), 0755);
        QDir().mkpath(root + u"/run"_s);
        ::chmod(QFile::encodeName(root + u"/run"_s).constData(), 0755);
        // Where the stand-in engine leaves its process id, so a failed test still ends it.
        QDir().mkpath(root + u"/opt/VelmoraVPN/fake-engine"_s);

        quoted = dir.path() + u"/Velmora's \"App\" \\ Resources"_s;
        QDir().mkpath(quoted);
        QFile::link(QStringLiteral(HELPER_UNDER_TEST), quoted + u"/VelmoraVPNHelper"_s);
        QFile::link(QStringLiteral(FAKE_SINGBOX), quoted + u"/sing-box"_s);
        writeFile(quoted + u"/geosite-ru.srs"_s, ruleSet());
        writeFile(quoted + u"/geoip-ru.srs"_s, ruleSet(200));
        // The test build of the helper finds its root here; the detached daemon inherits it.
        qputenv("VELMORA_HELPER_TEST_ROOT", QFile::encodeName(root));
    }

    void TearDown() override {
        if (::geteuid() != 0)
            return;
        const QString pidFile = root + u"/run/ru.velmoravpn.desktop.helper.pid"_s;
        if (const pid_t helper = readAll(pidFile).trimmed().toInt(); helper > 0)
            ::kill(helper, SIGKILL);
        if (const pid_t engine = readAll(root + u"/opt/VelmoraVPN/fake-engine/pid"_s).toInt(); engine > 0)
            ::kill(engine, SIGKILL);
        qunsetenv("VELMORA_HELPER_TEST_ROOT");
    }

    VPNRunnerSystem asApplication() {
        VPNRunnerSystem s = system();
        s.resources = quoted;
        s.realUser = servedUser;
        s.runsAsRoot = true;
        s.pause = [](std::chrono::milliseconds duration) { QThread::msleep(ulong(duration.count())); };
        // One exchange by the served user's own process.
        s.exchange = [socket = root + u"/run/helper.sock"_s](const VPNServiceWire::Command& command,
                                                             qsizetype) {
            QStringList arguments{
                u"--reuid"_s,        QString::number(servedUser),   u"--regid"_s, QString::number(servedUser),
                u"--clear-groups"_s, QStringLiteral(HELPER_CLIENT), socket,       u"send"_s};
            for (auto it = command.begin(); it != command.end(); ++it)
                arguments << it.key() + u'=' + it.value();
            QProcess client;
            client.start(u"setpriv"_s, arguments);
            client.waitForFinished(20000);
            const QString reply = QString::fromUtf8(client.readAllStandardOutput());
            if (reply.startsWith(u"ERROR "))
                throw VPNError::command(reply.mid(6));
            return reply;
        };
        return s;
    }

    QString quoted;
};

TEST_F(VPNRunnerRoot, ConnectInstallsTheHelperAndDisconnectStopsTheEngine) {
    VPNRunner runner(entries, selective, asApplication());
    const VPNNode node = *VPNParser::parseLink(
        u"vless://123e4567-e89b-12d3-a456-426614174000@example.com:443?security=tls#S"_s);
    ASSERT_NO_THROW(runner.connect(node, VPNRoutingMode::smart));
    EXPECT_TRUE(runner.isRunning());

    const QString folder = root + u"/opt/VelmoraVPN"_s;
    EXPECT_EQ(fileMode(folder), 0700u);
    EXPECT_EQ(fileMode(folder + u"/VelmoraVPNHelper"_s), 0755u);
    EXPECT_EQ(fileMode(folder + u"/sing-box"_s), 0755u);
    EXPECT_EQ(fileMode(folder + u"/rules"_s), 0700u);
    EXPECT_EQ(fileMode(folder + u"/rules/geoip-ru.srs"_s), 0644u);
    EXPECT_EQ(readAll(folder + u"/rules/geoip-ru.srs"_s), ruleSet(200));
    EXPECT_EQ(fileMode(folder + u"/helper.log"_s), 0600u);
    EXPECT_EQ(fileMode(unitPath()), 0644u);
    EXPECT_TRUE(readAll(unitPath()).contains(" --uid 4242\n"));

    const std::optional<QString> logs = runner.logs();
    ASSERT_TRUE(logs);
    const QString text = QString::fromUtf8(inflateRaw(QByteArray::fromBase64(logs->toLatin1())));
    EXPECT_TRUE(text.contains(u"[svc] helper started, version 28"_s)) << text.toStdString();

    ASSERT_NO_THROW(runner.disconnect());
    EXPECT_FALSE(runner.isRunning());

    // The unit stays: a helper that no longer answers is reported, not silently reinstalled.
    ::kill(readAll(root + u"/run/ru.velmoravpn.desktop.helper.pid"_s).trimmed().toInt(), SIGKILL);
    QFile::remove(root + u"/run/helper.sock"_s);
    try {
        runner.connect(node, VPNRoutingMode::smart);
        ADD_FAILURE();
    } catch (const VPNError& error) {
        EXPECT_TRUE(error.text().startsWith(u"VPN-служба уже установлена, но не отвечает."_s));
    }
    // Repair puts it back.
    ASSERT_NO_THROW(runner.repair());
    EXPECT_FALSE(runner.isRunning());
}
