#include "RowListView.h"

#include "RowGrid.h"
#include "VelmoraTheme.h"
#include "ViewRedraw.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

constexpr int dividerInset = 12;

} // namespace

RowListView::RowListView(Mode mode, QWidget* parent)
    : QAbstractScrollArea(parent)
    , mode_(mode)
    , pass_(new ViewRedraw(*this, [this] { layoutPass(); })) {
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

    // A redraw of the same rows in the same order, the common case, pairs them by place; otherwise each old
    // row of a key, in order: the n-th new row of a key takes the n-th old one.
    QList<qsizetype> oldOf(entries.size(), -1);
    bool samePlaces = entries.size() == entries_.size();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i].key = next->key(i);
        samePlaces = samePlaces && entries[i].key == entries_[i].key;
    }
    if (samePlaces) {
        std::iota(oldOf.begin(), oldOf.end(), 0);
    } else {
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
            auto head = heads.find(entries[i].key);
            if (head != heads.end() && *head >= 0)
                oldOf[i] = std::exchange(*head, nextOfKey[*head]);
        }
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qsizetype j = oldOf[i];
        if (j < 0)
            continue;
        Entry& entry = entries[i];
        Entry& old = entries_[j];
        entry.widget = std::exchange(old.widget, nullptr);
        entry.inView = old.inView;
        if (j == before.row)
            after.row = i;
        // A row made only once drawn keeps its measure as its guess until it is drawn and measured.
        if (!entry.widget && !next->made(i)) {
            entry.height = old.height;
            continue;
        }
        if (source_ && next->same(i, *source_, j)) {
            entry.height = old.height;
        } else if (entry.widget) {
            next->update(*entry.widget, i);
            entry.widget->setAccessibleName(next->name(i));
        }
    }
    // Hiding the row that holds the focus passes the focus on, and a row taking it would scroll and lay
    // out over entries half exchanged, pooling rows twice: no pass until the new rows stand.
    laying_ = true;
    for (Entry& old : entries_) {
        if (!old.widget)
            continue;
        discard(old.widget);
    }
    laying_ = false;
    entries_ = std::move(entries);
    source_ = std::move(next);
    widgetRows_.clear();
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (entries_[i].widget)
            widgetRows_.insert(entries_[i].widget, i);
    rebuildLines();
    layoutPass(after);
}

void RowListView::rowChanged(qsizetype index, const QString& oldSection) {
    Entry& entry = entries_[index];
    entry.height = -1;
    if (entry.widget) {
        source_->update(*entry.widget, index);
        entry.widget->setAccessibleName(source_->name(index));
    }
    if (source_->section(index) != oldSection)
        rebuildLines();
    layoutPass();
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
    // A row shown before it has a size would be laid out at its preferred width first: it is measured
    // and laid out only at the width it gets, which costs a long text a layout of its own.
    if (!widget->testAttribute(Qt::WA_Resized))
        widget->resize(rowWidth(), widget->height());
    widget->show();
}

void RowListView::release(qsizetype row) {
    Entry& entry = entries_[row];
    QWidget* widget = std::exchange(entry.widget, nullptr);
    entry.inView = false;
    widgetRows_.remove(widget);
    discard(widget);
}

void RowListView::discard(QWidget* widget) {
    widget->hide();
    if (mode_ == Scrolling) {
        pool_ << widget;
        return;
    }
    // Gone from the view at once, though it may be the sender of the signal that brought it here.
    widget->setParent(nullptr);
    widget->deleteLater();
}

qsizetype RowListView::focusedRow() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && viewport()->isAncestorOf(focus) ? rowOf(focus) : -1;
}

void RowListView::layoutPass(Anchor anchor) {
    if (laying_)
        return;
    laying_ = true;
    heightsForWidths_.clear();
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
    if (measuredCount_ == 0 && !entries_.isEmpty() && (mode_ == Natural || viewport()->height() > 0)) {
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
    heightsForWidths_.clear(); // also what was asked while the rows were half measured
    laying_ = false;
    announceShown();
}

void RowListView::schedulePass() {
    pass_->schedule();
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

bool RowListView::viewportEvent(QEvent* event) {
    // A row, header or live widget changed its size: measure again once this turn of the loop is over.
    if (event->type() == QEvent::LayoutRequest && !laying_) {
        remeasure_ = true;
        heightsForWidths_.clear();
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

void RowListView::moveEvent(QMoveEvent* event) {
    QAbstractScrollArea::moveEvent(event);
    if (windowed())
        schedulePass(); // another part of the list stands in the page's view
}

void RowListView::followPage() {
    if (windowed())
        layoutPass(); // at once, so the rows scrolled to stand there before the page paints
    else
        announceShown();
}

void RowListView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (mode_ == Natural) {
        // What is in view changes as the page's scroll column moves or grows.
        for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowListView::followPage,
                        Qt::UniqueConnection);
                if (!pageViewports_.contains(area->viewport())) {
                    area->viewport()->installEventFilter(this);
                    pageViewports_ << area->viewport();
                }
            }
    }
    // Rows measured while hidden had no style yet, and their polish told no one.
    remeasure_ = true;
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
                painter.fillRect(QRect(dividerInset, y, width - 2 * dividerInset, 1),
                                 VelmoraTheme::rowDivider);
        }
    }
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
