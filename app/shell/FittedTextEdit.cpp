#include "FittedTextEdit.h"

#include "TextRules.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

FittedTextEdit::FittedTextEdit(const QString& name, int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , minLines_(std::max(1, minLines))
    , maxLines_(std::max(minLines_, maxLines)) {
    setObjectName(name);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fit();
        if (!quiet_)
            userChanged();
    });
    fit();
}

void FittedTextEdit::setLimit(qsizetype characters) {
    limit_ = std::max<qsizetype>(0, characters);
}

void FittedTextEdit::setText(const QString& text) {
    const QString shown = limit_ > 0 ? TextRules::leftCharacters(text, limit_) : text;
    if (shown == toPlainText())
        return;
    quiet_ = true;
    setPlainText(shown);
    quiet_ = false;
}

void FittedTextEdit::userChanged() {
    QString text = toPlainText();
    // No text has more characters than code units, so the count is needed only past the limit.
    if (limit_ > 0 && text.size() > limit_ && TextRules::characterCount(text) > limit_) {
        const qsizetype keep = TextRules::leftCharacters(text, limit_).size();
        // The tail goes as part of the user's own edit, so one undo takes back both. A cursor in the tail
        // moves to its start, one before it stays where the user typed.
        quiet_ = true;
        QTextCursor tail(document());
        tail.joinPreviousEditBlock();
        tail.setPosition(int(keep));
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
        tail.endEditBlock();
        quiet_ = false;
        text.truncate(keep);
    }
    emit edited(text);
}

void FittedTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void FittedTextEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void FittedTextEdit::fit() {
    // The wrapped lines at the current width, up to the most shown at once.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    qreal lines = 0;
    int count = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && count < maxLines_; block = block.next()) {
        layout->blockBoundingRect(block); // lays the block out
        const QTextLayout* text = block.layout();
        for (int i = 0; i < text->lineCount() && count < maxLines_; ++i, ++count)
            lines += text->lineAt(i).height();
    }
    lines +=
        (minLines_ - std::min(count, minLines_)) * QFontMetricsF(document()->defaultFont()).lineSpacing();
    // The field scrolls unless its viewport holds the lines, the document's margin above and below them,
    // and one pixel more.
    const qreal margin = document()->documentMargin();
    const QMargins frame = contentsMargins() + viewportMargins();
    setFixedHeight(int(std::ceil(lines + 2 * margin)) + 1 + frame.top() + frame.bottom());
}
