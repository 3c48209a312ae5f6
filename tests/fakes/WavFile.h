#pragma once

#include <QByteArray>
#include <QtEndian>

// A WAV file of 16-bit mono PCM at `rate` samples a second around `samples` (little-endian, as
// written): what the previews play in the tests and the demo.
inline QByteArray wavFile(const QByteArray& samples, quint32 rate) {
    QByteArray file;
    const auto u32 = [&file](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        file.append(b, 4);
    };
    const auto u16 = [&file](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        file.append(b, 2);
    };
    file += "RIFF";
    u32(quint32(36 + samples.size()));
    file += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    file += "data";
    u32(quint32(samples.size()));
    return file + samples;
}
