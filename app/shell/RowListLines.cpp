// Where the lines of rows stand: their tops and heights, the anchor kept across changes and the lines to
// make widgets for.
#include "CardPieces.h"
#include "PanelPieces.h"
#include "RowGrid.h"
#include "RowListView.h"

#include <QLabel>
#include <QScrollBar>
#include <QWidgetItem>
#include <algorithm>

using namespace Qt::StringLiterals;

int RowListView::heightAt(QWidget& widget, int width) {
    QWidgetItem item(&widget);
    if (item.isEmpty())
        return 0;
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

QList<RowListView::Line> RowListView::linesFor(int columns) const {
    QList<Line> lines;
    lines.reserve(entries_.size() / columns + 1);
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
            QLabel* header = CardPieces::label(u"rowSection"_s, VPNCardRoutes::Tone::Secondary, viewport());
            header->setContentsMargins(4, 8, 0, 4);
            PanelPieces::setSize(*header, PanelPieces::TextSize::Caption);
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
    // A page's layouts ask again and again between two changes, and a long list takes long to stack: each
    // width is stacked once until the rows or their measures change.
    if (const auto known = heightsForWidths_.constFind(width); known != heightsForWidths_.cend())
        return *known;
    // Rows that are widgets say how tall they are at that width; the others stand in as they were measured,
    // or with the estimate.
    const int columns = gridMinimum_ > 0 ? RowGrid::columns(width, gridMinimum_, gridSpacing_) : 1;
    QList<Line> lines = columns == columns_ ? lines_ : linesFor(columns);
    const int height = stack(lines, width, true).height;
    heightsForWidths_.insert(width, height);
    return height;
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
    // Half a row a step, but never more than two lines of text: one tall row (a long answer) would
    // otherwise make a wheel's notch (three steps) a page.
    bar->setSingleStep(std::max(20, std::min(estimate_ / 2, 2 * fontMetrics().lineSpacing())));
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

std::pair<int, int> RowListView::seenSpan() const {
    // Each widget up to the window clips what lies outside it; a scroll column's viewport clips the most.
    int top = 0, bottom = viewport()->height(), y = 0;
    for (const QWidget* widget = viewport(); !widget->isWindow() && widget->parentWidget();
         widget = widget->parentWidget()) {
        y += widget->y();
        top = std::max(top, -y);
        bottom = std::min(bottom, widget->parentWidget()->height() - y);
    }
    return {top, bottom};
}

std::pair<qsizetype, qsizetype> RowListView::wantedLines() const {
    if (lines_.isEmpty())
        return {0, -1};
    if (mode_ == Natural && !windowed())
        return {0, lines_.size() - 1};
    int top = scrollTop(), view = viewport()->height();
    if (mode_ == Natural) {
        const auto [from, to] = seenSpan();
        top = from;
        view = to - from;
    }
    if (view <= 0)
        return {0, -1};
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
