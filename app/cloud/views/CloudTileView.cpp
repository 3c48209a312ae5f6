#include "CloudTileView.h"

#include "FlowLayout.h"
#include "FramePieces.h"
#include "Look.h"
#include "PanelPieces.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CloudThumbnail::CloudThumbnail(QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(u"thumbnail"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void CloudThumbnail::setImage(const QImage& image) {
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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    painter.setClipPath(clip);
    if (!image_.isNull()) {
        // Filled: scaled to cover the frame, the overflow cut evenly on both sides.
        const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, image_);
    }
    if (hasFocus()) {
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
}

CloudTileTitle::CloudTileTitle(QWidget* parent)
    : QLabel(parent) {
    setObjectName(u"tileTitle"_s);
    FramePieces::makePlain(*this);
    setWordWrap(false);
    setProperty("mayTruncate", true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PanelPieces::setSize(*this, PanelPieces::TextSize::Headline);
}

void CloudTileTitle::setFullText(const QString& text) {
    if (text == full_)
        return;
    full_ = text;
    setAccessibleName(text);
    setText(fitted(contentsRect().width()));
    updateGeometry();
}

QString CloudTileTitle::fitted(int width) const {
    if (width <= 0)
        return full_;
    // The first line as the text wraps, and the rest on a second line cut short where it runs over.
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return full_;
    }
    first.setLineWidth(width);
    const int rest = first.textStart() + first.textLength();
    layout.endLayout();
    const QFontMetrics metrics(font());
    if (rest >= full_.size())
        return full_;
    return full_.left(rest).trimmed() + u'\n' +
           metrics.elidedText(full_.mid(rest).trimmed(), Qt::ElideRight, width);
}

int CloudTileTitle::heightForWidth(int width) const {
    const int rows =
        int(fitted(width - contentsMargins().left() - contentsMargins().right()).count(u'\n')) + 1;
    return rows * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize CloudTileTitle::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 12, heightForWidth(width() > 0 ? width() : 400)};
}

QSize CloudTileTitle::minimumSizeHint() const {
    return {0, fontMetrics().lineSpacing()};
}

void CloudTileTitle::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const QString text = fitted(contentsRect().width());
    if (text != this->text())
        setText(text);
}

CloudTileView::CloudTileView(QWidget* parent)
    : QFrame(parent) {
    setProperty("cloudTile", true);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*this, 8, 14);
    thumbnail_ = new CloudThumbnail;
    rows->addWidget(thumbnail_);
    title_ = new CloudTileTitle;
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
    for (QPushButton* button : buttons_)
        FramePieces::setVisible(*button, false);
    for (qsizetype index = 0; index < tile.controls.size(); ++index) {
        const CloudTileRoutes::Control& control = tile.controls.at(index);
        if (control.line < 0 || control.line >= lines || used[control.line] >= perLine)
            continue;
        QPushButton* button = buttons_.at(control.line * perLine + used[control.line]++);
        button->setObjectName(control.name);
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
