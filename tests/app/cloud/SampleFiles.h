#pragma once

#include "ForgedImages.h"
#include "WavFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QtEndian>
#include <cmath>

// Files of every kind a preview meets, written into a folder of the test's.
namespace SampleFiles {

inline QString write(const QDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A picture with a shape on it, so its pictures show what was drawn.
inline QString image(const QDir& folder, const QString& name, const char* format, QSize size = {640, 400}) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0x2f, 0x6f, 0xd8));
    QPainter painter(&picture);
    painter.setBrush(QColor(0xf5, 0xb0, 0x2e));
    painter.drawEllipse(
        QRect(QPoint(), size)
            .adjusted(size.width() / 4, size.height() / 4, -size.width() / 4, -size.height() / 4));
    painter.end();
    const QString path = folder.filePath(name);
    picture.save(path, format);
    return path;
}

inline QString pdf(const QDir& folder, const QString& name, int pages = 2) {
    const QString path = folder.filePath(name);
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 3), Qt::AlignCenter,
                         QStringLiteral("Страница %1").arg(page));
    }
    return path;
}

// One second of a 440 Hz tone: 16-bit mono PCM at 8 kHz.
inline QByteArray wav(int milliseconds = 1000) {
    const int rate = 8000;
    QByteArray pcm;
    for (int i = 0; i < rate * milliseconds / 1000; ++i) {
        const qint16 sample = qToLittleEndian(qint16(6000 * std::sin(2 * M_PI * 440 * i / rate)));
        pcm.append(reinterpret_cast<const char*>(&sample), 2);
    }
    return wavFile(pcm, rate);
}

inline QByteArray randomBytes(int size) {
    QRandomGenerator generator(42);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    // No magic number of any type at the start.
    bytes[0] = '\x01';
    return bytes;
}

// What a file holds and when it last changed, to see that nobody touched it.
inline QByteArray fingerprint(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() + ' ' +
           QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()) + ' ' +
           QByteArray::number(int(QFileInfo(path).permissions()));
}

} // namespace SampleFiles
