#pragma once

#include "HelperPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

// The permission bits of a file, or -1 when it does not exist.
inline int fileMode(const QString& path) {
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A temporary system root for one helper: its folder (0700) with the stand-in engine as "sing-box",
// a run folder for the socket that other users may reach, and the engine's control folder.
class HelperRoot {
public:
    HelperRoot()
        : paths(HelperPaths::underRoot(dir.path())) {
        QDir().mkpath(paths.folder);
        QDir().mkpath(dir.path() + QStringLiteral("/run"));
        QDir().mkpath(control());
        QFile::link(QStringLiteral(FAKE_SINGBOX), paths.engine());
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(paths.folder).constData(), 0700);
    }

    QString control() const { return paths.folder + QStringLiteral("/fake-engine"); }

    // Leaves an order for the stand-in engine (see FakeSingBox.cpp).
    void order(const char* name, const QByteArray& content = {}) const {
        QFile file(control() + u'/' + QLatin1String(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }
    void cancel(const char* name) const { QFile::remove(control() + u'/' + QLatin1String(name)); }

    QByteArray read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray serviceLog() const { return read(paths.serviceLog()); }

    QTemporaryDir dir;
    HelperPaths paths;
};
