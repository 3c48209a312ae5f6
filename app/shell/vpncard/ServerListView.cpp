/*
 * Draws a `ServerList` as a header, a `RowListView` and a measure button. `present` flattens the
 * sections into one list of `Line`s, keeps a copy in `shownLines_` and hands the list to the rows,
 * which use the callbacks given in the constructor for keys, new buttons, updates and section
 * titles. A press reads the action stored by the last `present` and emits it through `chosen` with
 * the pressed button as its origin.
 */
#include "ServerListView.h"

#include "CardPieces.h"
#include "FramePieces.h"
#include "Look.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace ServerListRoutes;
using VPNCardRoutes::Tone;

namespace {

// One server: its name, latency and the check mark, which keeps its place when hidden.
QPushButton* rowButton() {
    // The row is built without content. `showRow` finds the labels by the object names set here
    // and uses them unchecked, so a name must change in both places.
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("serverRow", true);
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(10);
    QLabel* name = CardPieces::label(u"serverName"_s, Tone::Ink);
    name->setWordWrap(false);
    Look::preferEmojiFont(*name); // servers are named with their country's flag
    QLabel* latency = CardPieces::label(u"serverPing"_s, Tone::Secondary);
    latency->setWordWrap(false);
    PanelPieces::setSize(*latency, PanelPieces::TextSize::Subheadline);
    auto* check = new QLabel;
    check->setObjectName(u"serverCheck"_s);
    check->setFixedSize(16, 16);
    // The labels lie over the button; this lets the mouse events land on the button itself, so the
    // whole row reacts as one.
    for (QWidget* part :
         {static_cast<QWidget*>(name), static_cast<QWidget*>(latency), static_cast<QWidget*>(check)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(name, 1);
    line->addWidget(latency);
    line->addWidget(check);
    // A button takes its height from its style, not its layout: one line of text between the margins.
    const QMargins margins = line->contentsMargins();
    // With text 20 high this gives 8 + 20 + 8 = 36; a small font stops at 32, as the check mark is
    // 16 high.
    button->setMinimumHeight(margins.top() + std::max(name->fontMetrics().height(), check->height()) +
                             margins.bottom());
    return button;
}

void showRow(QWidget& widget, const ServerListView::Line& shown) {
    const Row& row = shown.row;
    // The name follows the line's place and not its server, so each update sets it anew: another
    // order renumbers the rows.
    widget.setObjectName(u"serverRow"_s + QString::number(shown.index));
    auto* name = widget.findChild<QLabel*>(u"serverName"_s);
    Look::setProperty(*name, "tone", CardPieces::toneName(row.dimmed ? Tone::Secondary : Tone::Ink));
    FramePieces::setText(*name, row.name);
    auto* latency = widget.findChild<QLabel*>(u"serverPing"_s);
    Look::setProperty(*latency, "tone", CardPieces::toneName(row.latencyTone));
    FramePieces::setText(*latency, row.latency);
    // Empty rather than hidden when not chosen, so the row never shifts.
    auto* check = widget.findChild<QLabel*>(u"serverCheck"_s);
    if (row.selected)
        check->setPixmap(Symbols::icon(u"checkmark"_s, VelmoraTheme::accent).pixmap(16, 16));
    else
        check->clear();
}

} // namespace

ServerListView::ServerListView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"serverList"_s);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 0);

    auto* header = new QHBoxLayout;
    QLabel* title = CardPieces::label(u"serverListTitle"_s, Tone::Secondary);
    title->setText(L(u"Сервер"_s));
    title->setWordWrap(false);
    order_ = new QPushButton;
    order_->setObjectName(u"serverOrder"_s);
    order_->setFlat(true);
    // The stored action is read at the press, so `present` can replace it without a new
    // connection.
    connect(order_, &QPushButton::clicked, this, [this] { emit chosen({orderAction_}, order_); });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(order_);
    column->addLayout(header);

    rows_ = new RowListView(RowListView::Natural);
    // The key is the server's id, as its place and shown name can differ from one list to the
    // next.
    rows_->setRows<Line>({
        .key = [](const Line& line) { return line.row.id; },
        .make =
            [this] {
                QPushButton* button = rowButton();
                connect(button, &QPushButton::clicked, this, [this, button] {
                    // The button holds no action of its own: its row is looked up at the press, so
                    // a reordered list cannot leave an old action behind. A row outside
                    // `shownLines_`, such as a negative one, emits nothing.
                    const qsizetype row = rows_->rowOf(button);
                    if (row >= 0 && row < shownLines_.size())
                        emit chosen({shownLines_.at(row).row.action}, button);
                });
                return button;
            },
        .update = showRow,
        .name = [](const Line& line) { return line.row.name; },
        // A rounded block of rows under each group's title.
        .section = [](const Line& line) { return line.section; },
    });
    column->addWidget(rows_);
    column->addSpacing(10);

    measure_ = new QPushButton;
    measure_->setObjectName(u"measurePings"_s);
    connect(measure_, &QPushButton::clicked, this, [this] { emit chosen({measureAction_}, measure_); });
    column->addWidget(measure_);
}

void ServerListView::present(const ServerList& list) {
    if (order_->text() != list.orderTitle)
        order_->setText(list.orderTitle);
    orderAction_ = list.orderAction;
    if (measure_->text() != list.measureTitle)
        measure_->setText(list.measureTitle);
    if (measure_->toolTip() != list.measureHelp)
        measure_->setToolTip(list.measureHelp);
    FramePieces::setEnabled(*measure_, list.measureEnabled);
    measureAction_ = list.measureAction;
    QList<Line> lines;
    for (const Section& section : list.sections)
        for (const Row& row : section.rows)
            lines.append({section.title, lines.size(), row});
    // Copied before the move below empties `lines` of any dependable content. Both lists must keep
    // the same order, since a press uses the row's number to find its action here.
    shownLines_ = lines;
    rows_->present(std::move(lines));
}
