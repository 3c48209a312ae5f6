/*
 * Lays out a folder tree that the helper takes as its system root and gives out a VPNRunnerSystem
 * that points into it. The constructor must come first, because it also sets the environment
 * variable that the helper inherits. After that the two sides share files: orders go in as files,
 * while the engine's document and both process ids are read afresh on each call. The destructor
 * finds what to end through those same process ids.
 */
#include "HelperRoot.h"

#include "VPNError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, and empty text converts to 0, so a missing pid file
// gives process id 0.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// Both rule sets the install copies: the format's magic and enough bytes.
QByteArray ruleSet(qsizetype size) {
    // Pads without cutting: a size of 120 gives the 3 bytes of "SRS" and 117 times 'x'.
    return QByteArray("SRS").leftJustified(size, 'x');
}

void openTo(const QString& path) {
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

} // namespace

HelperRoot::HelperRoot(const QString& folder)
    : root(folder + u"/root"_s)
    , resources(folder + u"/Velmora's \"App\" \\ Resources"_s)
    , temporary(folder + u"/tmp"_s)
    , helperFolder(root + u"/opt/VelmoraVPN"_s) {
    for (const QString& path : {root + u"/run"_s, resources, temporary})
        QDir().mkpath(path);
    // The served user must reach the socket below the root.
    for (const QString& path : {folder, root, root + u"/run"_s})
        openTo(path);
    // Where the stand-in engine leaves its process id and takes its orders.
    QDir().mkpath(helperFolder + u"/fake-engine"_s);
    QFile::link(QStringLiteral(HELPER_UNDER_TEST), resources + u"/VelmoraVPNHelper"_s);
    QFile::link(QStringLiteral(FAKE_SINGBOX), resources + u"/sing-box"_s);
    write(resources + u"/geosite-ru.srs"_s, ruleSet(120));
    write(resources + u"/geoip-ru.srs"_s, ruleSet(200));
    // The test build of the helper finds its root here; the detached daemon inherits it.
    qputenv("VELMORA_HELPER_TEST_ROOT", QFile::encodeName(root));
}

// Only ids above 0 are signalled, since kill() takes 0 as the caller's own process group.
HelperRoot::~HelperRoot() {
    if (const pid_t helper = helperPid(); helper > 0)
        ::kill(helper, SIGKILL);
    // SIGKILL also ends an engine that was ordered to ignore SIGTERM.
    if (const pid_t engine = enginePid(); engine > 0)
        ::kill(engine, SIGKILL);
    qunsetenv("VELMORA_HELPER_TEST_ROOT");
}

VPNRunnerSystem HelperRoot::system() const {
    VPNRunnerSystem s;
    s.realUser = servedUser;
    s.runsAsRoot = true;
    s.resources = resources;
    s.systemRoot = root;
    s.temporaryFolder = temporary;
    s.pause = [](std::chrono::milliseconds duration) { QThread::msleep(ulong(duration.count())); };
    // The socket path is captured by value. The size limit stays unnamed because the client picks
    // its own from the command's action.
    s.exchange = [socket = root + u"/run/helper.sock"_s](const VPNServiceWire::Command& command, qsizetype) {
        QStringList arguments{
            u"--reuid"_s,        QString::number(servedUser),   u"--regid"_s, QString::number(servedUser),
            u"--clear-groups"_s, QStringLiteral(HELPER_CLIENT), socket,       u"send"_s};
        // The client splits at the first '=', so a value may contain one but a key may not:
        // "a=b=c" arrives as key "a", value "b=c".
        for (auto it = command.begin(); it != command.end(); ++it)
            arguments << it.key() + u'=' + it.value();
        QProcess client;
        client.start(u"setpriv"_s, arguments);
        client.waitForFinished(20000);
        const QString reply = QString::fromUtf8(client.readAllStandardOutput());
        // The client exits with 0 after an error too, so only this prefix of 6 characters tells a
        // failure from a reply.
        if (reply.startsWith(u"ERROR "))
            throw VPNError::command(reply.mid(6));
        return reply;
    };
    return s;
}

QByteArray HelperRoot::engineDocument() const {
    return readAll(helperFolder + u"/config.json"_s);
}

void HelperRoot::orderEngine(const QString& name, const QByteArray& content) const {
    write(helperFolder + u"/fake-engine/"_s + name, content);
}

// The engine writes this file only once it has accepted a document, and leaves it behind when it
// ends.
pid_t HelperRoot::enginePid() const {
    return readAll(helperFolder + u"/fake-engine/pid"_s).trimmed().toInt();
}

// Signal 0 delivers nothing and only tests that the process exists.
bool HelperRoot::engineRuns() const {
    const pid_t engine = enginePid();
    return engine > 0 && ::kill(engine, 0) == 0;
}

pid_t HelperRoot::helperPid() const {
    return readAll(root + u"/run/ru.velmoravpn.desktop.helper.pid"_s).trimmed().toInt();
}
