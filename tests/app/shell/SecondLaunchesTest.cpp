// Later starts of the application, as processes of their own, and the running instance.
#include "SecondLaunches.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Starts the helper program as a real child process while a listener lives in the test process,
// then compares the child's exit status with the events the listener's callbacks recorded. A path
// inside a fresh temporary folder identifies the instance, so the tests do not meet each other.
// The listener must be listening before the child starts, because the child's status depends on
// whether an instance answers.
const QString loginLink = u"velmoravpn://login/AbCdEfGh12_-xyz"_s;

// Gives -1 when the child has not ended within ten seconds, which matches neither 0 (handed over)
// nor 1 (nobody there). The folder goes first because the program takes its first argument out
// before it looks for links.
int startAgain(const QString& configFolder, const QStringList& arguments) {
    QProcess later;
    later.start(QStringLiteral(SECOND_LAUNCH), QStringList{configFolder} + arguments);
    // The later start waits for the running one, which answers from this thread's event loop.
    if (!QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, 10'000))
        return -1;
    return later.exitCode();
}

struct Running {
    explicit Running(const QString& folder)
        : launches(
              folder, [this](const QUrl& url) { events << u"link "_s + url.toString(); },
              [this] { events << u"forward"_s; }) {}
    // Declared before launches, whose callbacks append to it, so it is built first and destroyed
    // last.
    QStringList events;
    SecondLaunches launches;
};

} // namespace

TEST(SecondLaunches, LinksThenTheWindowForTheRunningInstance) {
    QTemporaryDir config;
    Running running(config.filePath(u"VelmoraHub"_s));
    ASSERT_TRUE(running.launches.listen());

    EXPECT_EQ(startAgain(config.filePath(u"VelmoraHub"_s), {loginLink}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.events.size() >= 2; }, 5000));
    QTest::qWait(100); // nothing more comes
    EXPECT_EQ(running.events, (QStringList{u"link "_s + loginLink, u"forward"_s}));

    running.events.clear();
    EXPECT_EQ(startAgain(config.filePath(u"VelmoraHub"_s), {}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running.events.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(running.events, QStringList{u"forward"_s});
}

TEST(SecondLaunches, AnotherConfigurationFolderIsAnotherInstance) {
    QTemporaryDir config;
    Running running(config.filePath(u"VelmoraHub"_s));
    ASSERT_TRUE(running.launches.listen());
    // Nobody listens on the demo folder yet, so a valid link still ends in 1 although the
    // neighbouring folder has an instance.
    EXPECT_EQ(startAgain(config.filePath(u"VelmoraHub-demo"_s), {loginLink}), 1);
    QTest::qWait(100);
    EXPECT_TRUE(running.events.isEmpty());
    Running demo(config.filePath(u"VelmoraHub-demo"_s));
    EXPECT_TRUE(demo.launches.listen()) << "the demo's profile runs beside the first";
    // The first listener is still alive here, so the same folder must refuse a second one.
    Running again(config.filePath(u"VelmoraHub"_s));
    EXPECT_FALSE(again.launches.listen());
}

TEST(SecondLaunches, OnlyAddressesAmongTheArgumentsAreLinks) {
    // The program's path, the option and the empty string carry no scheme and drop out; the two
    // addresses keep their order.
    EXPECT_EQ(SecondLaunches::links(
                  {u"/usr/bin/VelmoraHub"_s, loginLink, u"--verbose"_s, u""_s, u"https://velmoravpn.ru/x"_s}),
              (QStringList{loginLink, u"https://velmoravpn.ru/x"_s}));
}
