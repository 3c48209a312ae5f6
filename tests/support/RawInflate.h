#pragma once

#include <QByteArray>
#include <zlib.h>

// Inflates raw DEFLATE (no header, no checksum), as the helper's log bundle carries it; empty when the
// data does not inflate to its end within `limit` bytes.
inline QByteArray inflateRaw(const QByteArray& compressed, qsizetype limit = 4 << 20) {
    QByteArray text(limit, Qt::Uninitialized);
    z_stream stream{};
    inflateInit2(&stream, -15);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(text.size());
    const bool done = ::inflate(&stream, Z_FINISH) == Z_STREAM_END;
    text.truncate(done ? qsizetype(stream.total_out) : 0);
    inflateEnd(&stream);
    return text;
}
