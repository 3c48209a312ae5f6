/*
 * Draws the cards computed by ProtectionRoutes and turns a click into the action of the card it
 * fell on. present() refills shown_ from the store and gives the same list to the RowListView,
 * which has card() for making widgets and showCard() for filling them. Row numbers from the list
 * index shown_, so the two have to be updated together.
 */
#include "ProtectionPage.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "RowListView.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;
using ProtectionRoutes::Card;

ProtectionPage::ProtectionPage(NativeAccountStore& store, QWidget* parent)
    : AccountPage(parent)
    , store_(store) {
    setObjectName(u"protectionPage"_s);
    auto* stack = FramePieces::laidOut<QVBoxLayout>(*this);
    cards_ = new RowListView(RowListView::Natural);
    cards_->setObjectName(u"protectionCards"_s);
    cards_->setSpacing(16);
    // The key is the subscription's id and not its index, which shifts when a row before it comes
    // or goes.
    cards_->setRows<Card>({
        .key = [](const Card& card) { return QString::number(card.id); },
        .make = [this] { return card(); },
        .update = [](QWidget& frame, const Card& card) { showCard(frame, card); },
        .name = [](const Card& card) { return card.title; },
    });
    stack->addWidget(cards_);
    stack->addStretch(1);
    present();
}

void ProtectionPage::present() {
    shown_ = ProtectionRoutes::cards(ProtectionRoutes::inputOf(store_));
    cards_->present(shown_);
    FramePieces::setVisible(*cards_, !shown_.isEmpty());
}

// Builds a card without any subscription's texts. showCard() finds the labels and buttons by the
// object names given here and uses them without a null check, so a name must be changed in both
// places.
QWidget* ProtectionPage::card() {
    QFrame* frame = PanelPieces::card({}, 10);
    auto* stack = static_cast<QVBoxLayout*>(frame->layout());
    stack->addWidget(modelText(u"protectionTitle"_s, TextSize::Headline));
    stack->addWidget(modelText(u"protectionState"_s));
    QPushButton* first = button(u"protectionButton"_s, {});
    QPushButton* second = button(u"securityButton"_s, {});
    handOn(first, &Card::first);
    handOn(second, &Card::second);
    stack->addWidget(first, 0, Qt::AlignLeading);
    stack->addWidget(second, 0, Qt::AlignLeading);
    return frame;
}

// The pointer to member lets one handler serve both buttons: it picks `first` or `second` out of
// whichever card the button stands in when clicked. A row outside shown_ drops the click.
void ProtectionPage::handOn(QPushButton* button, AccountAction Card::*action) {
    connect(button, &QPushButton::clicked, this, [this, button, action] {
        const qsizetype row = cards_->rowOf(button);
        if (row >= 0 && row < shown_.size())
            emit chosen({shown_.at(row).*action}, button);
    });
}

void ProtectionPage::showCard(QWidget& frame, const Card& card) {
    frame.setObjectName(u"protectionCard%1"_s.arg(card.index));
    FramePieces::setText(*frame.findChild<QLabel*>(u"protectionTitle"_s), card.title);
    FramePieces::setText(*frame.findChild<QLabel*>(u"protectionState"_s), card.state);
    auto* first = frame.findChild<QPushButton*>(u"protectionButton"_s);
    first->setText(card.firstTitle);
    auto* second = frame.findChild<QPushButton*>(u"securityButton"_s);
    second->setText(card.secondTitle);
    FramePieces::setVisible(*second, card.secondShown);
}
