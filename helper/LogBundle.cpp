/*
 * Builds the logs reply as one chain: the status line and the ends of three logs are joined,
 * redacted, turned into UTF-8, deflated and base64-encoded. Redaction has to come before
 * compression, because the patterns cannot be found in compressed bytes. A failed compression or
 * an oversized result gives an empty string, not a shortened bundle.
 */
#include "LogBundle.h"

#include "ServiceLog.h"
#include "VPNServiceWire.h"

#include <QRegularExpression>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace LogBundle {

QString statusLine(bool running, const QDateTime& since, const QString& path) {
    return u"== status: running="_s + (running ? u"true"_s : u"false"_s) + u", since="_s +
           (running ? ServiceLog::stamp(since) : u"-"_s) + u", path="_s + path + u'\n';
}

QString redact(const QString& text) {
    // Compiled once and reused. The link pattern runs to the next whitespace, so the host and
    // parameters of a link go with it; the UUID pattern has no word boundaries and also matches
    // inside longer text.
    static const QRegularExpression secrets(
        u"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}|vless://\\S+"_s);
    QString result = text;
    return result.replace(secrets, u"***"_s);
}

std::optional<QByteArray> deflateRaw(const QByteArray& bytes) {
    z_stream stream{};
    // The negative window size asks zlib for raw DEFLATE with a 32 KB window; a positive 15 would
    // add the zlib header and checksum.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound() gives the largest possible output for one finishing call, so a single
    // deflate() is enough and any result but Z_STREAM_END counts as failure.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    out.truncate(written);
    return out;
}

QString make(const QString& statusLine, const HelperPaths& paths) {
    const QString text = statusLine + u"== service.log.1\n"_s +
                         ServiceLog::tail(paths.serviceLogPrevious(), previousServiceLogBytes) +
                         u"== service.log\n"_s + ServiceLog::tail(paths.serviceLog(), serviceLogBytes) +
                         u"== tunnel.log\n"_s + ServiceLog::tail(paths.tunnelLog(), tunnelLogBytes);
    const std::optional<QByteArray> compressed = deflateRaw(redact(text).toUtf8());
    if (!compressed)
        return {};
    const QByteArray encoded = compressed->toBase64();
    // Checked after encoding, because base64 makes four characters of every three bytes: 300,000
    // compressed bytes become 400,000 characters.
    if (encoded.size() >= VPNServiceWire::logReplyMaxBytes - 16)
        return {};
    return QString::fromLatin1(encoded);
}

} // namespace LogBundle
