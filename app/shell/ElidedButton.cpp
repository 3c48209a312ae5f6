#include "ElidedButton.h"

#include <QFontMetrics>

ElidedButton::ElidedButton(const QString& name, QWidget* parent)
    : QPushButton(parent) {
    setObjectName(name);
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

void ElidedButton::setFullText(const QString& text) {
    if (text == full_)
        return;
    full_ = text;
    setAccessibleName(text);
    fit();
}

void ElidedButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    fit();
}

void ElidedButton::fit() {
    // What the button needs beside its text (icon, padding, border), measured with the whole text: a short
    // text may be widened to the style's least button width, which would overstate it.
    if (text() != full_)
        setText(full_);
    const int needs = sizeHint().width();
    if (needs > width()) {
        const QFontMetrics metrics(font());
        const int beside = needs - metrics.horizontalAdvance(full_);
        setText(metrics.elidedText(full_, Qt::ElideRight, width() - beside));
    }
    setToolTip(text() == full_ ? QString() : full_);
}
