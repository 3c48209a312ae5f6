#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// The helper's daemon on Linux: a systemd unit named after the daemon's label, or, where systemd does
// not run (containers, CI), a detached root process tracked by a pid file. Either way the unit file is
// installed, and its presence is what says the helper is installed. Gives the install script the
// lines that stop and start a daemon; every path in them is quoted for the shell.
class HelperDaemon {
public:
    enum class Backend { systemd, detached };

    // The layout below `root` ("" on a real system), with the backend that root's runtime folder shows.
    static HelperDaemon underRoot(const QString& root);
    HelperDaemon(QString root, Backend backend)
        : root_(std::move(root))
        , backend_(backend) {}

    Backend backend() const { return backend_; }
    const QString& root() const { return root_; }
    // The helper's folder.
    QString folder() const;
    QString unitPath(const QString& label) const;
    QString pidFile(const QString& label) const;

    // Stops the daemon `label` (run from `program`) for good; its absence is no error and says nothing.
    QString stopLine(const QString& label, const QString& program) const;
    // Starts the installed daemon `label` now and, under systemd, at every boot.
    QStringList startLines(const QString& label, const QString& program, uid_t uid, const QString& log) const;

    // The unit: `program --uid N`, restarted whenever it ends, its output appended to `log`.
    static QByteArray unitText(const QString& program, uid_t uid, const QString& log);

private:
    QString root_;
    Backend backend_;
};
