// The hand-off of addresses from a later start to the running application.
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString deepLink = u"velmoravpn://login/AbCdEfGh12_-xyz"_s;

// A later start of the application, as its own process; `asUser` runs it as another user.
int startAgain(const QString& socket, const QStringList& urls, std::optional<uid_t> asUser = std::nullopt) {
    QProcess client;
    QStringList arguments{socket};
    arguments << urls;
    if (asUser) {
        const QString id = QString::number(*asUser);
        arguments = QStringList{u"--reuid"_s,        id,
                                u"--regid"_s,        id,
                                u"--clear-groups"_s, QStringLiteral(HAND_OFF_CLIENT)} +
                    arguments;
        client.start(u"setpriv"_s, arguments);
    } else {
        client.start(QStringLiteral(HAND_OFF_CLIENT), arguments);
    }
    // The client waits for the first instance, which answers from this thread's event loop.
    if (!QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 10'000))
        return -1;
    return client.exitCode();
}

} // namespace

TEST(SingleInstance, ALaterStartHandsItsLinkToTheFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hub.sock"_s);
    SingleInstance first(path);
    QSignalSpy received(&first, &SingleInstance::urlReceived);
    ASSERT_TRUE(first.listen());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(startAgain(path, {deepLink}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
    EXPECT_EQ(received[0][0].toUrl(), QUrl(deepLink));

    SingleInstance second(path);
    EXPECT_FALSE(second.listen()) << "a live instance is not replaced";
}

TEST(SingleInstance, AStaleSocketIsReplacedAndNobodyListeningMeansStartNormally) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hub.sock"_s);
    EXPECT_FALSE(SingleInstance::handOff(path, {deepLink}));
    {
        SingleInstance gone(path);
        ASSERT_TRUE(gone.listen());
    }
    QFile(path).open(QIODevice::WriteOnly); // what a crashed instance may leave behind
    SingleInstance next(path);
    EXPECT_TRUE(next.listen());
}

TEST(SingleInstance, AnOversizedLineIsDropped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hub.sock"_s);
    SingleInstance first(path);
    QSignalSpy received(&first, &SingleInstance::urlReceived);
    QSignalSpy forward(&first, &SingleInstance::activationRequested);
    ASSERT_TRUE(first.listen());
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("velmoravpn://login/" + QByteArray(SingleInstance::maxLineBytes, 'a') + "\n" +
                 deepLink.toUtf8() + "\n");
    socket.flush();
    QTest::qWait(200);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(forward.isEmpty()) << "a refused start brings nothing forward";
}

TEST(SingleInstance, AnotherUsersLinkIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    QTemporaryDir dir;
    // Open to every user, so that only the peer check stands in the way.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString path = dir.filePath(u"hub.sock"_s);
    SingleInstance first(path);
    QSignalSpy received(&first, &SingleInstance::urlReceived);
    QSignalSpy forward(&first, &SingleInstance::activationRequested);
    ASSERT_TRUE(first.listen());
    ::chmod(QFile::encodeName(path).constData(), 0666);
    startAgain(path, {deepLink}, 65534);
    QTest::qWait(200);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(forward.isEmpty()) << "nor may another user raise this user's window";
    EXPECT_EQ(startAgain(path, {deepLink}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000))
        << "the same user's link still is";
}
