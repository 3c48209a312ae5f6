#include "LineLimitedLabel.h"

#include "FramePieces.h"
#include "OutsideText.h"
#include "Translation.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTextLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// `text`[from, to) without the spaces at its ends, as [start, end).
std::pair<qsizetype, qsizetype> trimmed(const QString& text, qsizetype from, qsizetype to) {
    while (from < to && text.at(from).isSpace())
        ++from;
    while (to > from && text.at(to - 1).isSpace())
        --to;
    return {from, to};
}

} // namespace

LineLimitedLabel::LineLimitedLabel(const QString& name, int lines, QWidget* parent)
    : QLabel(parent)
    , lines_(std::max(1, lines)) {
    setObjectName(name);
    FramePieces::makePlain(*this);
    setWordWrap(false);
    setProperty("mayTruncate", true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void LineLimitedLabel::setFullText(const QString& text) {
    if (text == full_)
        return;
    full_ = text;
    laidOut_ = OutsideText::bounded(text);
    setAccessibleName(text);
    show(fitted(contentsRect().width()));
    updateGeometry();
}

// Every shown place stands for the place of the same index in the laid-out text, which is the text's
// own up to its ellipsis, if any: the ellipsis stands for the rest.
LineLimitedLabel::Fitted LineLimitedLabel::fitted(int width) const {
    Fitted fitted;
    const auto append = [&fitted](const QString& from, qsizetype start, qsizetype end) {
        for (qsizetype i = start; i < end; ++i) {
            fitted.text.append(from.at(i));
            fitted.origin.append(i);
        }
    };
    if (width <= 0) {
        append(laidOut_, 0, laidOut_.size());
        fitted.origin.append(full_.size());
        return fitted;
    }
    // A character that takes room is at least a pixel wide, so the lines show at most a character per
    // pixel: the rest is cut before it is laid out (a text of zero-width marks only ends sooner).
    const qsizetype room = qsizetype(lines_) * (width + 1);
    const QString text = laidOut_.size() > room ? laidOut_.left(room) + OutsideText::ellipsis : laidOut_;
    // The lines before the last as the text wraps; the rest on the last line, cut short where it runs over.
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int shownLines = 0;
    qsizetype rest = 0;
    qsizetype shownEnd = 0; // where the last shown line ends in the text
    while (shownLines < lines_ - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const auto [start, end] = trimmed(text, line.textStart(), line.textStart() + line.textLength());
        if (shownLines++ > 0) {
            fitted.text.append(u'\n');
            fitted.origin.append(shownEnd); // the break stands for the spaces where the text wraps
        }
        append(text, start, end);
        shownEnd = end;
        rest = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (rest < text.size()) {
        const auto [start, end] = trimmed(text, rest, text.size());
        const QString last = text.mid(start, end - start);
        const QString elided = fontMetrics().elidedText(last, Qt::ElideRight, width);
        if (shownLines > 0) {
            fitted.text.append(u'\n');
            fitted.origin.append(shownEnd);
        }
        if (elided == last) {
            append(text, start, end);
        } else {
            // The shown part of the line, then the ellipsis for what follows it.
            qsizetype kept = elided.size() - 1;
            while (kept > 0 && !last.startsWith(QStringView(elided).left(kept)))
                --kept;
            append(text, start, start + kept);
            fitted.text.append(OutsideText::ellipsis);
            fitted.origin.append(start + kept);
        }
    }
    fitted.origin.append(full_.size());
    return fitted;
}

void LineLimitedLabel::show(const Fitted& fitted) {
    origin_ = fitted.origin;
    if (fitted.text != text())
        setText(fitted.text);
}

QString LineLimitedLabel::selectedFullText() const {
    if (!hasSelectedText() || origin_.isEmpty())
        return {};
    const qsizetype last = origin_.size() - 1;
    const qsizetype from = std::clamp<qsizetype>(selectionStart(), 0, last);
    const qsizetype to = std::clamp<qsizetype>(from + selectedText().size(), from, last);
    const qsizetype start = std::min(origin_.at(from), full_.size());
    return full_.mid(start, std::min(origin_.at(to), full_.size()) - start);
}

int LineLimitedLabel::heightForWidth(int width) const {
    const int rows =
        int(fitted(width - contentsMargins().left() - contentsMargins().right()).text.count(u'\n')) + 1;
    return rows * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize LineLimitedLabel::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 12, heightForWidth(width() > 0 ? width() : 400)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    return {0, fontMetrics().lineSpacing()};
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    show(fitted(contentsRect().width()));
}

// What the label publishes of a selection is what its lines show: the text's own takes its place.
void LineLimitedLabel::publishSelection() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && hasSelectedText())
        clipboard->setText(selectedFullText(), QClipboard::Selection);
}

void LineLimitedLabel::mousePressEvent(QMouseEvent* event) {
    // A press that starts a new selection ends the old one first: inside it, the press would drag the
    // lines as shown. The right button keeps it for the menu, and Shift extends it.
    const bool startsSelection =
        event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier);
    if (startsSelection && hasSelectedText())
        setSelection(0, 0);
    QLabel::mousePressEvent(event);
}

void LineLimitedLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    publishSelection();
}

void LineLimitedLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    publishSelection();
}

void LineLimitedLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedFullText());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
    publishSelection();
}

void LineLimitedLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        QLabel::contextMenuEvent(event);
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(L(u"Скопировать"_s), this,
                    [this] { QGuiApplication::clipboard()->setText(selectedFullText()); })
        ->setEnabled(hasSelectedText());
    menu->addAction(L(u"Выделить всё"_s), this, [this] {
        setSelection(0, int(text().size()));
        publishSelection();
    });
    menu->popup(event->globalPos());
    event->accept();
}
