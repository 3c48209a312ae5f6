// The one decoder of untrusted images: bounded before any pixel is read, reduced while decoding.
#include "Images.h"

#include "ForgedImages.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A single-colour picture in the given format. The result of encode is dereferenced unchecked, so
// the format has to be one that Images can write.
QByteArray picture(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return *Images::encode(image, format, 90);
}

} // namespace

TEST(ImagesTest, DecodesWithinItsBoundsOrNotAtAll) {
    struct Case {
        const char* what;
        QByteArray bytes;
        int longest;
        std::optional<QSize> size; // none: refused
    };
    // A longest side of 0 sets no limit. Otherwise the shape is kept: 400 × 100 limited to 80 is
    // scaled by 0.2 to 80 × 20, and 1000 × 2 limited to 100 would be 0.2 high, so it is raised to
    // one pixel. The first 40 bytes of a PNG hold the signature and the complete header, 33 bytes,
    // so the last case has a readable size but no pixels.
    const Case cases[] = {
        {"kept as it is", picture({40, 30}, "png"), 0, QSize(40, 30)},
        {"reduced on its longer side, shape kept", picture({400, 100}, "jpeg"), 80, QSize(80, 20)},
        {"tall reduced likewise", picture({90, 300}, "png"), 100, QSize(30, 100)},
        {"never enlarged", picture({40, 30}, "png"), 500, QSize(40, 30)},
        {"a sliver keeps a pixel", picture({1000, 2}, "png"), 100, QSize(100, 1)},
        {"header claims 100,000 × 100,000", enormousPng(), 64, std::nullopt},
        {"not an image", "<html>no</html>"_ba, 0, std::nullopt},
        {"nothing", {}, 0, std::nullopt},
        {"cut after the header", picture({64, 64}, "png").left(40), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QImage> image = Images::decodeBytes(c.bytes, c.longest);
        // Must stop the test on a mismatch, because the expected size is dereferenced below
        // whenever there is an image.
        ASSERT_EQ(image.has_value(), c.size.has_value()) << c.what;
        if (image) {
            EXPECT_EQ(image->size(), *c.size) << c.what;
        }
    }
}
