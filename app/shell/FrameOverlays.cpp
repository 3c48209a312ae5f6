/*
 * Two overlays that float above the main window's content, and the filter for dropped files.
 * Neither overlay sits in a layout, so each watches its parent through an event filter and sets
 * its own geometry again when the parent is resized. Both start hidden: the capsule shows and
 * hides itself through present, while the hint leaves that to its owner.
 */
#include "FrameOverlays.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int capsuleBottom = 18;
constexpr int hintInset = 8;

} // namespace

UploadCapsule::UploadCapsule(QWidget* pane)
    : QLabel(pane) {
    setObjectName(u"uploadCapsule"_s);
    FramePieces::makePlain(*this); // it names the user's files
    setCursor(Qt::PointingHandCursor);
    pane->installEventFilter(this);
    hide();
}

void UploadCapsule::present(const QString& text) {
    if (text != this->text())
        setText(text);
    // isHidden() reads the capsule's own setting; isVisible() would also be false while the pane
    // itself is not shown. The two sides differ exactly when the capsule is in the wrong state.
    if (text.isEmpty() != isHidden())
        setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        // Placed only after the text is set, since the size follows from it, and raised to stay
        // above siblings added to the pane later.
        place();
        raise();
    }
}

void UploadCapsule::mousePressEvent(QMouseEvent*) {
    emit dismissed();
}

bool UploadCapsule::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    // False lets the pane handle its own event as usual.
    return false;
}

void UploadCapsule::place() {
    const QWidget* pane = parentWidget();
    // The width is capped to leave 18 on each side: a pane 400 wide allows at most 364, which
    // centring then puts at x = 18. The height is never cut by this.
    const QSize size = sizeHint().boundedTo(QSize(pane->width() - 2 * capsuleBottom, sizeHint().height()));
    setGeometry((pane->width() - size.width()) / 2, pane->height() - capsuleBottom - size.height(),
                size.width(), size.height());
}

DropHint::DropHint(QWidget* window)
    : QWidget(window)
    , label_(new QLabel(this)) {
    setObjectName(u"dropHint"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setObjectName(u"dropHintLabel"_s);
    FramePieces::makePlain(*label_);
    label_->setText(L(u"Отпустите — файлы загрузятся в облако"_s));
    PanelPieces::setSize(*label_, PanelPieces::TextSize::Title2, QFont::DemiBold);
    label_->setProperty("tone", u"tint"_s);
    auto* icon = new QLabel(this);
    icon->setObjectName(u"dropHintSymbol"_s);
    icon->setPixmap(Symbols::icon(u"icloud.and.arrow.up"_s, VelmoraTheme::tint).pixmap(QSize(48, 48)));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(label_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    window->installEventFilter(this);
    // The filter reacts only to later resizes, so the first geometry is set here.
    setGeometry(window->rect());
    hide();
}

void DropHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the path, so a pen 3 wide reaches 1.5 beyond it; the inset of 8
    // keeps that within the widget, where it would otherwise be clipped.
    const QRectF area = QRectF(rect()).adjusted(hintInset, hintInset, -hintInset, -hintInset);
    QPainterPath shape;
    shape.addRoundedRect(area, VelmoraTheme::dropRadius, VelmoraTheme::dropRadius);
    QColor fill = VelmoraTheme::tint;
    fill.setAlphaF(0.06f);
    painter.fillPath(shape, fill);
    QPen pen(VelmoraTheme::tint, 3);
    pen.setDashPattern({10.0 / 3, 10.0 / 3}); // dashes of 10 at line width 3
    painter.setPen(pen);
    painter.drawPath(shape);
}

bool DropHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

// Gives an empty list when the data holds no URLs or only remote ones.
QList<QUrl> droppedFiles(const QMimeData& data) {
    QList<QUrl> files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            files << url;
    return files;
}
