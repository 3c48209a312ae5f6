#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The bytes this process has read so far, from files and sockets alike (the kernel's "rchar").
inline qint64 bytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return 0;
}
