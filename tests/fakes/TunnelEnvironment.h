#pragma once

#include "FakeHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// What the stand-in tunnel client is told for one test: it joins every stream to `farEnd` (the portal as
// reached through the tunnel), logs its command lines and leaves its process id in files of the test.
class TunnelEnvironment {
public:
    TunnelEnvironment() {
        qputenv("FAKE_DNSTT_FORWARD", QByteArray::number(farEnd.port()));
        qputenv("FAKE_DNSTT_ARGS_FILE", QFile::encodeName(argsFile()));
        qputenv("FAKE_DNSTT_PID_FILE", QFile::encodeName(dir.filePath(QStringLiteral("pid"))));
        qunsetenv("FAKE_DNSTT_MODE");
    }
    ~TunnelEnvironment() {
        for (const char* name :
             {"FAKE_DNSTT_FORWARD", "FAKE_DNSTT_ARGS_FILE", "FAKE_DNSTT_PID_FILE", "FAKE_DNSTT_MODE"})
            qunsetenv(name);
    }

    QString argsFile() const { return dir.filePath(QStringLiteral("args")); }
    // The command lines of every start so far.
    QStringList launches() const {
        QFile file(argsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    pid_t lastPid() const {
        QFile file(dir.filePath(QStringLiteral("pid")));
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
    }

    QTemporaryDir dir;
    FakeHttpServer farEnd;
};
