/*
 * Appends events to a log file, one line each, and reads back the ends of log files. event()
 * formats its line first, then rotates, opens, writes and closes under the lock, so lines from
 * different threads do not mix and none is written between the size check and the rename. Because
 * the file is reopened for each event, the first line after a rotation starts a new file. The
 * static functions take no lock themselves.
 */
#include "ServiceLog.h"

#include "TextRules.h"

#include <QFile>
#include <QStringDecoder>
#include <QTimeZone>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

ServiceLog::ServiceLog(QString path, QString previousPath)
    : path_(std::move(path))
    , previous_(std::move(previousPath)) {}

QString ServiceLog::stamp(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;
    // The sign is split off first, or it would show up in hours and minutes alike: an offset of
    // -210 minutes gives 210 / 60 = 3 and 210 % 60 = 30, so "-0330".
    const int magnitude = std::abs(offset);
    return local.toString(u"yyyy-MM-dd HH:mm:ss.zzz "_s) + (offset < 0 ? u'-' : u'+') +
           QString::number(magnitude / 60).rightJustified(2, u'0') +
           QString::number(magnitude % 60).rightJustified(2, u'0');
}

void ServiceLog::rotate(const QString& path, const QString& previous) {
    struct stat info;
    // A missing file needs no rotation. The size is checked before the new line is added, so a
    // file can pass the limit by its last line.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_size <= rotateBytes)
        return;
    ::unlink(QFile::encodeName(previous).constData());
    ::rename(QFile::encodeName(path).constData(), QFile::encodeName(previous).constData());
}

QString ServiceLog::escaped(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The two Unicode line separators are named apart from the control characters because they
        // too can break a line in a viewer.
        if (!TextRules::isControl(c) && u != 0x2028 && u != 0x2029) {
            result += c;
        } else if (u == u'\n') {
            result += u"\\n"_s;
        } else if (u == u'\r') {
            result += u"\\r"_s;
        } else if (u == u'\t') {
            result += u"\\t"_s;
        } else if (u < 0x80) {
            result += u"\\x"_s + QString::number(u, 16).rightJustified(2, u'0');
        } else {
            result += u"\\u{"_s + QString::number(u, 16) + u'}';
        }
    }
    return result;
}

void ServiceLog::event(const QString& message) {
    const QByteArray line =
        (stamp(QDateTime::currentDateTime()) + u" [svc] "_s + escaped(message) + u'\n').toUtf8();
    QMutexLocker locker(&lock_);
    rotate(path_, previous_);
    const int fd =
        ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qsizetype done = 0;
    // write() may take only part of the line, so the rest follows from `done`. An interrupted call
    // is repeated; any other failure gives up on the remainder.
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

QString ServiceLog::tail(const QString& path, qint64 count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return u"(нет файла)\n"_s;
    const qint64 length = file.size();
    // With 250,000 bytes and a count of 200,000 reading starts at byte 50,000, which can fall
    // inside a line or a UTF-8 character; a shorter file is read from its start.
    file.seek(length < count ? 0 : length - count);
    return QStringDecoder(QStringDecoder::Utf8).decode(file.readAll());
}
