/*
 * Paints one picture, or a faint block with a word while there is none, and asks for a repaint
 * only when given something new.
 */
#include "MediaThumbnail.h"

#include "PanelPieces.h"

#include <QPainter>

using namespace Qt::StringLiterals;

MediaThumbnail::MediaThumbnail(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"aiMediaThumbnail"_s);
    // The Ignored policy leaves the width to the layout, while the height stays at the hint's 180.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFont(PanelPieces::font(*this, PanelPieces::TextSize::Body));
}

void MediaThumbnail::present(const QImage& image, const QString& placeholder) {
    // Copies of one QImage share a cache key, so an unchanged picture is recognised without
    // comparing pixels.
    if (image.cacheKey() == image_.cacheKey() && placeholder == placeholder_)
        return;
    image_ = image;
    placeholder_ = placeholder;
    setAccessibleName(placeholder);
    update();
}

QSize MediaThumbnail::sizeHint() const {
    return {tall, tall};
}

QSize MediaThumbnail::minimumSizeHint() const {
    return {0, tall};
}

void MediaThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelPieces::paintCover(painter, QRectF(rect()), image_, 12);
    if (!image_.isNull())
        return;
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlphaF(0.04f);
    painter.fillRect(rect(), faint);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, placeholder_);
}
