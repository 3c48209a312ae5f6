// The keyboard across rows: Tab in reading order, arrows of an exclusive choice, the menu keys, and the
// focused row brought into view by whatever scrolls it.
#include "FocusChain.h"
#include "RowListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

namespace {

// The controls of a row that Tab stops at, in reading order.
QList<QWidget*> controlsOf(QWidget& row) {
    QList<QWidget*> controls;
    if (row.focusPolicy() & Qt::TabFocus)
        controls << &row;
    // A popup a control owns (a picker's list) is a window of its own, outside the row's chain.
    for (QWidget* child : row.findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && !child->focusProxy() && child->window() == row.window())
            controls << child;
    std::stable_sort(controls.begin(), controls.end(), [&row](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(&row, QPoint()), pb = b->mapTo(&row, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return controls;
}

bool isArrow(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// How far a view `view` tall scrolls to show the span `height` tall standing `at` in it: none while it is
// in view, else so that it is, its top first.
int shiftToShow(int at, int height, int view) {
    if (at < 0)
        return at;
    if (at + height > view)
        return std::min(at, at + height - view);
    return 0;
}

} // namespace

void RowListView::chainTabs() {
    QList<QWidget*> order;
    if (leading_)
        order << leading_;
    QList<qsizetype> rows = widgetRows_.values();
    std::sort(rows.begin(), rows.end());
    for (qsizetype row : std::as_const(rows))
        order << entries_[row].widget;
    if (placeholder_)
        order << placeholder_;
    if (trailing_)
        order << trailing_;
    // Qt's list comparison hands a null pointer to memcmp for two empty lists; std::equal does not.
    if (std::equal(order.cbegin(), order.cend(), chained_.cbegin(), chained_.cend()))
        return;
    chained_ = order;
    // New and reused widgets sit wherever the window's focus chain put them; reading order starts here.
    QWidget* previous = this;
    for (QWidget* widget : std::as_const(order))
        for (QWidget* control : controlsOf(*widget)) {
            FocusChain::link(*previous, *control);
            previous = control;
        }
}

void RowListView::ensureVisible(int top, int height) {
    if (mode_ == Natural) {
        // Each scroller around the list (a page's scroll column, another list it leads) brings the span
        // into its view, the innermost first; their scrolling makes the rows' widgets.
        for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
                const int at = viewport()->mapTo(area->viewport(), QPoint(0, top)).y();
                if (const int shift = shiftToShow(at, height, area->viewport()->height()); shift != 0)
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + shift);
            }
        return;
    }
    if (const int shift = shiftToShow(top - scrollTop(), height, viewport()->height()); shift != 0) {
        followBottom_ = false;
        verticalScrollBar()->setValue(scrollTop() + shift);
    }
}

void RowListView::ensureRowVisible(qsizetype row) {
    const Line& line = lines_[lineOf(row)];
    ensureVisible(line.top, line.height);
    if (!entries_[row].widget)
        layoutPass();
}

void RowListView::moveChoice(qsizetype from, int key) {
    const int step = (key == Qt::Key_Up || key == Qt::Key_Down) ? columns_ : 1;
    const qsizetype target = from + ((key == Qt::Key_Up || key == Qt::Key_Left) ? -step : step);
    if (target < 0 || target >= entries_.size())
        return;
    ensureRowVisible(target);
    QWidget* widget = entries_[target].widget;
    if (!widget)
        return;
    const QList<QWidget*> controls = controlsOf(*widget);
    (controls.isEmpty() ? widget : controls.first())->setFocus(Qt::OtherFocusReason);
    emit rowChosen(target);
}

void RowListView::requestMenu(qsizetype row, QWidget* origin) {
    emit menuRequested(row, origin->mapToGlobal(origin->rect().center()));
}

bool RowListView::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && event->type() == QEvent::KeyPress && exclusive_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const qsizetype row = rowOf(widget);
        if (row >= 0 && isArrow(key->key()) && !(key->modifiers() & ~Qt::KeypadModifier)) {
            moveChoice(row, key->key());
            return true;
        }
    }
    if (event->type() == QEvent::Resize &&
        std::find(pageViewports_.cbegin(), pageViewports_.cend(), watched) != pageViewports_.cend()) {
        if (windowed())
            schedulePass(); // the page shows more or less of the list
        return QAbstractScrollArea::eventFilter(watched, event);
    }
    if (widget && event->type() == QEvent::FocusIn && !laying_ &&
        (static_cast<QFocusEvent*>(event)->reason() == Qt::TabFocusReason ||
         static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason)) {
        // Tab walks on into rows out of view: bring the focused one into view, making the next. A natural
        // list has the scrollers around it do so, whatever they are.
        if (const qsizetype row = rowOf(widget); row >= 0)
            ensureRowVisible(row);
        else if (mode_ == Scrolling && viewport()->isAncestorOf(widget))
            ensureVisible(widget->mapTo(viewport(), QPoint()).y() + scrollTop(), widget->height());
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void RowListView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QPoint at = viewport()->mapFromGlobal(event->globalPos());
        for (auto it = widgetRows_.cbegin(); it != widgetRows_.cend(); ++it)
            if (!it.key()->isHidden() && it.key()->geometry().contains(at)) {
                emit menuRequested(it.value(), event->globalPos());
                return event->accept();
            }
    } else if (const qsizetype row = focusedRow(); row >= 0) {
        requestMenu(row, QApplication::focusWidget());
        return event->accept();
    }
    event->ignore();
}

void RowListView::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 is the desktop's other menu key; the platform turns only the Menu key into a menu event.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        if (const qsizetype row = focusedRow(); row >= 0) {
            requestMenu(row, QApplication::focusWidget());
            return event->accept();
        }
    }
    // A list without a scroll bar of its own leaves the paging keys to the page around it.
    if (mode_ == Natural)
        return event->ignore();
    QAbstractScrollArea::keyPressEvent(event);
}
