/*
 * Draws one picture or, while image_ is null, a placeholder label. showImage swaps the picture and
 * asks for both a new layout and a repaint. The height for a width, the size hint and the painting
 * all take the picture's size from shownSize, so the space reserved and the picture drawn agree.
 */
#include "NativeChatImage.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "Translation.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

NativeChatImage::NativeChatImage(QWidget* parent)
    : QWidget(parent)
    , placeholder_(
          PanelPieces::note(u"chatImagePlaceholder"_s, L(u"Изображение"_s), PanelPieces::TextSize::Body)) {
    setObjectName(u"chatImage"_s);
    // No layout: it would answer the height for a width in place of heightForWidth below.
    placeholder_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void NativeChatImage::showImage(const QImage& image) {
    // The cache key changes with the pixel data, so handing in the image already shown costs no
    // relayout or repaint.
    if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull())
        return;
    image_ = image;
    FramePieces::setVisible(*placeholder_, image_.isNull());
    updateGeometry();
    update();
}

// Limits the width first, then the height, keeping the proportions. A 1000 by 2000 point picture
// at width 500 becomes 500 by 1000, then 180 by 360.
QSize NativeChatImage::shownSize(int width) const {
    if (image_.isNull() || width <= 0)
        return {};
    // Points, not pixels: the picture was decoded for the screen's scale factor.
    const QSizeF natural = QSizeF(image_.size()) / image_.devicePixelRatio();
    QSizeF fitted = natural;
    if (fitted.width() > width)
        fitted = fitted.scaled(width, fitted.height(), Qt::KeepAspectRatio);
    if (fitted.height() > maxHeight)
        fitted = fitted.scaled(fitted.width(), maxHeight, Qt::KeepAspectRatio);
    // Rounding down could reach 0 for a very thin picture, so each side stays at least 1.
    return QSize(std::max(1, qFloor(fitted.width())), std::max(1, qFloor(fitted.height())));
}

int NativeChatImage::heightForWidth(int width) const {
    return image_.isNull() ? placeholder_->heightForWidth(width) : shownSize(width).height();
}

QSize NativeChatImage::sizeHint() const {
    return image_.isNull() ? placeholder_->sizeHint() : shownSize(maxHeight * 2);
}

void NativeChatImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeholder_->setGeometry(rect());
}

void NativeChatImage::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    const QSize size = shownSize(width());
    // Centred across, aligned to the top: a picture 180 wide in a widget of 500 starts at x 160.
    const QRect target(QPoint((width() - size.width()) / 2, 0), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(target, 12, 12);
    painter.setClipPath(corners);
    painter.drawImage(target, image_);
}
