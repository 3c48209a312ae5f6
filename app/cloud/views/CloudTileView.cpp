/*
 * Draws a tile with a fixed set of widgets, made once in the constructor and refilled by show(),
 * so one view can serve different rows in turn. Buttons are placed by the line each control asks
 * for and tagged with the control's index, which a click handler reads back to find the actions.
 * Parts without content are hidden, not removed.
 */
#include "CloudTileView.h"

#include "FlowLayout.h"
#include "FramePieces.h"
#include "LineLimitedLabel.h"
#include "Look.h"
#include "PanelPieces.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CloudThumbnail::CloudThumbnail(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(u"thumbnail"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The width hint is ignored, so the layout alone decides the width; the height stays at
    // `tall`.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void CloudThumbnail::setImage(const QImage& image) {
    // An equal cache key means the same image data, so refilling a tile with it costs no repaint.
    if (image.cacheKey() == image_.cacheKey())
        return;
    image_ = image;
    update();
}

QSize CloudThumbnail::sizeHint() const {
    return {tall, tall};
}

QSize CloudThumbnail::minimumSizeHint() const {
    return {0, tall};
}

void CloudThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelPieces::paintCover(painter, QRectF(rect()), image_, 10);
    if (hasFocus()) {
        // Drops any clip still set after the cover, so the ring is drawn whole; the inset of 1
        // keeps the 2-wide pen inside the widget.
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
}

CloudTileView::CloudTileView(QWidget* parent)
    : QFrame(parent) {
    setProperty("cloudTile", true);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*this, 8, 14);
    thumbnail_ = new CloudThumbnail;
    rows->addWidget(thumbnail_);
    title_ = new LineLimitedLabel(u"tileTitle"_s, 2);
    PanelPieces::setSize(*title_, PanelPieces::TextSize::Headline);
    rows->addWidget(title_);
    for (int line = 0; line < lines; ++line) {
        auto* row = new QWidget;
        row->setObjectName(u"tileLine%1"_s.arg(line));
        // A narrow photo tile puts a line's buttons one under the other.
        auto* buttons = new FlowLayout(6, row);
        for (int place = 0; place < perLine; ++place) {
            auto* button = new QPushButton;
            button->setAutoDefault(false);
            buttons->addWidget(button);
            buttons_.append(button);
        }
        rows->addWidget(row);
        lines_.append(row);
    }
}

void CloudTileView::show(const CloudTileRoutes::Tile& tile) {
    setObjectName(u"cloudTile%1"_s.arg(tile.index));
    FramePieces::setVisible(*thumbnail_, !tile.thumbnail.isNull());
    thumbnail_->setImage(tile.thumbnail);
    thumbnail_->setAccessibleName(tile.title);
    title_->setFullText(tile.title);
    QList<int> used(lines, 0);
    // All start hidden, so buttons left from a tile with more controls do not linger.
    for (QPushButton* button : buttons_)
        FramePieces::setVisible(*button, false);
    for (qsizetype index = 0; index < tile.controls.size(); ++index) {
        const CloudTileRoutes::Control& control = tile.controls.at(index);
        // A control for an unknown line, or a third one on the same line, is left out.
        if (control.line < 0 || control.line >= lines || used[control.line] >= perLine)
            continue;
        QPushButton* button = buttons_.at(control.line * perLine + used[control.line]++);
        button->setObjectName(control.name);
        // This is the place in tile.controls, not among the buttons: a folder's delete is control
        // 1 but stands on button 2.
        button->setProperty("control", int(index));
        button->setText(control.title);
        if (button->property("destructive").toBool() != control.destructive)
            Look::setProperty(*button, "destructive", control.destructive);
        FramePieces::setEnabled(*button, control.enabled);
        FramePieces::setVisible(*button, true);
    }
    for (int line = 0; line < lines; ++line)
        FramePieces::setVisible(*lines_.at(line), used[line] > 0);
}
