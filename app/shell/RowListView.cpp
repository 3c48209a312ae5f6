#include "RowListView.h"

#include "CardPieces.h"
#include "RowGrid.h"
#include "VelmoraTheme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QWidgetItem>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int dividerInset = 12;
const QColor dividerColor(0, 0, 0, 20);

// A widget's height at `width` as a layout would give it; none while it is hidden.
int heightAt(QWidget& widget, int width) {
    QWidgetItem item(&widget);
    if (item.isEmpty())
        return 0;
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

// The controls of a row that Tab stops at, in reading order.
QList<QWidget*> controlsOf(QWidget& row) {
    QList<QWidget*> controls;
    if (row.focusPolicy() & Qt::TabFocus)
        controls << &row;
    for (QWidget* child : row.findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && !child->focusProxy())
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

} // namespace

RowListView::RowListView(Mode mode, QWidget* parent)
    : QAbstractScrollArea(parent)
    , mode_(mode) {
    setObjectName(u"rowList"_s);
    setFrameShape(QFrame::NoFrame);
    viewport()->setObjectName(u"rowListViewport"_s);
    // The page behind shows through, as it does around the panels' own rows.
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (mode_ == Natural) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

RowListView::~RowListView() = default;

QWidget* RowListView::rowWidget(qsizetype index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].widget : nullptr;
}

qsizetype RowListView::rowOf(const QWidget* widget) const {
    for (const QWidget* w = widget; w && w != viewport(); w = w->parentWidget())
        if (auto found = widgetRows_.constFind(w); found != widgetRows_.cend())
            return *found;
    return -1;
}

void RowListView::setSpacing(int spacing) {
    spacing_ = spacing;
    layoutPass();
}

void RowListView::setGrid(int minimumWidth, int spacing, bool centred) {
    gridMinimum_ = std::max(1, minimumWidth);
    gridSpacing_ = spacing;
    centred_ = centred;
    laidWidth_ = -1;
    layoutPass();
}

void RowListView::setExclusive(bool exclusive) {
    exclusive_ = exclusive;
}

void RowListView::setLeading(QWidget* widget) {
    setChild(leading_, widget);
}

void RowListView::setTrailing(QWidget* widget) {
    setChild(trailing_, widget);
}

void RowListView::setPlaceholder(QWidget* widget) {
    setChild(placeholder_, widget);
}

void RowListView::setChild(QPointer<QWidget>& slot, QWidget* widget) {
    if (slot && slot != widget) {
        slot->hide();
        slot->deleteLater();
    }
    slot = widget;
    if (widget) {
        widget->setParent(viewport());
        widget->installEventFilter(this);
        widget->show();
    }
    chained_.clear();
    layoutPass();
}

void RowListView::scrollToBottom() {
    followBottom_ = true;
    layoutPass();
}

void RowListView::clearRows() {
    for (Entry& entry : entries_)
        if (entry.widget)
            entry.widget->deleteLater();
    for (QWidget* widget : std::as_const(pool_))
        widget->deleteLater();
    pool_.clear();
    entries_.clear();
    widgetRows_.clear();
    chained_.clear();
    source_.reset();
    lines_.clear();
    sections_.clear();
    for (QLabel* header : std::as_const(headers_))
        header->hide();
    measuredSum_ = measuredCount_ = 0;
    estimate_ = 0;
}

void RowListView::replace(std::unique_ptr<Source> next) {
    ++generation_;
    const Anchor before = anchor();
    Anchor after{-1, before.offset};
    QList<Entry> entries(next->size());

    // Each old row of a key, in order: the n-th new row of a key takes the n-th old one.
    QHash<QString, qsizetype> heads;
    QList<qsizetype> nextOfKey(entries_.size(), -1);
    for (qsizetype j = entries_.size() - 1; j >= 0; --j) {
        auto head = heads.find(entries_[j].key);
        if (head == heads.end()) {
            heads.insert(entries_[j].key, j);
        } else {
            nextOfKey[j] = *head;
            *head = j;
        }
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        entry.key = next->key(i);
        auto head = heads.find(entry.key);
        if (head == heads.end() || *head < 0)
            continue;
        const qsizetype j = std::exchange(*head, nextOfKey[*head]);
        Entry& old = entries_[j];
        entry.widget = std::exchange(old.widget, nullptr);
        entry.inView = old.inView;
        if (j == before.row)
            after.row = i;
        if (source_ && next->same(i, *source_, j)) {
            entry.height = old.height;
        } else if (entry.widget) {
            next->update(*entry.widget, i);
            entry.widget->setAccessibleName(next->name(i));
        }
    }
    for (Entry& old : entries_) {
        if (!old.widget)
            continue;
        old.widget->hide();
        if (mode_ == Natural)
            old.widget->deleteLater();
        else
            pool_ << old.widget;
    }
    entries_ = std::move(entries);
    source_ = std::move(next);
    widgetRows_.clear();
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].widget)
            widgetRows_.insert(entries_[i].widget, i);
    rebuildLines();
    layoutPass(after);
}

