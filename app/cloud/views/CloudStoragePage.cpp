/*
 * Lays out the storage page once and refills it from a page value on each present(). The last page
 * is kept in shown_, and a click looks its action up there by position, so the widgets hold no
 * actions themselves. Sync buttons and plan rows both report through chosen(), with the clicked
 * button as the origin.
 */
#include "CloudStoragePage.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "RowListView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

CloudStoragePage::CloudStoragePage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"cloudStorage"_s);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*this, 14);
    usage_ = modelText(u"storageUsage"_s, TextSize::Headline);
    rows->addWidget(usage_);
    syncStatus_ = modelText(u"storageSyncStatus"_s);
    rows->addWidget(syncStatus_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Four buttons are made up front, matching the four that CloudStorageRoutes::page builds;
    // their names and titles stay empty until present().
    for (int index = 0; index < 4; ++index) {
        QPushButton* button = PanelPieces::button({}, {});
        connect(button, &QPushButton::clicked, this, [this, index, button] {
            // Before the first present() the list is empty, and a click does nothing.
            if (index < shown_.syncButtons.size())
                emit chosen({shown_.syncButtons.at(index).action}, button);
        });
        buttons->addWidget(button);
        syncButtons_.append(button);
    }
    buttons->addStretch(1);
    rows->addLayout(buttons);
    // The page has no scroll column of its own, and the portal may offer any number of plans: they scroll
    // in the rest of the page.
    plans_ = new RowListView(RowListView::Scrolling);
    plans_->setSpacing(8);
    plans_->setRows<CloudStorageRoutes::PlanRow>({
        .key = [](const CloudStorageRoutes::PlanRow&) { return QString(); }, // by position
        .make = [this] { return planRow(); },
        .update =
            [](QWidget& row, const CloudStorageRoutes::PlanRow& plan) {
                // The children are found by the object names planRow() gives them, so both places
                // must change together.
                FramePieces::setText(*row.findChild<QLabel*>(u"planText"_s), plan.text);
                auto* buy = row.findChild<QPushButton*>(u"buyPlan"_s);
                buy->setText(plan.buyTitle);
                FramePieces::setEnabled(*buy, plan.buyEnabled);
            },
        .name = [](const CloudStorageRoutes::PlanRow& plan) { return plan.text; },
    });
    rows->addWidget(plans_, 1);
    rows->addStretch(); // keeps the page at the top while there are no plans
}

void CloudStoragePage::present(const CloudStorageRoutes::Page& page) {
    shown_ = page;
    FramePieces::setText(*usage_, page.usage);
    FramePieces::setText(*syncStatus_, page.syncStatus);
    // Stops at the shorter list: a surplus button keeps its former text, and a surplus entry is
    // not drawn.
    for (qsizetype index = 0; index < syncButtons_.size() && index < page.syncButtons.size(); ++index) {
        syncButtons_.at(index)->setObjectName(page.syncButtons.at(index).name);
        syncButtons_.at(index)->setText(page.syncButtons.at(index).title);
    }
    plans_->present(page.plans);
    FramePieces::setVisible(*plans_, !page.plans.isEmpty());
}

QWidget* CloudStoragePage::planRow() {
    auto* row = new QWidget;
    row->setObjectName(u"planRow"_s);
    auto* line = FramePieces::laidOut<QHBoxLayout>(*row, 12);
    line->addWidget(modelText(u"planText"_s));
    QPushButton* buy = button(u"buyPlan"_s, {});
    connect(buy, &QPushButton::clicked, this, [this, buy] {
        // The row is asked for at the click, since a position captured when the row was made could
        // be out of date once the plans change.
        const qsizetype index = plans_->rowOf(buy);
        if (index >= 0 && index < shown_.plans.size())
            emit chosen({shown_.plans.at(index).buy}, buy);
    });
    line->addWidget(buy);
    line->addStretch(1);
    return row;
}
