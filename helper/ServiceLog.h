#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

// The helper's event log, "service.log", with one rotated generation "service.log.1". Lines from the
// main thread and the path monitor are serialised by the log's own lock.
class ServiceLog {
public:
    static constexpr qint64 rotateBytes = 2'000'000;

    ServiceLog(QString path, QString previousPath);

    // Appends one stamped line; never fails (a line may be lost, for example on a full disk). Control
    // characters of the message are written escaped, so whatever a value holds, one event stays one line.
    void event(const QString& message);

    // The text with control characters and line separators escaped: "\n", "\r" and "\t", "\xNN" for
    // other ASCII ones, "\u{N}" beyond ASCII. Printable text stays as it is.
    static QString escaped(const QString& text);

    // "2026-12-15 15:04:05.123 +0300" in the system's current time zone.
    static QString stamp(const QDateTime& time);
    // The text of the file's last `count` bytes (invalid UTF-8 shows as U+FFFD), or "(нет файла)\n".
    static QString tail(const QString& path, qint64 count);
    // Moves `path` over `previous` when it has grown past rotateBytes; errors are ignored.
    static void rotate(const QString& path, const QString& previous);

private:
    const QString path_;
    const QString previous_;
    QMutex lock_;
};