QList<RowListView::Line> RowListView::linesFor(int columns) const {
    QList<Line> lines;
    QString title;
    int sections = 0;
    bool fresh = true;
    for (qsizetype row = 0; row < entries_.size(); ++row) {
        const QString section = source_->section(row);
        if (section != title || row == 0) {
            fresh = true;
            if (!section.isEmpty())
                lines << Line{row, 0, sections++};
            title = section;
        }
        if (fresh || lines.last().count >= columns) {
            lines << Line{row, 1, section.isEmpty() ? -1 : sections - 1};
            fresh = false;
        } else {
            ++lines.last().count;
        }
    }
    return lines;
}

void RowListView::rebuildLines() {
    lines_ = linesFor(columns_);
    sections_.clear();
    for (qsizetype l = 0; l < lines_.size(); ++l) {
        const Line& line = lines_[l];
        if (line.count > 0) {
            if (line.section >= 0)
                sections_[line.section].lastLine = l;
            continue;
        }
        if (headers_.size() <= sections_.size()) {
            QLabel* header = CardPieces::label(u"rowSection"_s, VelmoraTheme::secondaryText, viewport());
            header->setContentsMargins(4, 8, 0, 4);
            CardPieces::setFont(*header, 0.85);
            headers_ << header;
        }
        QLabel* header = headers_[sections_.size()];
        const QString title = source_->section(line.first);
        if (header->text() != title)
            header->setText(title);
        header->show();
        sections_ << Section{header, l, l};
    }
    for (qsizetype i = sections_.size(); i < headers_.size(); ++i)
        headers_[i]->hide();
    chained_.clear();
}

int RowListView::gapAfter(const QList<Line>& lines, qsizetype line) const {
    const Line& here = lines[line];
    if (here.count == 0)
        return 0; // a header sits on its block
    if (here.section >= 0 && lines[line + 1].section == here.section)
        return 1; // the divider between two rows of one block
    return spacing_;
}

int RowListView::rowWidth() const {
    const int width = viewport()->width();
    return gridMinimum_ > 0 ? RowGrid::tileWidth(width, columns_, gridSpacing_) : width;
}

int RowListView::scrollTop() const {
    return mode_ == Natural ? 0 : verticalScrollBar()->value();
}

// Tops and heights of `lines` at `width` under the leading widget (or the placeholder) and above the
// trailing one. Rows give their measured heights, the estimate standing in for rows not measured yet; or,
// `asWidgets`, what their widgets ask for at that width.
RowListView::Extent RowListView::stack(QList<Line>& lines, int width, bool asWidgets) const {
    const int columns = gridMinimum_ > 0 ? RowGrid::columns(width, gridMinimum_, gridSpacing_) : 1;
    const int tile = gridMinimum_ > 0 ? RowGrid::tileWidth(width, columns, gridSpacing_) : width;
    Extent extent;
    int y = 0;
    bool any = false;
    const auto block = [&](QWidget* widget) {
        if (!widget || widget->isHidden())
            return -1;
        if (any)
            y += spacing_;
        any = true;
        const int top = y;
        y += heightAt(*widget, width);
        return top;
    };
    block(leading_);
    if (!lines.isEmpty()) {
        if (any)
            y += spacing_;
        any = true;
        extent.rowsTop = y;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            Line& line = lines[l];
            line.top = y;
            if (line.count == 0) {
                line.height = heightAt(*sections_[line.section].header, width);
            } else {
                line.height = 0;
                for (qsizetype row = line.first; row < line.first + line.count; ++row) {
                    const Entry& entry = entries_[row];
                    const int height = asWidgets && entry.widget ? heightAt(*entry.widget, tile)
                                       : entry.height >= 0       ? entry.height
                                                                 : estimate_;
                    line.height = std::max(line.height, height);
                }
            }
            y += line.height;
            if (l + 1 < lines.size())
                y += gapAfter(lines, l);
        }
    } else {
        extent.rowsTop = block(placeholder_);
    }
    extent.trailingTop = block(trailing_);
    extent.height = y;
    return extent;
}

