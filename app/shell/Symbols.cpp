/*
 * Serves icons by symbol name from the SVG resources, tinted in the colour the caller asks for. A
 * name found in the fixed table becomes an icon whose engine holds only the resource path and the
 * colour. Rendering happens when Qt asks for a size, so no bitmap is prepared ahead or kept here.
 */
#include "Symbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace {

// Symbol name to its file in the ":/icons" resources.
const QStringList& table() {
    // Each name must match its file in the resources without the ".svg" ending. A file missing
    // from this list cannot be reached through icon().
    static const QStringList names{
        u"arrow.clockwise"_s,
        u"arrow.triangle.2.circlepath"_s,
        u"bubble.left.and.bubble.right"_s,
        u"calendar.badge.checkmark"_s,
        u"calendar.badge.exclamationmark"_s,
        u"chart.bar.fill"_s,
        u"checkmark"_s,
        u"checkmark.shield.fill"_s,
        u"desktopcomputer"_s,
        u"desktopcomputer.and.iphone"_s,
        u"doc"_s,
        u"doc.text"_s,
        u"exclamationmark.triangle"_s,
        u"exclamationmark.triangle.fill"_s,
        u"folder"_s,
        u"folder.badge.plus"_s,
        u"gearshape"_s,
        u"house"_s,
        u"icloud"_s,
        u"icloud.and.arrow.up"_s,
        u"icloud.fill"_s,
        u"laptopcomputer"_s,
        u"list.bullet.rectangle"_s,
        u"lock.shield.fill"_s,
        u"network"_s,
        u"paperclip"_s,
        u"paperplane.fill"_s,
        u"pause.circle"_s,
        u"pencil"_s,
        u"person.2"_s,
        u"person.crop.circle"_s,
        u"photo"_s,
        u"photo.on.rectangle"_s,
        u"play.fill"_s,
        u"play.rectangle"_s,
        u"play.rectangle.fill"_s,
        u"power"_s,
        u"qrcode"_s,
        u"questionmark.bubble"_s,
        u"rectangle.portrait.and.arrow.right"_s,
        u"rectangle.stack"_s,
        u"shield"_s,
        u"shield.lefthalf.filled"_s,
        u"sparkles"_s,
        u"square.and.arrow.down"_s,
        u"square.and.arrow.up"_s,
        u"ticket"_s,
        u"trash"_s,
        u"wifi.router"_s,
    };
    return names;
}

// Draws the SVG at the size asked, then fills what it covers with one colour.
class TintedSvg final : public QIconEngine {
public:
    TintedSvg(QString path, QColor colour)
        : path_(std::move(path))
        , colour_(std::move(colour)) {}

    // Renders in device pixels and draws into the logical rectangle: a 16x16 rectangle at a pixel
    // ratio of 2 gets a 32x32 image, which keeps the edges sharp.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, {}));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QPixmap image(size);
        // A new QPixmap has undefined contents. The tint below follows the alpha, so the ground
        // must start out transparent.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QSvgRenderer(path_).render(&painter, QRectF(QPointF(0, 0), size));
        // SourceIn keeps the alpha already drawn and replaces the colour, so the SVG's own colours
        // are lost and only its shape counts.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // Works on a copy, as the engine's colour serves later calls in other modes. Disabled
        // scales the alpha: 1.0 becomes 0.4, and 0.5 becomes 0.2.
        QColor colour = colour_;
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        painter.fillRect(image.rect(), colour);
        return image;
    }

    QIconEngine* clone() const override { return new TintedSvg(path_, colour_); }

private:
    QString path_;
    QColor colour_;
};

} // namespace

QStringList Symbols::names() {
    return table();
}

QIcon Symbols::icon(const QString& name, const QColor& colour) {
    // Without this check an unknown name would give an icon that is not null yet draws nothing.
    if (!table().contains(name))
        return {};
    return QIcon(new TintedSvg(u":/icons/"_s + name + u".svg"_s, colour));
}
