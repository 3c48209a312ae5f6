/*
 * Builds the paths, shell lines and unit text for running the helper as a daemon, but runs and
 * writes nothing itself. underRoot chooses the backend, and stopLine and startLines branch on it.
 * In the detached case both name the same pid file, which is how a stop finds the process an
 * earlier start left.
 */
#include "HelperDaemon.h"

#include "ShellQuote.h"
#include "SystemPaths.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Absolute, so the lines do not depend on PATH; the root is not put before them.
const QString systemctl = u"/usr/bin/systemctl"_s;
const QString startStopDaemon = u"/usr/sbin/start-stop-daemon"_s;

// systemd expands "%" specifiers and "$" variables in unit values.
QString unitEscaped(QString text) {
    return text.replace(u'%', u"%%"_s).replace(u'$', u"$$"_s);
}

// One word of an ExecStart line: double quotes, with backslash and double quote escaped.
QString unitWord(const QString& text) {
    QString word = unitEscaped(text);
    // Backslashes go first, or those added for the quotes would be doubled: a"b must become
    // "a\"b", while the other order would end the word early.
    word.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return u'"' + word + u'"';
}

} // namespace

HelperDaemon HelperDaemon::underRoot(const QString& root) {
    const bool systemd = QFileInfo(root + QLatin1String(SystemPaths::systemdRuntime)).isDir();
    return HelperDaemon(root, systemd ? Backend::systemd : Backend::detached);
}

QString HelperDaemon::folder() const {
    return root_ + QLatin1String(SystemPaths::helperFolder);
}

QString HelperDaemon::unitPath(const QString& label) const {
    return root_ + QLatin1String(SystemPaths::unitFolder) + u'/' + label + u".service"_s;
}

QString HelperDaemon::pidFile(const QString& label) const {
    return root_ + QLatin1String(SystemPaths::pidFolder) + u'/' + label + u".pid"_s;
}

// The "|| true" tail makes the line succeed even when nothing was there to stop. Without systemd,
// --retry 5 asks the process to end, waits up to five seconds and then kills it.
QString HelperDaemon::stopLine(const QString& label, const QString& program) const {
    const QString quiet = u" >/dev/null 2>&1 || true"_s;
    if (backend_ == Backend::systemd)
        return systemctl + u" disable --now "_s + label + quiet;
    // The executable must match too, so a process id reused since cannot be hit.
    return startStopDaemon + u" --stop --oknodo --retry 5 --pidfile "_s + shellQuoted(pidFile(label)) +
           u" --remove-pidfile --exec "_s + shellQuoted(program) + quiet;
}

QStringList HelperDaemon::startLines(const QString& label, const QString& program, uid_t uid,
                                     const QString& log) const {
    // The reload comes first so that systemd knows the newly written unit before enabling it.
    if (backend_ == Backend::systemd)
        return {systemctl + u" daemon-reload"_s, systemctl + u" enable --now "_s + label};
    // The program stays in the foreground, so start-stop-daemon detaches it and writes the pid
    // file. The lone "--" ends its own options and leaves --uid to the program.
    return {startStopDaemon + u" --start --oknodo --background --make-pidfile --pidfile "_s +
            shellQuoted(pidFile(label)) + u" --output "_s + shellQuoted(log) + u" --exec "_s +
            shellQuoted(program) + u" -- --uid "_s + QString::number(uid)};
}

// Restart=always does not undo a stop through systemctl, so stopLine still holds. The [Install]
// section is what "enable" reads to start the unit at boot.
QByteArray HelperDaemon::unitText(const QString& program, uid_t uid, const QString& log) {
    const QString text = u"[Unit]\n"
                         u"Description=VelmoraVPN helper\n"
                         u"After=network.target\n"
                         u"\n"
                         u"[Service]\n"
                         u"ExecStart="_s +
                         unitWord(program) + u" --uid "_s + QString::number(uid) +
                         u"\n"
                         u"Restart=always\n"
                         u"RestartSec=1\n"
                         u"StandardOutput=append:"_s +
                         unitEscaped(log) + u"\nStandardError=append:"_s + unitEscaped(log) +
                         u"\n"
                         u"\n"
                         u"[Install]\n"
                         u"WantedBy=multi-user.target\n"_s;
    return text.toUtf8();
}