void RowListView::measureLines() {
    const Extent extent = stack(lines_, viewport()->width(), false);
    rowsTop_ = extent.rowsTop;
    trailingTop_ = extent.trailingTop;
    contentHeight_ = extent.height;
}

int RowListView::heightForWidth(int width) const {
    if (mode_ != Natural)
        return QAbstractScrollArea::heightForWidth(width);
    // Every row is a widget here, so each can say how tall it is at that width.
    QList<Line> lines = linesFor(gridMinimum_ > 0 ? RowGrid::columns(width, gridMinimum_, gridSpacing_) : 1);
    return stack(lines, width, true).height;
}

RowListView::Anchor RowListView::anchor() const {
    if (mode_ == Natural || lines_.isEmpty())
        return {};
    const int top = scrollTop();
    auto line =
        std::upper_bound(lines_.cbegin(), lines_.cend(), top, [](int y, const Line& l) { return y < l.top; });
    qsizetype index = std::max<qsizetype>(0, (line - lines_.cbegin()) - 1);
    if (lines_[index].top + lines_[index].height <= top && index + 1 < lines_.size())
        ++index;
    while (lines_[index].count == 0 && index + 1 < lines_.size())
        ++index;
    return {lines_[index].first, lines_[index].top - top};
}

void RowListView::restore(const Anchor& anchor) {
    QScrollBar* bar = verticalScrollBar();
    const int view = viewport()->height();
    const int maximum = mode_ == Natural ? 0 : std::max(0, contentHeight_ - view);
    bar->setRange(0, maximum);
    bar->setPageStep(std::max(1, view));
    bar->setSingleStep(std::max(20, estimate_ / 2));
    if (mode_ == Natural)
        return;
    if (followBottom_)
        bar->setValue(maximum);
    else if (anchor.row >= 0 && anchor.row < entries_.size())
        bar->setValue(lines_[lineOf(anchor.row)].top - anchor.offset);
}

qsizetype RowListView::lineOf(qsizetype row) const {
    // The row's line comes after its section's header, which starts at the same row.
    auto line = std::upper_bound(lines_.cbegin(), lines_.cend(), row,
                                 [](qsizetype r, const Line& l) { return r < l.first; });
    return std::max<qsizetype>(0, (line - lines_.cbegin()) - 1);
}

std::pair<qsizetype, qsizetype> RowListView::wantedLines() const {
    if (lines_.isEmpty())
        return {0, -1};
    if (mode_ == Natural)
        return {0, lines_.size() - 1};
    const int view = viewport()->height();
    if (view <= 0)
        return {0, -1};
    const int top = scrollTop();
    const auto at = [this](int y) {
        auto line = std::upper_bound(lines_.cbegin(), lines_.cend(), y,
                                     [](int value, const Line& l) { return value < l.top; });
        return std::max<qsizetype>(0, (line - lines_.cbegin()) - 1);
    };
    qsizetype first = at(top), last = at(top + view - 1);
    if (lines_[first].top + lines_[first].height <= top && first < last)
        ++first;
    // Half a viewport of whole lines on either side, so a scroll step mostly finds its rows made.
    int room = view / 2;
    while (first > 0 && lines_[first].top - lines_[first - 1].top <= room) {
        room -= lines_[first].top - lines_[first - 1].top;
        --first;
    }
    room = view / 2;
    while (last + 1 < lines_.size() &&
           lines_[last + 1].top + lines_[last + 1].height - (lines_[last].top + lines_[last].height) <=
               room) {
        room -= lines_[last + 1].top + lines_[last + 1].height - (lines_[last].top + lines_[last].height);
        ++last;
    }
    return {first, last};
}

void RowListView::attach(qsizetype row) {
    QWidget* widget = nullptr;
    if (!pool_.isEmpty()) {
        widget = pool_.takeLast();
    } else {
        widget = source_->make();
        widget->setParent(viewport());
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    Entry& entry = entries_[row];
    entry.widget = widget;
    entry.height = -1;
    widgetRows_.insert(widget, row);
    source_->update(*widget, row);
    widget->setAccessibleName(source_->name(row));
    widget->show();
}

void RowListView::release(qsizetype row) {
    Entry& entry = entries_[row];
    QWidget* widget = std::exchange(entry.widget, nullptr);
    entry.inView = false;
    widgetRows_.remove(widget);
    widget->hide();
    if (mode_ == Natural)
        widget->deleteLater();
    else
        pool_ << widget;
}

qsizetype RowListView::focusedRow() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && viewport()->isAncestorOf(focus) ? rowOf(focus) : -1;
}

