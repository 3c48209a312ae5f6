/*
 * Builds and styles the small widgets that panels are put together from: labels, buttons, cards,
 * lines and a progress bar. Text styles pass through font(), which scales the application's font
 * by factor() and takes its weight from weightOf() unless the caller gives one. The widgets
 * created here have no parent, so the caller gives them one, usually by adding them to a layout.
 * Object names and dynamic properties such as "ink" or "prominent" are set at creation, before the
 * widget is shown.
 */
#include "PanelPieces.h"

#include "FramePieces.h"
#include "OutsideTextLabel.h"
#include "Symbols.h"
#include "VelmoraTheme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace PanelPieces {

namespace {

// Multipliers of the body size: with a 10-point body font, Title gives 20 points, Footnote 9 and
// Caption 8.
double factor(TextSize size) {
    switch (size) {
    case TextSize::LargeTitle:
        return 2.6;
    case TextSize::Title:
        return 2.0;
    case TextSize::Title2:
        return 1.5;
    case TextSize::Title3:
        return 1.35;
    case TextSize::Headline:
        return 1.05;
    case TextSize::Body:
        return 1.0;
    case TextSize::Callout:
        return 0.95;
    case TextSize::Subheadline:
        return 0.93;
    case TextSize::Footnote:
        return 0.9;
    case TextSize::Caption:
        return 0.8;
    case TextSize::Caption2:
        return 0.75;
    }
    // Reached only by a value outside the enumeration, as each style returns above; such a value
    // gets the body size.
    return 1.0;
}

QFont::Weight weightOf(TextSize size) {
    switch (size) {
    case TextSize::LargeTitle:
    case TextSize::Title:
    case TextSize::Title2:
    case TextSize::Title3:
        return QFont::Bold;
    case TextSize::Headline:
        return QFont::DemiBold;
    default:
        return QFont::Normal;
    }
}

} // namespace

QFont codeFont(int pointSize, QFont::Weight weight) {
    const QString family = QString::fromLatin1(VelmoraTheme::codeFontFamily);
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family)
                                                  : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size is in absolute points, unlike those of font(), so a code keeps it whatever the
    // desktop's body size is.
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

QFont font(const QWidget& widget, TextSize size, QFont::Weight weight) {
    // The application's font for this kind of widget, not the widget's own, so setting a size twice never
    // compounds.
    QFont scaled = QApplication::font(&widget);
    scaled.setPointSizeF(scaled.pointSizeF() * factor(size));
    scaled.setWeight(weight);
    return scaled;
}

QFont font(const QWidget& widget, TextSize size) {
    return font(widget, size, weightOf(size));
}

void setSize(QWidget& widget, TextSize size, QFont::Weight weight) {
    widget.setFont(font(widget, size, weight));
}

void setSize(QWidget& widget, TextSize size) {
    widget.setFont(font(widget, size));
}

QLabel* title(const QString& name, const QString& text, TextSize size) {
    QLabel* label = FramePieces::plainLabel(name);
    label->setText(text);
    label->setProperty("ink", true);
    setSize(*label, size);
    return label;
}

QLabel* note(const QString& name, const QString& text, TextSize size) {
    QLabel* label = FramePieces::plainLabel(name);
    label->setText(text);
    label->setProperty("secondary", true);
    setSize(*label, size);
    return label;
}

namespace {

// A template rather than a function on a common base: OutsideTextLabel has its own
// setTextInteractionFlags, which hides QTextEdit's non-virtual one, so the call must be made on
// the concrete type. When `selectable` is false, the flags stay as the label's constructor left
// them.
template <class Label>
Label* sized(Label* label, TextSize size, bool selectable) {
    setSize(*label, size);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

QLabel* modelText(const QString& name, TextSize size, bool selectable) {
    return sized(FramePieces::plainLabel(name), size, selectable);
}

OutsideTextLabel* outsideText(const QString& name, TextSize size, bool selectable) {
    return sized(new OutsideTextLabel(name), size, selectable);
}

QLabel* symbol(const QString& name, const QString& symbol, TextSize size) {
    auto* label = new QLabel;
    label->setObjectName(name);
    // The line height of the scaled font gives the side of the square pixmap, so the symbol
    // matches text of the same style beside it.
    const int pixels = QFontMetrics(font(*label, size)).height();
    label->setPixmap(Symbols::icon(symbol, VelmoraTheme::tint).pixmap(pixels, pixels));
    return label;
}

QPushButton* button(const QString& name, const QString& text, bool prominent) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    if (prominent)
        button->setProperty("prominent", true);
    return button;
}

QProgressBar* spinner(const QString& name) {
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    // An empty range from 0 to 0 makes QProgressBar show a busy animation instead of a share done,
    // so no value is ever set.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 8);
    return bar;
}

QFrame* card(const QString& name, int spacing, CardShape shape) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    const bool message = shape == CardShape::Message;
    // The property tells only messages from the rest: a Result card carries "page" as well and
    // differs from a Page card by its margin alone.
    frame->setProperty("hubCard", message ? "message" : "page");
    auto* stack = new QVBoxLayout(frame);
    const int margin = message ? 16 : shape == CardShape::Result ? 14 : 18;
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(spacing);
    // Aligned at the top only: the stack keeps the card's full width, so a wrapped text is measured at the
    // width it is given. A control that keeps its own width is added with Qt::AlignLeading.
    stack->setAlignment(Qt::AlignTop);
    return frame;
}

void paintCover(QPainter& painter, const QRectF& frame, const QImage& image, qreal radius) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(frame, radius, radius);
    // Set before the check for an empty image, so that what the caller draws next is clipped even
    // when there is no image. It replaces the painter's earlier clip, so a caller that needs that
    // one back has to save and restore the painter.
    painter.setClipPath(clip);
    if (image.isNull())
        return;
    // The image grows or shrinks, keeping its proportions, until both sides reach the frame's. A
    // 400×200 image in a 100×100 frame becomes 200×100; centred, it starts 50 to the left of the
    // frame, and the clip cuts 50 from each side.
    const QSizeF scaled = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(frame.center() - QPointF(scaled.width(), scaled.height()) / 2, scaled), image);
}

QWidget* divider(const QString& name) {
    auto* line = new QFrame;
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setProperty("line", true);
    return line;
}

} // namespace PanelPieces
