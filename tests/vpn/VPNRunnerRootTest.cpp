// End to end, as the application runs it: a connect on a fresh system root installs the helper from a
// resource folder whose path holds quotes and a backslash, starts it as a detached root process, and
// drives the stand-in engine through it; the application's side speaks to the socket as the served
// user. Needs root, as the install does.
#include "FileMode.h"
#include "HelperRoot.h"
#include "RawInflate.h"
#include "RunnerFixture.h"
#include "VPNParser.h"

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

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
        helperRoot.emplace(dir.path());
    }

    std::optional<HelperRoot> helperRoot;
};

TEST_F(VPNRunnerRoot, ConnectInstallsTheHelperAndDisconnectStopsTheEngine) {
    VPNRunner runner(entries, selective, helperRoot->system());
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
    ::kill(helperRoot->helperPid(), SIGKILL);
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