void RowListView::layoutPass(Anchor anchor) {
    if (laying_)
        return;
    laying_ = true;
    const int width = viewport()->width();
    if (width != laidWidth_) {
        laidWidth_ = width;
        for (Entry& entry : entries_)
            entry.height = -1;
        const int columns = gridMinimum_ > 0 ? RowGrid::columns(width, gridMinimum_, gridSpacing_) : 1;
        if (columns != columns_) {
            columns_ = columns;
            if (source_)
                rebuildLines();
        }
    }
    if (std::exchange(remeasure_, false))
        for (qsizetype row : std::as_const(widgetRows_))
            entries_[row].height = -1;
    if (placeholder_)
        placeholder_->setVisible(entries_.isEmpty());
    // The first row measured gives the estimate the others stand in with.
    if (mode_ == Scrolling && measuredCount_ == 0 && !entries_.isEmpty() && viewport()->height() > 0) {
        const qsizetype row = anchor.row >= 0 ? anchor.row : 0;
        if (!entries_[row].widget)
            attach(row);
    }
    const int tile = rowWidth();
    const qsizetype focused = focusedRow();
    for (int round = 0;; ++round) {
        for (qsizetype row : std::as_const(widgetRows_)) {
            Entry& entry = entries_[row];
            if (entry.height >= 0)
                continue;
            entry.height = heightAt(*entry.widget, tile);
            measuredSum_ += entry.height;
            ++measuredCount_;
            estimate_ = int(std::max<qint64>(1, measuredSum_ / measuredCount_));
        }
        measureLines();
        restore(anchor);
        if (round == 16)
            break; // heights that keep changing under measurement: the next pass goes on
        const auto [first, last] = wantedLines();
        // Rows out of reach go back to the pool before new ones take from it; the focused one stays.
        const qsizetype from = last >= first ? lines_[first].first : 0;
        const qsizetype to = last >= first ? lines_[last].first + lines_[last].count - 1 : -1;
        QList<qsizetype> gone;
        for (qsizetype row : std::as_const(widgetRows_))
            if ((row < from || row > to) && row != focused)
                gone << row;
        for (qsizetype row : std::as_const(gone))
            release(row);
        bool attached = false;
        for (qsizetype row = from; row <= to; ++row)
            if (!entries_[row].widget) {
                attach(row);
                attached = true;
            }
        if (!attached)
            break;
    }
    while (pool_.size() > std::max<qsizetype>(4, widgetRows_.size()))
        pool_.takeLast()->deleteLater();

    place();
    chainTabs();
    if (mode_ == Natural && contentHeight_ != reportedHeight_) {
        reportedHeight_ = contentHeight_;
        updateGeometry();
    }
    if (!sections_.isEmpty())
        viewport()->update();
    laying_ = false;
    announceShown();
}

void RowListView::schedulePass() {
    if (std::exchange(passQueued_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            passQueued_ = false;
            layoutPass();
        },
        Qt::QueuedConnection);
}

void RowListView::place() {
    const int top = scrollTop();
    const int width = viewport()->width();
    const auto put = [&](QWidget* widget, int y) {
        if (widget && !widget->isHidden())
            widget->setGeometry(0, y - top, width, heightAt(*widget, width));
    };
    put(leading_, 0);
    put(placeholder_, rowsTop_);
    put(trailing_, trailingTop_);
    for (const Section& section : std::as_const(sections_)) {
        const Line& line = lines_[section.headerLine];
        section.header->setGeometry(0, line.top - top, width, line.height);
    }
    const int tile = rowWidth();
    for (auto it = widgetRows_.cbegin(); it != widgetRows_.cend(); ++it) {
        const Entry& entry = entries_[it.value()];
        const Line& line = lines_[lineOf(it.value())];
        const int column = int(it.value() - line.first);
        const int height = std::max(0, entry.height);
        const int y = line.top + (centred_ ? (line.height - height) / 2 : 0);
        entry.widget->setGeometry(column * (tile + gridSpacing_), y - top, tile, height);
    }
}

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
    if (order == chained_)
        return;
    chained_ = order;
    // New and reused widgets sit wherever the window's focus chain put them; reading order starts here.
    QWidget* previous = this;
    for (QWidget* widget : std::as_const(order))
        for (QWidget* control : controlsOf(*widget)) {
            setTabOrder(previous, control);
            previous = control;
        }
}

