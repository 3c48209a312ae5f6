#include "OutsideTextLabel.h"

#include "FramePieces.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

OutsideTextLabel::OutsideTextLabel(const QString& name, QWidget* parent)
    : QLabel(parent) {
    setObjectName(name);
    FramePieces::makePlain(*this);
    setWordWrap(true);
}

void OutsideTextLabel::setFullText(const QString& text) {
    if (text.isSharedWith(full_) || text == full_)
        return;
    full_ = text;
    shown_ = OutsideText::wrappable(text);
    setText(shown_.text);
}

QString OutsideTextLabel::selectedFullText() const {
    if (!hasSelectedText())
        return {};
    const qsizetype from = selectionStart();
    return OutsideText::original(shown_, full_, from, from + selectedText().size());
}

void OutsideTextLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedFullText());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}
