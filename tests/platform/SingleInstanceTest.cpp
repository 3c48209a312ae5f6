// The hand-off of addresses from a later start to the running application.
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

const uid_t otherUser = 65534;

// Sets an environment variable for as long as it lives.
class ScopedVariable {
public:
    // The old value is read before set() changes it. The name is kept as a pointer, so it has to
    // outlive this object; string literals do.
    ScopedVariable(const char* name, std::optional<QString> value)
        : name_(name)
        , saved_(qgetenv(name)) {
        set(value ? std::optional(QFile::encodeName(*value)) : std::nullopt);
    }
    // A null array means the variable was not set before, so it is unset again, while an empty but
    // set value is put back as empty.
    ~ScopedVariable() { set(saved_.isNull() ? std::nullopt : std::optional(saved_)); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    QByteArray saved_;
};

// Starts `program` with `arguments`, as another user when `asUser` is given.
void startAs(QProcess& process, const QString& program, const QStringList& arguments,
             std::optional<uid_t> asUser) {
    if (!asUser)
        return process.start(program, arguments);
    const QString id = QString::number(*asUser);
    // setpriv switches user and group, drops the extra groups and then becomes the program itself,
    // so output and exit code read from the process are the program's own. Changing the user needs
    // root.
    process.start(u"setpriv"_s,
                  QStringList{u"--reuid"_s, id, u"--regid"_s, id, u"--clear-groups"_s, program} + arguments);
}

// A later start of the application, as its own process; `asUser` runs it as another user, and `raw`
// as a hostile program that skips the hand-off's own checks.
int startAgain(const QString& socket, const QStringList& urls, std::optional<uid_t> asUser = std::nullopt,
               bool raw = false) {
    // On a time-out the result is -1, and destroying the QProcess kills the client that is still
    // running.
    QProcess client;
    QStringList arguments{socket};
    arguments << urls;
    if (raw)
        arguments.prepend(u"--raw"_s);
    startAs(client, QStringLiteral(HAND_OFF_CLIENT), arguments, asUser);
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
    // If the path is free this creates an ordinary file; a socket still lying there makes the open
    // fail and stays. Either way the next instance finds something dead at the path.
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
    // The run of letters alone fills the limit, so the prefix takes the line over it. The valid
    // link behind it must not arrive either: one oversized line costs the sender the rest of the
    // message too.
    socket.write("velmoravpn://login/" + QByteArray(SingleInstance::maxLineBytes, 'a') + "\n" +
                 deepLink.toUtf8() + "\n");
    socket.flush();
    // Nothing signals that a line was dropped, so the event loop gets a fixed time in which a
    // wrong signal could show up.
    QTest::qWait(200);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(forward.isEmpty()) << "a refused start brings nothing forward";
}

TEST(SingleInstance, AnotherUsersLinkIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hub.sock"_s);
    SingleInstance first(path);
    QSignalSpy received(&first, &SingleInstance::urlReceived);
    QSignalSpy forward(&first, &SingleInstance::activationRequested);
    ASSERT_TRUE(first.listen());
    // Opened to every user once listening, so that only the peer check stands in the way.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(path).constData(), 0666);
    EXPECT_EQ(startAgain(path, {deepLink}, otherUser, true), 0) << "it got through to the listener";
    QTest::qWait(200);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(forward.isEmpty()) << "nor may another user raise this user's window";
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    // The folder is closed again first because the hand-off refuses one that others can enter; the
    // socket itself keeps mode 0666.
    EXPECT_EQ(startAgain(path, {deepLink}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000))
        << "the same user's link still is";
}

TEST(SingleInstance, NothingGoesToAListenerOfAnotherUserAndTheStartGoesOn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString path = dir.filePath(u"hub.sock"_s);
    // The other user's listener got into the folder while it was open; the folder is this user's alone
    // again by the time the application starts.
    ::chmod(folder.constData(), 0777);
    QProcess squatter;
    startAs(squatter, QStringLiteral(HAND_OFF_LISTENER), {path}, otherUser);
    // The folder must stay open until the listener reports that it is up, as the other user could
    // not create its socket afterwards.
    ASSERT_TRUE(squatter.waitForReadyRead(10'000));
    ASSERT_EQ(squatter.readLine(), QByteArray("listening\n"));
    ::chmod(folder.constData(), 0700);

    EXPECT_FALSE(SingleInstance::handOff(path, {deepLink}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return squatter.canReadLine(); }, 10'000));
    EXPECT_EQ(squatter.readLine(), QByteArray("ended \n")) << "the other user's listener took nothing";

    SingleInstance first(path);
    QSignalSpy received(&first, &SingleInstance::urlReceived);
    // The path was last used by the other user's listener, so this checks that the application can
    // claim it and that later starts then reach the application.
    ASSERT_TRUE(first.listen()) << "this start becomes the running instance";
    EXPECT_EQ(startAgain(path, {deepLink}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
    EXPECT_EQ(received[0][0].toUrl(), QUrl(deepLink));
}

TEST(SingleInstance, AFolderOpenToOthersIsRefused) {
    // The modes open the folder to the group, to others and to both, down to 0701, where others
    // may only pass through. The trace shows them in decimal, 0770 as 504.
    for (const mode_t mode : {0770, 0707, 0755, 0701}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const QString path = dir.filePath(u"hub.sock"_s);
        SingleInstance first(path);
        QSignalSpy received(&first, &SingleInstance::urlReceived);
        // The first instance starts while the folder still has the owner-only mode QTemporaryDir
        // gives it, so the refusals below come from the changed mode and not from a missing
        // listener.
        ASSERT_TRUE(first.listen());

        ::chmod(folder.constData(), mode);
        EXPECT_FALSE(SingleInstance::handOff(path, {deepLink}));
        // A fresh socket name rules out the running instance as the cause of the failure.
        EXPECT_FALSE(SingleInstance(dir.filePath(u"next.sock"_s)).listen());

        ::chmod(folder.constData(), 0700);
        const QString later = u"velmoravpn://login/later"_s;
        // This link differs from the refused one, which would come first in the spy had it been
        // handed over.
        EXPECT_TRUE(SingleInstance::handOff(path, {later}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
        EXPECT_EQ(received[0][0].toUrl().toString(), later) << "the refused start handed nothing over";
    }
}

TEST(SingleInstance, WithoutARuntimeFolderOfItsOwnTheSocketGoesToAFolderOfTheUsers) {
    QTemporaryDir shared; // the temporary folder every user writes into
    QTemporaryDir own;
    QTemporaryDir open;
    ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    ::chmod(QFile::encodeName(open.path()).constData(), 0755);
    // Set after the three folders are made, since QTemporaryDir itself looks at TMPDIR, and undone
    // before they are removed.
    const ScopedVariable temp("TMPDIR", shared.path());
    const QString fallback = shared.filePath(u"velmorahub-"_s + QString::number(::getuid()));
    // An unset runtime folder and one with mode 0755 both lead to the fallback; a folder with mode
    // 0700 is used as it is. The second case finds the fallback folder already made by the first.
    const struct {
        std::optional<QString> runtime;
        QString folder;
    } cases[] = {
        {std::nullopt, fallback},
        {open.path(), fallback},
        {own.path(), own.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime.value_or(u"unset"_s).toStdString());
        const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        const QString path = SingleInstance::socketPathFor(u"/home/u/.config/VelmoraHub"_s);
        EXPECT_EQ(QFileInfo(path).absolutePath(), c.folder);
        struct stat info {};
        // lstat does not follow a symbolic link, so a link to a directory would fail the next
        // check. The folder has to exist by now, before listen() is called.
        ASSERT_EQ(::lstat(QFile::encodeName(c.folder).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        SingleInstance first(path);
        EXPECT_TRUE(first.listen());
    }
}
