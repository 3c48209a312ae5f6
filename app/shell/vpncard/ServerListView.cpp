#include "ServerListView.h"

#include "CardPieces.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace ServerListRoutes;
using VPNCardRoutes::Tone;

namespace {

// One server: its name, latency and the check mark, which keeps its place when hidden.
QPushButton* rowButton(const Row& row, int index) {
    auto* button = new QPushButton;
    button->setObjectName(u"serverRow"_s + QString::number(index));
    button->setAccessibleName(row.name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("serverRow", true);
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(10);
    QLabel* name = CardPieces::label(u"serverName"_s, row.dimmed ? Tone::Secondary : Tone::Ink);
    name->setWordWrap(false);
    name->setText(row.name);
    QLabel* latency = CardPieces::label(u"serverPing"_s, row.latencyTone);
    latency->setWordWrap(false);
    latency->setText(row.latency);
    PanelPieces::setSize(*latency, PanelPieces::TextSize::Subheadline);
    auto* check = new QLabel;
    check->setObjectName(u"serverCheck"_s);
    check->setFixedSize(16, 16);
    // Empty rather than hidden when not chosen, so the row never shifts.
    if (row.selected)
        check->setPixmap(Symbols::icon(u"checkmark"_s, VelmoraTheme::accent).pixmap(16, 16));
    for (QWidget* part :
         {static_cast<QWidget*>(name), static_cast<QWidget*>(latency), static_cast<QWidget*>(check)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(name, 1);
    line->addWidget(latency);
    line->addWidget(check);
    button->setMinimumHeight(line->sizeHint().height());
    return button;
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
    connect(order_, &QPushButton::clicked, this, [this] { emit chosen({orderAction_}, order_); });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(order_);
    column->addLayout(header);

    sections_ = new QVBoxLayout;
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(0);
    column->addLayout(sections_);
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
    // Rows are rebuilt only when they differ: a keystroke elsewhere leaves the list alone.
    if (shownSections_ != list.sections)
        rebuildSections(list.sections);
}

void ServerListView::rebuildSections(const QList<Section>& sections) {
    shownSections_ = sections;
    while (QLayoutItem* item = sections_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int index = 0;
    QWidget* previous = order_; // rows made later still take the keyboard between the header and the button
    for (const Section& section : sections) {
        QLabel* title = CardPieces::label(u"serverGroupTitle"_s, Tone::Secondary);
        title->setText(section.title);
        title->setContentsMargins(4, 8, 0, 4);
        PanelPieces::setSize(*title, PanelPieces::TextSize::Caption);
        sections_->addWidget(title);

        auto* block = new QFrame;
        block->setObjectName(u"serverGroup"_s);
        sections_->addWidget(
            block); // in the window first: the keyboard order joins only widgets of one window
        auto* rows = FramePieces::laidOut<QVBoxLayout>(*block, 0);
        for (qsizetype i = 0; i < section.rows.size(); ++i) {
            if (i > 0) {
                auto* divider = new QFrame;
                divider->setObjectName(u"serverDivider"_s);
                divider->setFixedHeight(1);
                rows->addWidget(divider);
            }
            const Row& row = section.rows[i];
            QPushButton* button = rowButton(row, index++);
            connect(button, &QPushButton::clicked, this,
                    [this, button, action = row.action] { emit chosen({action}, button); });
            rows->addWidget(button);
            setTabOrder(previous, button);
            previous = button;
        }
    }
    setTabOrder(previous, measure_);
}
