/*
 * Makes the sample cloud's contents in memory, with no sample files on disk: drawn pictures, a
 * hand-written PDF and a computed sound. serve() stores the bytes in the cloud under a path and
 * gives the browser the thumbnails, albums, shares, trash and plans. The path is the key between
 * the two, so a thumbnail, album row or share has to spell it just as putFile() did. The drawing
 * and sound helpers depend on their arguments alone, so the same index gives the same scene.
 */
#include "DemoCloud.h"

#include "FakeCloud.h"
#include "FakeCloudBrowser.h"
#include "WavFile.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QtEndian>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// The quality of 85 trades size for detail in a JPEG; a PNG stays lossless whatever the number.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

// A landscape of its own colours: a sky, a sun and two hills, so each photo and its thumbnail differ.
QImage photo(int index, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Steps of 53 degrees round the colour circle: photo 1 has hue 53, photo 7 has 371 % 360 = 11.
    // As 53 and 360 share no factor, no hue repeats within 360 photos.
    const int hue = (index * 53) % 360;
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 90, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 160, 200));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 240, 200, 220));
    // Positions and radii are fractions of the size, so a 480x320 thumbnail shows the same scene
    // as its 1600x1067 photo.
    painter.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.3), size.height() * 0.12,
                        size.height() * 0.12);
    painter.setBrush(QColor::fromHsv((hue + 120) % 360, 120, 120));
    // The centre lies below the bottom edge, so only the top of the ellipse shows as a hill: it
    // peaks at 1.1 - 0.5 = 0.6 of the height.
    painter.drawEllipse(QPointF(size.width() * 0.25, size.height() * 1.1), size.width() * 0.55,
                        size.height() * 0.5);
    painter.setBrush(QColor::fromHsv((hue + 150) % 360, 140, 90));
    painter.drawEllipse(QPointF(size.width() * 0.85, size.height() * 1.15), size.width() * 0.5,
                        size.height() * 0.45);
    return picture;
}

// A one-page PDF with a line of text in a standard font, written out by hand: no font files needed.
QByteArray pdf(const QByteArray& line) {
    // The text starts 72 points from the left and 792 - 720 = 72 below the top. It goes into the
    // PDF string as it is, so the line must hold no backslash or unbalanced parenthesis.
    const QByteArray content = "BT /F1 24 Tf 72 720 Td (" + line + ") Tj ET";
    // The position in the list sets the object number, the first being 1, and references such as
    // "4 0 R" count on it. Reordering the entries means renumbering the references.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray file = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte; the first is 9, the length of the header line.
        offsets << file.size();
        file += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = file.size();
    // One entry more than there are objects, because entry 0 heads the list of free ones: five
    // objects give "0 6".
    file += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the ten padded digits and the space before the
    // line break: offset 9 becomes 0000000009.
    for (qsizetype offset : offsets)
        file += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    file += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            QByteArray::number(table) + "\n%%EOF\n";
    return file;
}

// A second of a soft two-note chime: 16-bit mono PCM at 22,050 Hz in a WAV file.
QByteArray chime() {
    constexpr int rate = 22'050;
    constexpr int samples = rate;
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double note = t < 0.5 ? 660.0 : 880.0;
        // The fade starts over with each note, falling from 1 to about 0.22 in half a second.
        const double fade = std::exp(-3.0 * std::fmod(t, 0.5));
        // A peak of 12,000 stays well inside the 16-bit range, so the conversion cannot overflow.
        const auto value = qint16(std::sin(2 * std::numbers::pi * note * t) * fade * 12'000);
        // WAV samples are little-endian whatever the machine's own byte order.
        qToLittleEndian(value, data.data() + 2 * i);
    }
    return wavFile(data, rate);
}

} // namespace

namespace DemoCloud {

void serve(FakeCloud& cloud, FakeCloudBrowser& browser) {
    QJsonArray photos, sea, family;
    for (int i = 0; i < 12; ++i) {
        const QString path = u"Фото/IMG_"_s + QString::number(4100 + i) + u".jpg"_s;
        cloud.putFile(path, encoded(photo(i, {1600, 1067}), "JPEG"));
        browser.setThumbnail(path, encoded(photo(i, {480, 320}), "JPEG"));
        // The row joins two albums: the full list and one of the others. Indexes 0, 3, 6 and 9 go
        // to the family, the other eight to the sea.
        const QJsonObject row{{u"name"_s, path}};
        photos.append(row);
        (i % 3 == 0 ? family : sea).append(row);
    }
    // The older sample photo, a real picture now, so that it opens in the preview too.
    cloud.putFile(u"Фото/Море.jpg"_s, encoded(photo(12, {1600, 1067}), "JPEG"));
    browser.setThumbnail(u"Фото/Море.jpg"_s, encoded(photo(12, {480, 320}), "JPEG"));
    photos.append(QJsonObject{{u"name"_s, u"Фото/Море.jpg"_s}});
    sea.append(QJsonObject{{u"name"_s, u"Фото/Море.jpg"_s}});
    // The album "all" has photos but no entry in setAlbums() below, while the other two ids must
    // match their entries there.
    browser.setAlbum(u"all"_s, photos);
    browser.setAlbum(u"sea"_s, sea);
    browser.setAlbum(u"family"_s, family);
    browser.setAlbums({QJsonObject{{u"id"_s, u"sea"_s}, {u"title"_s, u"Море, июль"_s}},
                       QJsonObject{{u"id"_s, u"family"_s}, {u"title"_s, u"Семья"_s}}});

    cloud.putFile(u"Документы/Отчёт за квартал.pdf"_s, pdf("Quarterly report: VelmoraHub demo"));
    cloud.putFile(u"Документы/Сканы/Паспорт.png"_s, encoded(photo(7, {900, 600}), "PNG"));
    cloud.putFile(u"Музыка/Звонок.wav"_s, chime());

    browser.addShare(u"Документы/Отчёт за квартал.pdf"_s);
    browser.addShare(u"Фото/IMG_4101.jpg"_s);
    // Items in the trash bring their own bytes, as their names are not among the files put in the
    // cloud above.
    browser.addTrash(u"Старый черновик.txt"_s, "Черновик, который больше не нужен.\n");
    browser.addTrash(u"IMG_0001.jpg"_s, encoded(photo(20, {800, 533}), "JPEG"));
    browser.setPlans({QJsonObject{{u"id"_s, u"cloud-100"_s}, {u"gb"_s, 100}, {u"price"_s, 199}},
                      QJsonObject{{u"id"_s, u"cloud-1000"_s}, {u"gb"_s, 1000}, {u"price"_s, 699}}});
}

} // namespace DemoCloud
