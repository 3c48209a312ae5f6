/*
 * Draws the devices signed in to the account as cards and emits a card's end action when its
 * button is clicked. Title and note are set once at construction, while present() recomputes the
 * page from the store and passes its cards to the RowListView. The list makes widgets with card()
 * and fills them with showCard(), and clicks are resolved through shown_.cards, which must
 * therefore match what the list was last given.
 */
#include "SessionsPage.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "RowListView.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;
using SessionsRoutes::Card;

SessionsPage::SessionsPage(NativeAccountStore& store, QWidget* parent)
    : AccountPage(parent)
    , store_(store) {
    setObjectName(u"sessionsPage"_s);
    // Needed ahead of present(), because the title and note labels are built with their final
    // texts just below and are not written again.
    shown_ = SessionsRoutes::page(SessionsRoutes::inputOf(store_));
    auto* stack = FramePieces::laidOut<QVBoxLayout>(*this, 14);
    stack->addWidget(title(u"sessionsTitle"_s, shown_.title, TextSize::Title3));
    stack->addWidget(note(u"sessionsNote"_s, shown_.note));
    cards_ = new RowListView(RowListView::Natural);
    cards_->setObjectName(u"sessionCards"_s);
    cards_->setSpacing(14);
    cards_->setRows<Card>({
        .key = [](const Card& card) { return card.id; },
        .make = [this] { return card(); },
        .update = [](QWidget& frame, const Card& card) { showCard(frame, card); },
        .name = [](const Card& card) { return card.device; },
    });
    stack->addWidget(cards_);
    stack->addStretch(1);
    present();
}

void SessionsPage::present() {
    shown_ = SessionsRoutes::page(SessionsRoutes::inputOf(store_));
    cards_->present(shown_.cards);
    FramePieces::setVisible(*cards_, !shown_.cards.isEmpty());
}

// The labels start empty; showCard() looks them up by the object names given here, so the names in
// both methods must agree.
QWidget* SessionsPage::card() {
    QFrame* frame = PanelPieces::card({}, 10);
    auto* stack = static_cast<QVBoxLayout*>(frame->layout());
    stack->addWidget(modelText(u"sessionDevice"_s, TextSize::Headline));
    stack->addWidget(note(u"sessionCurrent"_s, {}));
    stack->addWidget(modelText(u"sessionLastActive"_s));
    stack->addWidget(note(u"sessionIP"_s, {}));
    QPushButton* end = button(u"endSession"_s, {});
    connect(end, &QPushButton::clicked, this, [this, end] {
        // The handler captures the button, not a session, and asks for its row at the click. That
        // finds the session the card shows now, and a row outside the list is ignored.
        const qsizetype row = cards_->rowOf(end);
        if (row >= 0 && row < shown_.cards.size())
            emit chosen({shown_.cards.at(row).end}, end);
    });
    stack->addWidget(end, 0, Qt::AlignLeading);
    return frame;
}

// Writes each part of the card on each call, hidden ones included, so a frame that showed another
// session before keeps nothing of it.
void SessionsPage::showCard(QWidget& frame, const Card& card) {
    frame.setObjectName(u"sessionCard%1"_s.arg(card.index));
    FramePieces::setText(*frame.findChild<QLabel*>(u"sessionDevice"_s), card.device);
    auto* current = frame.findChild<QLabel*>(u"sessionCurrent"_s);
    FramePieces::setText(*current, card.currentLine);
    FramePieces::setVisible(*current, !card.currentLine.isEmpty());
    FramePieces::setText(*frame.findChild<QLabel*>(u"sessionLastActive"_s), card.lastActive);
    auto* ip = frame.findChild<QLabel*>(u"sessionIP"_s);
    FramePieces::setText(*ip, card.ip);
    FramePieces::setVisible(*ip, !card.ip.isEmpty());
    auto* end = frame.findChild<QPushButton*>(u"endSession"_s);
    end->setText(card.endTitle);
    // This device's own session has no button at all; for the others the button stays visible
    // while the store is busy, but disabled.
    FramePieces::setVisible(*end, card.endShown);
    FramePieces::setEnabled(*end, card.endEnabled);
}
