#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

class QIODevice;

// The one decoder of images that come from the portal, a peer or the user, so untrusted: an image whose
// declared size would need more memory than the reader's allocation limit is refused before any pixel is
// read, and an image is decoded straight to its reduced size, with its orientation applied.
namespace Images {

// The first image of `device`, its longer side at most `longest` (never enlarged); 0 keeps the size.
std::optional<QImage> decode(QIODevice& device, int longest = 0);
std::optional<QImage> decodeFile(const QString& path, int longest = 0);
std::optional<QImage> decodeBytes(const QByteArray& bytes, int longest = 0);

// The image encoded as `format` ("png", "jpeg"; JPEG at `quality`); none when encoding fails.
std::optional<QByteArray> encode(const QImage& image, const char* format, int quality = -1);

} // namespace Images
