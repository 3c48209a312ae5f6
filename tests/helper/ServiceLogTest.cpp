/*
 * Exercises ServiceLog on files in temporary folders: event appends one stamped line and rotates
 * an overlong file first, stamp formats the time, and tail reads back the end of a file. The tests
 * look at the bytes, sizes and permission bits on disk rather than at the state of the object.
 */
#include "ServiceLog.h"

#include "HelperRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void fill(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, 'x'));
}

} // namespace

TEST(ServiceLog, FirstEventCreatesAnOwnerOnlyFileWithStampedLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"service.log"_s);
    ServiceLog log(path, path + QStringLiteral(".1"));
    log.event(u"tunnel started"_s);
    log.event(u"второй"_s);
    EXPECT_EQ(fileMode(path), 0600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Two lines, each ended by a newline, split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression line(
        u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} [+-]\\d{4} \\[svc\\] tunnel started$"_s);
    EXPECT_TRUE(line.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u" [svc] второй"));
}

TEST(ServiceLog, ControlCharactersInAMessageAreEscapedSoALineStaysOneLine) {
    // Newline, return and tab get their short escapes, other ASCII control characters two hex
    // digits, and the Unicode line breaks U+0085 and U+2028 the braced form.
    const struct {
        QString message;
        QString written;
    } cases[] = {
        {u"server evil\nx [svc].example:443"_s, u"server evil\\nx [svc].example:443"_s},
        {u"a\rb\tc"_s, u"a\\rb\\tc"_s},
        {u"bell\x07 del\x7f"_s, u"bell\\x07 del\\x7f"_s},
        {u"next\u0085line\u2028sep"_s, u"next\\u{85}line\\u{2028}sep"_s},
        {u"Москва · 🇷🇺 \\n"_s, u"Москва · 🇷🇺 \\n"_s}, // printable text, a backslash included, stays
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(u"service.log"_s);
    ServiceLog log(path, path + QStringLiteral(".1"));
    for (const auto& c : cases)
        log.event(c.message);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // One line per message proves that no message broke into two; the empty part after the last
    // newline was skipped above.
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(u" [svc] "_s + cases[i].written)) << lines[i].toStdString();
}

TEST(ServiceLog, StampShowsTheZoneOffset) {
    // The moment is fixed at UTC+3, but the expected text is built from its local time, so the
    // test holds in whatever zone the machine uses.
    const QDateTime moment(QDate(2026, 12, 15), QTime(15, 4, 5, 123), QTimeZone(3 * 3600));
    const QString stamp = ServiceLog::stamp(moment);
    const QDateTime local = moment.toLocalTime();
    EXPECT_EQ(stamp.left(23), local.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s));
    // Minutes, with the sign handled apart from the digits: -12600 seconds give -210 and then
    // "-0330". The date and time fill 23 characters and a space follows, so the offset starts at
    // 24.
    const int offset = local.offsetFromUtc() / 60;
    EXPECT_EQ(stamp.mid(24), QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                                               std::abs(offset) % 60));
}

TEST(ServiceLog, RotatesOnlyPastTheLimit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"service.log"_s);
    const QString previous = path + QStringLiteral(".1");
    ServiceLog log(path, previous);
    fill(previous, 10);
    // A file of exactly rotateBytes is still appended to, even though the event takes it past the
    // limit; the size is judged before the write.
    fill(path, ServiceLog::rotateBytes);
    log.event(u"a"_s);
    EXPECT_GT(QFileInfo(path).size(), ServiceLog::rotateBytes);
    EXPECT_EQ(QFileInfo(previous).size(), 10);

    // One byte more and the next event first moves the file over the 10-byte previous one, then
    // starts a new file, again with mode 0600.
    fill(path, ServiceLog::rotateBytes + 1);
    log.event(u"after rotation"_s);
    EXPECT_EQ(QFileInfo(previous).size(), ServiceLog::rotateBytes + 1);
    EXPECT_LT(QFileInfo(path).size(), 100);
    EXPECT_EQ(fileMode(path), 0600);
}

TEST(ServiceLog, TailReadsTheLastBytesAndMarksCutCharacters) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.log"_s);
    EXPECT_EQ(ServiceLog::tail(path, 10), u"(нет файла)\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(u"abcЖд"_s.toUtf8()); // Ж and д take two bytes each
    // Closing flushes the buffered bytes, so that tail finds them on disk.
    file.close();
    // The file holds 7 bytes. The last 3 are the second byte of Ж and both bytes of д, and the
    // lone half decodes to U+FFFD.
    EXPECT_EQ(ServiceLog::tail(path, 3), u"\uFFFDд");
    EXPECT_EQ(ServiceLog::tail(path, 100), u"abcЖд");
}
