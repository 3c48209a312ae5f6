#include "OutsideTextLabel.h"

#include "FramePieces.h"
#include "Translation.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

using namespace Qt::StringLiterals;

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
        copySelection();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

// The label's own menu would copy what it shows: the break chances and the ellipsis instead of the text.
void OutsideTextLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QLabel::contextMenuEvent(event);
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(L(u"Скопировать"_s), this, &OutsideTextLabel::copySelection)
        ->setEnabled(hasSelectedText());
    menu->addAction(L(u"Выделить всё"_s), this, [this] { setSelection(0, int(text().size())); });
    menu->popup(event->globalPos());
    event->accept();
}

void OutsideTextLabel::copySelection() const {
    QGuiApplication::clipboard()->setText(selectedFullText());
}