void RowListView::announceShown() {
    QRect seen;
    if (isVisible())
        seen = mode_ == Natural ? viewport()->visibleRegion().boundingRect() : viewport()->rect();
    QList<qsizetype> fresh;
    for (auto it = widgetRows_.cbegin(); it != widgetRows_.cend(); ++it) {
        Entry& entry = entries_[it.value()];
        const bool now = !seen.isEmpty() && entry.widget->geometry().intersects(seen);
        if (now && !entry.inView)
            fresh << it.value();
        entry.inView = now;
    }
    std::sort(fresh.begin(), fresh.end());
    const quint64 generation = generation_;
    const QPointer<RowListView> alive(this);
    for (qsizetype row : std::as_const(fresh)) {
        emit rowShown(row);
        if (!alive || generation_ != generation)
            return; // the list changed under the receiver; its rows are announced afresh
    }
}

void RowListView::ensureVisible(int top, int height) {
    if (mode_ == Natural)
        return; // the page's own scroll column brings its focused controls into view
    const int now = scrollTop(), view = viewport()->height();
    int value = now;
    if (top < now)
        value = top;
    else if (top + height > now + view)
        value = std::min(top, top + height - view);
    if (value != now) {
        followBottom_ = false;
        verticalScrollBar()->setValue(value);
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
    if (widget && event->type() == QEvent::FocusIn && !laying_ && mode_ == Scrolling &&
        (static_cast<QFocusEvent*>(event)->reason() == Qt::TabFocusReason ||
         static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason)) {
        // Tab walks on into rows below the viewport: bring the focused one into view, making the next.
        if (const qsizetype row = rowOf(widget); row >= 0)
            ensureRowVisible(row);
        else if (viewport()->isAncestorOf(widget))
            ensureVisible(widget->mapTo(viewport(), QPoint()).y() + scrollTop(), widget->height());
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool RowListView::viewportEvent(QEvent* event) {
    // A row, header or live widget changed its size: measure again once this turn of the loop is over.
    if (event->type() == QEvent::LayoutRequest && !laying_) {
        remeasure_ = true;
        schedulePass();
    }
    // The scroll bar came or went: the rows take the new width.
    if (event->type() == QEvent::Resize && !laying_) {
        const Anchor kept = anchor();
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        layoutPass(kept);
        return handled;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void RowListView::scrollContentsBy(int dx, int dy) {
    if (laying_ || mode_ == Natural)
        return;
    viewport()->scroll(dx, dy);
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() < bar->maximum())
        followBottom_ = false;
    layoutPass();
}

void RowListView::resizeEvent(QResizeEvent* event) {
    const Anchor kept = anchor();
    QAbstractScrollArea::resizeEvent(event);
    layoutPass(kept);
}

void RowListView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (mode_ == Natural) {
        // What is in view changes as the page's scroll column moves.
        for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent))
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                        &RowListView::announceShown, Qt::UniqueConnection);
    }
    layoutPass();
}

void RowListView::paintEvent(QPaintEvent*) {
    if (sections_.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = scrollTop(), view = viewport()->height(), width = viewport()->width();
    for (const Section& section : std::as_const(sections_)) {
        if (section.lastLine <= section.headerLine)
            continue;
        const Line& first = lines_[section.headerLine + 1];
        const Line& last = lines_[section.lastLine];
        const int y0 = first.top - top, y1 = last.top + last.height - top;
        if (y1 < 0 || y0 > view)
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelmoraTheme::surface);
        painter.drawRoundedRect(QRectF(0, y0, width, y1 - y0), VelmoraTheme::groupRadius,
                                VelmoraTheme::groupRadius);
        for (qsizetype l = section.headerLine + 1; l < section.lastLine; ++l) {
            const int y = lines_[l].top + lines_[l].height - top;
            if (y >= 0 && y <= view)
                painter.fillRect(QRect(dividerInset, y, width - 2 * dividerInset, 1), dividerColor);
        }
    }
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

int RowListView::widestChild(QSize (QWidget::*hint)() const) const {
    int width = 0;
    for (const QWidget* child : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            width = std::max(width, (child->*hint)().width());
    return width;
}

QSize RowListView::sizeHint() const {
    if (mode_ != Natural)
        return QAbstractScrollArea::sizeHint();
    const int width = widestChild(&QWidget::sizeHint);
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize RowListView::minimumSizeHint() const {
    if (mode_ != Natural)
        return QAbstractScrollArea::minimumSizeHint();
    return {widestChild(&QWidget::minimumSizeHint), heightForWidth(width())};
}
