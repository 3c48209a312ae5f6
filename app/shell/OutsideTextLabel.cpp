#include "OutsideTextLabel.h"

#include "FramePieces.h"
#include "OutsideTextReader.h"
#include "Translation.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A line at least this wide fills any row it may stand in; measuring further costs time for nothing.
constexpr int wideEnough = 4096;
// How much of a text its natural width is measured over.
constexpr qsizetype measuredCharacters = 8192;
constexpr qsizetype measuredPerLine = 512;
// Room the document layout keeps at a line's end for the cursor, so a line as wide as the text fits.
constexpr int cursorRoom = 2;
constexpr int showWholeGap = 6;

} // namespace

OutsideTextLabel::OutsideTextLabel(const QString& name, QWidget* parent)
    : QTextEdit(parent)
    , showWhole_(new QPushButton(L(u"Показать полностью"_s), this)) {
    setObjectName(name);
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // The view, not the editor, says at which width the lines wrap: once for each width it is given.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // A run longer than the line breaks at its edge, with nothing put into the text.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTextInteractionFlags(Qt::NoTextInteraction);

    showWhole_->setObjectName(u"showWholeText"_s);
    showWhole_->hide();
    connect(showWhole_, &QPushButton::clicked, this, [this] { OutsideTextReader::open(*this, full_); });
}

void OutsideTextLabel::setFullText(const QString& text) {
    if (text.isSharedWith(full_) || text == full_)
        return;
    full_ = text;
    shown_ = OutsideText::readable(text);
    forgetLayout();
    setPlainText(shown_.text);
    const bool cut = this->cut();
    FramePieces::setVisible(*showWhole_, cut);
    setViewportMargins(0, 0, 0, cut ? showWhole_->sizeHint().height() + showWholeGap : 0);
    placeShowWhole();
    updateGeometry();
}

bool OutsideTextLabel::cut() const {
    return full_.size() > OutsideText::wholeCharacters;
}

QString OutsideTextLabel::selectedFullText() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return {};
    return OutsideText::original(shown_, full_, cursor.selectionStart(), cursor.selectionEnd());
}

void OutsideTextLabel::setTextInteractionFlags(Qt::TextInteractionFlags flags) {
    QTextEdit::setTextInteractionFlags(flags);
    // As a label: a click gives a selectable text the focus, for the keys that select and copy; Tab
    // passes it by, so the controls of a page stay a key apart.
    setFocusPolicy(flags & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard) ? Qt::ClickFocus
                                                                                      : Qt::NoFocus);
    // A text only shown leaves the clicks to what it stands in, as a label does.
    viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, !(flags & Qt::TextSelectableByMouse));
    viewport()->setCursor(flags & Qt::TextSelectableByMouse ? Qt::IBeamCursor : Qt::ArrowCursor);
}

// One place for what a copy, the primary selection and a drag carry: the text's own characters.
QMimeData* OutsideTextLabel::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(selectedFullText());
    return data;
}

// The room around the text: the frame, the padding a style sheet gives and the margins of the view,
// whatever size the view has now.
int OutsideTextLabel::sideRoom() const {
    const QMargins around = viewportMargins();
    return width() - contentsRect().width() + around.left() + around.right();
}

int OutsideTextLabel::belowRoom() const {
    const QMargins around = viewportMargins();
    return height() - contentsRect().height() + around.top() + around.bottom();
}

void OutsideTextLabel::wrapAt(int width) const {
    if (width == wrapped_)
        return;
    wrapped_ = width;
    // Lays the document out again: what a width costs, once.
    const_cast<OutsideTextLabel*>(this)->setLineWrapColumnOrWidth(width);
}

int OutsideTextLabel::textHeight(int width) const {
    for (const auto& [laidOutAt, height] : std::as_const(heights_))
        if (laidOutAt == width)
            return height;
    wrapAt(width);
    const int height = int(std::ceil(document()->size().height()));
    heights_.append({width, height});
    if (heights_.size() > 4)
        heights_.removeFirst();
    return height;
}

int OutsideTextLabel::heightForWidth(int width) const {
    return textHeight(std::max(1, width - sideRoom())) + belowRoom();
}

int OutsideTextLabel::naturalWidth() const {
    if (natural_ >= 0)
        return natural_;
    const QFontMetrics metrics(document()->defaultFont());
    int widest = 0;
    qsizetype measured = 0;
    for (const QStringView line : QStringView(shown_.text).tokenize(u'\n')) {
        if (widest >= wideEnough || measured >= measuredCharacters) {
            widest = wideEnough;
            break;
        }
        const QStringView part = line.left(measuredPerLine);
        widest = std::max(widest, metrics.horizontalAdvance(part.toString()));
        measured += part.size();
    }
    natural_ = std::min(widest, wideEnough) + cursorRoom;
    if (cut())
        natural_ = std::max(natural_, showWhole_->sizeHint().width());
    return natural_;
}

// As wide as the longest line, so a short text makes a small bubble. As tall as the lines are at the
// width it has now; before it has one, as a wrapped label guesses, at most 80 characters wide, for a
// text of a page or so. A longer one is not laid out for a guess: layouts ask its height for the width
// they give.
QSize OutsideTextLabel::sizeHint() const {
    const int width = naturalWidth() + sideRoom();
    if (wrapped_ > 0)
        return {width, textHeight(wrapped_) + belowRoom()};
    const QFontMetrics metrics(document()->defaultFont());
    if (shown_.text.size() > OutsideText::shownCharacters)
        return {width, metrics.lineSpacing() + belowRoom()};
    return {width, textHeight(std::min(naturalWidth(), 80 * metrics.averageCharWidth())) + belowRoom()};
}

QSize OutsideTextLabel::minimumSizeHint() const {
    const QFontMetrics metrics(document()->defaultFont());
    const int least = cut() ? showWhole_->minimumSizeHint().width() : 4 * metrics.averageCharWidth();
    return {least + sideRoom(), metrics.lineSpacing() + belowRoom()};
}

void OutsideTextLabel::forgetLayout() {
    heights_.clear();
    natural_ = -1;
}

void OutsideTextLabel::placeShowWhole() {
    if (!cut())
        return;
    const QRect area = contentsRect();
    const QSize size = showWhole_->sizeHint();
    showWhole_->setGeometry(area.left(), area.bottom() + 1 - size.height(),
                            std::min(size.width(), area.width()), size.height());
}

// The lines wrap at the new width when they are next drawn or measured: a layout often gives a view a
// passing width before the one it keeps.
void OutsideTextLabel::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    placeShowWhole();
}

// The lines shown wrap at the width the text has now, whatever widths a layout asked about since.
void OutsideTextLabel::paintEvent(QPaintEvent* event) {
    wrapAt(viewport()->width());
    QTextEdit::paintEvent(event);
}

void OutsideTextLabel::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetLayout();
        updateGeometry();
    }
}

// Once the user goes on to another place, the selection here goes, as one selection at a time shows in
// a page; what was copied, or put in the primary selection, stays. The menu and another window leave it.
void OutsideTextLabel::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
        !textCursor().hasSelection())
        return;
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}

void OutsideTextLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        event->ignore();
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(L(u"Скопировать"_s), this, &QTextEdit::copy)->setEnabled(textCursor().hasSelection());
    menu->addAction(L(u"Выделить всё"_s), this, &QTextEdit::selectAll);
    menu->popup(event->globalPos());
    event->accept();
}

// The text never scrolls itself: the wheel scrolls the list or page it stands in.
void OutsideTextLabel::wheelEvent(QWheelEvent* event) {
    event->ignore();
}
