/*
 * Shows the traffic cards in one row list and hides that list when there are none. The constructor
 * gives the list its row callbacks and then calls present(), which rereads the store each time it
 * runs. card() creates the labels under fixed object names and showCard() finds them again by
 * those names, so the two have to change together.
 */
#include "TrafficPage.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "RowListView.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;
using TrafficRoutes::Card;

namespace {

// The order pairs with `lines` in showCard(): today, week, month. Reordering one alone would put
// figures under the wrong names.
const QString lineNames[] = {u"trafficToday"_s, u"trafficWeek"_s, u"trafficMonth"_s};

} // namespace

TrafficPage::TrafficPage(NativeAccountStore& store, QWidget* parent)
    : AccountPage(parent)
    , store_(store) {
    setObjectName(u"trafficPage"_s);
    auto* stack = FramePieces::laidOut<QVBoxLayout>(*this);
    cards_ = new RowListView(RowListView::Natural);
    cards_->setObjectName(u"trafficCards"_s);
    cards_->setSpacing(16);
    cards_->setRows<Card>({
        .key = [](const Card& card) { return QString::number(card.id); },
        .make = [] { return card(); },
        .update = [](QWidget& frame, const Card& card) { showCard(frame, card); },
        .name = [](const Card& card) { return card.title; },
    });
    stack->addWidget(cards_);
    stack->addStretch(1);
    // Comes last because present() needs `cards_` with its row callbacks already set.
    present();
}

void TrafficPage::present() {
    const LazyRows<Card> shown = TrafficRoutes::cards(TrafficRoutes::inputOf(store_));
    cards_->present(shown);
    FramePieces::setVisible(*cards_, !shown.isEmpty());
}

QWidget* TrafficPage::card() {
    QFrame* frame = PanelPieces::card({}, 10);
    frame->layout()->addWidget(modelText(u"trafficTitle"_s, TextSize::Headline));
    for (const QString& name : lineNames)
        frame->layout()->addWidget(modelText(name));
    return frame;
}

// The frame has to be one that card() made, as its labels are used without a null check. Its
// object name follows the card's index, so a frame updated from index 2 to index 0 becomes
// "trafficCard0".
void TrafficPage::showCard(QWidget& frame, const Card& card) {
    frame.setObjectName(u"trafficCard%1"_s.arg(card.index));
    FramePieces::setText(*frame.findChild<QLabel*>(u"trafficTitle"_s), card.title);
    const QString lines[] = {card.today, card.week, card.month};
    for (int i = 0; i < 3; ++i)
        FramePieces::setText(*frame.findChild<QLabel*>(lineNames[i]), lines[i]);
}
