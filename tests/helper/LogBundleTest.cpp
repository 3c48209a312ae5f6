/*
 * Covers the path of a log bundle from text to reply: LogBundle::redact masks ids and vless links,
 * statusLine writes the heading, and make joins both with the log files, packs the text as raw
 * DEFLATE and encodes it in base64. The local inflate undoes the packing so that the tests can
 * compare plain text. Each log must be written into the HelperRoot before make is called.
 */
#include "LogBundle.h"

#include "HelperRoot.h"
#include "VPNServiceWire.h"

#include <QFile>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// Inflates with the given window bits: -15 reads raw DEFLATE, 15 a zlib stream.
std::optional<QByteArray> inflate(const QByteArray& data, int windowBits) {
    // Zeroing leaves the allocator hooks null, which tells zlib to use its own, and gives
    // inflateInit2 an empty input to start from.
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    int result = Z_OK;
    // Z_OK means more output may follow. Cut-off input ends the loop with Z_BUF_ERROR and a wrong
    // format with Z_DATA_ERROR, so only Z_STREAM_END counts as success.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = ::inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper; the
// calling test goes on.
void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

// A link is masked up to the next space, with its port, query and fragment. An id counts in either
// letter case but needs its hyphens: the same 32 digits in one run stay.
TEST(LogBundle, RedactsIdsAndVlessLinksOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"uri vless://123e4567-e89b@h:443?x=1#n mode smart", "uri *** mode smart"},
        {"id 123E4567-E89B-12D3-A456-426614174000 and 123e4567-e89b-12d3-a456-426614174000.",
         "id *** and ***."},
        {"plain 123e4567e89b12d3a456426614174000", "plain 123e4567e89b12d3a456426614174000"},
        {"trojan://secret@h:443 stays, 10.0.0.1:443 too", "trojan://secret@h:443 stays, 10.0.0.1:443 too"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogBundle::redact(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

TEST(LogBundle, StatusLineShowsTheStartOnlyWhileRunning) {
    const QDateTime since = QDateTime::currentDateTime();
    EXPECT_EQ(LogBundle::statusLine(false, since, u"satisfied/wifi"_s),
              u"== status: running=false, since=-, path=satisfied/wifi\n");
    EXPECT_TRUE(LogBundle::statusLine(true, since, {}).startsWith(u"== status: running=true, since=2"));
}

TEST(LogBundle, DecodesToTheRedactedLogsAsRawDeflate) {
    HelperRoot root;
    write(root.paths.serviceLog(), "line vless://abc@h:1 mode full\n");
    write(root.paths.tunnelLog(), "engine 123e4567-e89b-12d3-a456-426614174000\n");
    const QString bundle = LogBundle::make(u"== status: x\n"_s, root.paths);
    const QByteArray compressed =
        QByteArray::fromBase64(bundle.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_FALSE(compressed.isEmpty());
    EXPECT_FALSE(inflate(compressed, 15)); // no zlib header
    const std::optional<QByteArray> text = inflate(compressed, -15);
    ASSERT_TRUE(text);
    // An absent log keeps its heading and gets a placeholder line, and the rotated log comes
    // before the current one.
    EXPECT_EQ(QString::fromUtf8(*text), u"== status: x\n"
                                        "== service.log.1\n(нет файла)\n"
                                        "== service.log\nline *** mode full\n"
                                        "== tunnel.log\nengine ***\n");
}

TEST(LogBundle, IncompressibleLogsStillFitTheReply) {
    HelperRoot root;
    QByteArray noise;
    // The fixed seed and the wrap of quint32 at 2^32 give the same noise on each run. The bytes
    // span 0x21 to 0x7A, 90 values or about 6.5 bits each, so DEFLATE can save only about a fifth.
    quint32 x = 12345;
    for (int i = 0; i < 3'000'000; ++i) {
        x = x * 1'103'515'245u + 12'345u;
        noise.append(char(0x21 + (x >> 16) % 90)); // printable, never whitespace-free UUID material
    }
    write(root.paths.serviceLog(), noise);
    write(root.paths.serviceLogPrevious(), noise);
    write(root.paths.tunnelLog(), noise);
    const QString bundle = LogBundle::make(u"== status\n"_s, root.paths);
    EXPECT_FALSE(bundle.isEmpty());
    EXPECT_LT(bundle.size(), VPNServiceWire::logReplyMaxBytes - 16);
}
