// The demo end to end: the demo portal program and the application's whole start against it, offscreen.
#include "AppMain.h"
#include "DemoAccount.h"
#include "MainWindow.h"
#include "ScratchProfile.h"
#include "ScreenshotCheck.h"
#include "SecureTransport.h"
#include "Service.h"
#include "VelmoraModel.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The demo portal program, read line by line from its output.
class PortalProcess {
public:
    explicit PortalProcess(const std::string& originsPath) {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(VELMORA_DEMO_PORTAL, VELMORA_DEMO_PORTAL, "--origins", originsPath.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~PortalProcess() { stop(); }

    std::string line() {
        char buffer[4096];
        if (!output_ || !std::fgets(buffer, sizeof buffer, output_))
            return {};
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // Stops the program and returns what it printed since the last line read.
    std::string stop() {
        std::string rest;
        if (pid_ > 0) {
            ::usleep(300'000); // its log is written every 100 ms
            ::kill(pid_, SIGTERM);
            for (std::string l = line(); !l.empty(); l = line())
                rest += l + '\n';
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (output_)
            std::fclose(output_);
        output_ = nullptr;
        return rest;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// What the test saw inside the application.
struct Seen {
    bool signedIn = false;
    QString accountName;
    QList<qint64> subscriptions;
    bool hasRouter = false;
    qsizetype servers = 0;
    bool cloudFigures = false;
    QString screenshot;
    bool originsOnLoopback = false;
};

bool allOnLoopback(const ServiceOrigins& o) {
    return isLoopbackHost(o.portal.host()) && isLoopbackHost(o.chat.host()) &&
           isLoopbackHost(o.oldPortalHost) && isLoopbackHost(o.vpnServerHost) &&
           isLoopbackHost(o.connectivityCheck.host()) && isLoopbackHost(o.searchCheck.host()) &&
           isLoopbackHost(o.botApiCheck.host());
}

// The cloud card shows the account's figures rather than its teaser.
bool cloudFiguresShown(const QWidget& window) {
    const auto* figures = window.findChild<QWidget*>(QStringLiteral("cloudFigures"));
    return figures && figures->isVisibleTo(&window);
}

} // namespace

TEST(DemoRunTest, LoginLinkSignsTheApplicationInToTheSampleAccount) {
    const ScratchProfile scratch("velmora-demo");
    const std::filesystem::path& profile = scratch.root;

    PortalProcess portal((profile / "config/VelmoraHub/origins.json").string());
    const std::string originLine = portal.line();
    const std::string loginLine = portal.line();
    ASSERT_EQ(originLine.rfind("origin http://127.0.0.1:", 0), 0u) << originLine;
    ASSERT_EQ(loginLine.rfind("login velmoravpn://login/", 0), 0u) << loginLine;
    const std::string origin = originLine.substr(7);
    std::string link = loginLine.substr(6);

    Seen seen;
    AppStart start;
    start.firstPainted = [&seen](VelmoraModel& model, MainWindow& window) {
        seen.originsOnLoopback = allOnLoopback(Service::origins());
        auto* poll = new QTimer(&window);
        auto* deadline = new QTimer(&window);
        const auto finish = [&seen, &model, &window] {
            seen.accountName = model.accountName();
            for (const VPNSubscription& s : model.subscriptions())
                seen.subscriptions.append(s.id);
            seen.hasRouter = model.hasRouter();
            seen.servers = model.nodes().size();
            seen.signedIn = model.isAuthenticated();
            seen.cloudFigures = cloudFiguresShown(window);
            seen.screenshot = ScreenshotCheck::save(window, QStringLiteral("DemoSignedInWindow"));
            QApplication::quit();
        };
        QObject::connect(poll, &QTimer::timeout, &window, [&model, &window, finish, poll, deadline] {
            if (model.accountName() == DemoAccount::accountName && model.nodes().size() == 6 &&
                !model.isLoadingServers() && !model.activationBusy() && cloudFiguresShown(window)) {
                poll->stop();
                deadline->stop();
                finish();
            }
        });
        QObject::connect(deadline, &QTimer::timeout, &window, [finish, poll] {
            poll->stop();
            finish();
        });
        deadline->setSingleShot(true);
        poll->start(50);
        deadline->start(30'000);
    };
    std::string program = "VelmoraHub";
    char* argv[] = {program.data(), link.data(), nullptr};
    EXPECT_EQ(runVelmoraHub(2, argv, start), 0);
    const QString log = QString::fromStdString(portal.stop());

    EXPECT_TRUE(seen.signedIn);
    EXPECT_EQ(seen.accountName, DemoAccount::accountName);
    // The router subscription is kept out of the list and marks the account as having one.
    EXPECT_EQ(seen.subscriptions,
              (QList<qint64>{DemoAccount::ownSubscription, DemoAccount::sharedSubscription}));
    EXPECT_TRUE(seen.hasRouter);
    EXPECT_EQ(seen.servers, 6);
    EXPECT_TRUE(seen.cloudFigures);
    EXPECT_FALSE(seen.screenshot.isEmpty());
    EXPECT_TRUE(seen.originsOnLoopback);

    // The launch requests, each in the portal's log; every request the log holds reached the portal.
    const QString base = QString::fromStdString(origin);
    for (const QString& path :
         {FakePortal::configPath, QString::fromStdString(link).replace("velmoravpn://login", "/login"),
          FakePortal::overviewPath, FakePortal::activationPath(DemoAccount::ownSubscription),
          FakePortal::linkPath(DemoAccount::ownSubscription)})
        EXPECT_TRUE(log.contains(QStringLiteral("request GET ") + base + path)) << path.toStdString() << "\n"
                                                                                << log.toStdString();
    for (const QString& line : log.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith(QStringLiteral("request ")) &&
                    QUrl(line.section(u' ', 2)).host() == QStringLiteral("127.0.0.1"))
            << line.toStdString();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
