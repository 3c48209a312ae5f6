/*
 * Reads images from files or bytes and writes them to bytes. Both readers open a device and hand
 * it to decode(), which judges the declared size and sets the scaling before any pixels are read.
 * Failures come back as an empty optional.
 */
#include "Images.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace Images {

std::optional<QImage> decode(QIODevice& device, int longest) {
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // The declared size alone decides: a header may claim far more than the file holds.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // Four bytes are counted for each pixel: under a limit of 256 MB, 8192 by 8192 just passes.
    // The arithmetic is 64-bit to avoid overflow, and a limit of 0 means none.
    if (limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        return std::nullopt;
    const int side = std::max(size.width(), size.height());
    if (longest > 0 && side > longest) {
        const double scale = double(longest) / side;
        // Neither side may round to 0: 4000 by 10 with a longest side of 100 becomes 100 by 1.
        reader.setScaledSize(
            QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale))));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> decodeFile(const QString& path, int longest) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(file, longest);
}

std::optional<QImage> decodeBytes(const QByteArray& bytes, int longest) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, longest);
}

std::optional<QByteArray> encode(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the format's default in place.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace Images
