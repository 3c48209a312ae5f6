#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// A small PNG whose header claims 100,000 × 100,000 pixels: decoding it whole would take 40 GB.
inline QByteArray enormousPng() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The IHDR chunk's width and height follow the signature (8), the length (4) and the type (4).
    const QByteArray side("\x00\x01\x86\xA0", 4);
    bytes.replace(16, 4, side);
    bytes.replace(20, 4, side);
    return bytes;
}
