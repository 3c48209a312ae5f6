/*
 * Builds its widgets once and then redraws them from a snapshot of the extras store. `present`
 * derives `shown_` from the store and fills texts, enabled states and visibility from it. A click
 * emits `chosen` with the action that `shown_` holds at that moment; `dispatch` receives it, and
 * the call given to the base class performs it on the store. The store's section decides whether
 * the memories or the offers are filled and visible. Questions the store is holding are put at the
 * end of a redraw.
 */
#include "NativeAIExtrasView.h"

#include "AIExtrasCalls.h"
#include "BindText.h"
#include "FittedTextEdit.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "ViewRedraw.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;
using namespace PanelPieces;
using AIExtrasRoutes::MemoryCard;
using AIExtrasRoutes::OfferCard;

NativeAIExtrasView::NativeAIExtrasView(NativeAIExtrasStore& store, const HubViewServices& services,
                                       QWidget* parent)
    : FeatureView(
          store, services,
          [&store](const AIAction& action, QWidget*) { AIExtrasCalls::perform(store, action); }, parent)
    , deletion_(*this, services.dialogs)
    , payment_(*this, services.dialogs) {
    setObjectName(u"aiExtrasView"_s);
    connect(this, &NativeAIExtrasView::chosen, this, &NativeAIExtrasView::dispatch);
    // The starting model is the baseline that `present` compares with to notice a switch.
    seenModel_ = store.model();

    auto* column = new QWidget;
    column->setObjectName(u"column"_s);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*column, 18, 22);
    rows->addWidget(header());
    note_ = modelText(u"aiExtrasNote"_s, TextSize::Body, true);
    note_->setProperty("secondary", true);
    rows->addWidget(note_);
    rows->addWidget(memorySection());
    rows->addWidget(purchaseSection());
    rows->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"aiExtrasScroll"_s);
    // The column takes the viewport's width, so only its height can call for scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    FramePieces::laidOut<QVBoxLayout>(*this, 0)->addWidget(scroll);

    connect(&presence_, &ViewPresence::appeared, this, [this] {
        // The model may have changed while the view was hidden. Recording it before the refresh
        // keeps a redraw caused by that refresh from taking it for a new switch and asking for a
        // second load.
        seenModel_ = this->store().model();
        emit chosen({shown_.refresh}, this);
    });
    new ViewRedraw(*this, [this] { present(); }, {&store});
    // Must follow the section builders, because it writes through the widget pointers they set.
    present();
}

QWidget* NativeAIExtrasView::header() {
    auto* box = new QWidget;
    box->setObjectName(u"aiExtrasHeader"_s);
    auto* stack = FramePieces::laidOut<QVBoxLayout>(*box, 18);

    auto* line = new QHBoxLayout;
    title_ = title(u"aiExtrasTitle"_s, {}, TextSize::Title2);
    title_->setWordWrap(false); // a wrapped title gives way to the spacer beside it
    line->addWidget(title_);
    line->addStretch(1);
    progress_ = spinner(u"aiExtrasProgress"_s);
    line->addWidget(progress_);
    refresh_ = button(u"aiExtrasRefresh"_s, {});
    // The action is read from `shown_` at the click, not at connection time, so the button sends
    // what the latest redraw put there.
    connect(refresh_, &QPushButton::clicked, this, [this] { emit chosen({shown_.refresh}, refresh_); });
    line->addWidget(refresh_);
    stack->addLayout(line);

    auto* picker = new QHBoxLayout;
    modelLabel_ = FramePieces::plainLabel(u"aiExtrasModelLabel"_s);
    modelLabel_->setWordWrap(false);
    picker->addWidget(modelLabel_);
    models_ = new QComboBox;
    models_->setObjectName(u"aiExtrasModel"_s);
    modelLabel_->setBuddy(models_);
    // `activated` reports only the user's own picks. The index that `showModels` sets during a
    // redraw does not come back here, so no loop arises.
    connect(models_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < shown_.models.size())
            emit chosen({shown_.models.at(index).choose}, models_);
        present(); // a refused choice shows the store's model again
    });
    picker->addWidget(models_);
    picker->addStretch(1);
    stack->addLayout(picker);
    return box;
}

QWidget* NativeAIExtrasView::memorySection() {
    QVBoxLayout* stack = FramePieces::group(u"aiMemorySection"_s, 14);
    // The helper hands back the layout. The section itself is the layout's parent widget, and that
    // is what `present` shows or hides.
    memories_ = stack->parentWidget();
    hint_ = note(u"aiMemoryHint"_s, {}, TextSize::Body);
    stack->addWidget(hint_);

    draft_ = new FittedTextEdit(u"aiMemoryDraft"_s, 3, 8);
    draft_->setLimit(NativeAIExtrasStore::memoryLimit);
    // The field is tied to the store's draft here, and `present` shows the store's draft in the
    // field again on a redraw.
    bindText(*draft_, store().draft);
    stack->addWidget(draft_);

    add_ = button(u"aiMemoryAdd"_s, {}, true);
    connect(add_, &QPushButton::clicked, this, [this] { emit chosen({shown_.add}, add_); });
    stack->addWidget(add_, 0, Qt::AlignLeading);

    memoryCards_ = new RowListView(RowListView::Natural);
    memoryCards_->setObjectName(u"aiMemoryCards"_s);
    memoryCards_->setFrameShape(QFrame::NoFrame);
    memoryCards_->setSpacing(14);
    // `make` builds a card without knowing its memory, and `showMemoryCard` fills in the one its
    // row holds. Anything that depends on a particular memory therefore belongs in the update, not
    // in `make`.
    memoryCards_->setRows<MemoryCard>({
        .key = [](const MemoryCard& card) { return QString::number(card.id); },
        .make = [this] { return memoryCard(); },
        .update = &NativeAIExtrasView::showMemoryCard,
        .name = [](const MemoryCard& card) { return card.content; },
    });
    stack->addWidget(memoryCards_);
    return memories_;
}

// Builds a bare card. `showMemoryCard` finds the children by the object names given here and uses
// the results directly, so a name changed in one place must change in the other.
QWidget* NativeAIExtrasView::memoryCard() {
    QFrame* frame = card({}, 10);
    // The cast relies on `card` giving its frame a vertical box layout.
    auto* stack = static_cast<QVBoxLayout*>(frame->layout());
    stack->addWidget(modelText(u"aiMemoryContent"_s, TextSize::Body, true));

    // The three buttons share a parent so that one call can enable or disable them together.
    auto* buttons = new QWidget;
    buttons->setObjectName(u"aiMemoryButtons"_s);
    auto* line = FramePieces::laidOut<QHBoxLayout>(*buttons);
    QPushButton* toggle = button(u"aiMemoryToggle"_s, {});
    QPushButton* edit = button(u"aiMemoryEdit"_s, {});
    QPushButton* remove = button(u"aiMemoryDelete"_s, {});
    remove->setProperty("bordered", u"red"_s); // the destructive one
    handOn(toggle, &MemoryCard::toggle);
    handOn(edit, &MemoryCard::edit);
    handOn(remove, &MemoryCard::askDelete);
    for (QPushButton* control : {toggle, edit, remove})
        line->addWidget(control);
    line->addStretch(1);
    stack->addWidget(buttons);
    return frame;
}

// Connects one button to one action member of `MemoryCard`, such as `&MemoryCard::edit`. The
// memory is not captured, because the card may stand in another row or show another memory by the
// time it is clicked.
void NativeAIExtrasView::handOn(QPushButton* button, AIAction MemoryCard::*action) {
    connect(button, &QPushButton::clicked, this, [this, button, action] {
        const qsizetype row = memoryCards_->rowOf(button);
        // With the button in row 2, the action comes from `shown_.memories.at(2)`. A row outside
        // the snapshot sends nothing.
        if (row >= 0 && row < shown_.memories.size())
            emit chosen({shown_.memories.at(row).*action}, button);
    });
}

void NativeAIExtrasView::showMemoryCard(QWidget& frame, const MemoryCard& card) {
    // The frame was made without a name and takes one from its position, so index 2 gives
    // "aiMemoryCard2". It is set on each update because the index can change.
    frame.setObjectName(u"aiMemoryCard%1"_s.arg(card.index));
    FramePieces::setText(*frame.findChild<QLabel*>(u"aiMemoryContent"_s), card.content);
    frame.findChild<QPushButton*>(u"aiMemoryToggle"_s)->setText(card.toggleTitle);
    frame.findChild<QPushButton*>(u"aiMemoryEdit"_s)->setText(card.editTitle);
    frame.findChild<QPushButton*>(u"aiMemoryDelete"_s)->setText(card.deleteTitle);
    FramePieces::setEnabled(*frame.findChild<QWidget*>(u"aiMemoryButtons"_s), card.enabled);
}

QWidget* NativeAIExtrasView::purchaseSection() {
    QVBoxLayout* stack = FramePieces::group(u"aiPurchaseSection"_s, 16);
    purchases_ = stack->parentWidget();
    // The two frames are made up front and filled by place in `showPurchases`. An offer beyond the
    // second would have no frame to appear in.
    for (qsizetype index = 0; index < 2; ++index) {
        offers_.append(offerCard(index));
        stack->addWidget(offers_.back());
    }

    QFrame* payment = card(u"aiPaymentCard"_s, 10);
    auto* rows = static_cast<QVBoxLayout*>(payment->layout());
    rows->addWidget(modelText(u"aiPaymentTitle"_s, TextSize::Headline));
    rows->addWidget(modelText(u"aiPaymentDetails"_s, TextSize::Body, true));
    QPushButton* check = button(u"aiCheckPayment"_s, {});
    connect(check, &QPushButton::clicked, this,
            [this, check] { emit chosen({shown_.payment.check}, check); });
    rows->addWidget(check, 0, Qt::AlignLeading);
    paymentCard_ = payment;
    stack->addWidget(payment);
    return purchases_;
}

QWidget* NativeAIExtrasView::offerCard(qsizetype index) {
    // Named by place: the routes give the subscription first and the top-up second.
    QFrame* frame = card(index == 0 ? u"aiOfferSubscription"_s : u"aiOfferTopup"_s, 10);
    auto* stack = static_cast<QVBoxLayout*>(frame->layout());
    stack->addWidget(modelText(u"aiOfferTitle"_s, TextSize::Headline));
    stack->addWidget(modelText(u"aiOfferAmount"_s));
    QPushButton* choose = button(u"aiOfferChoose"_s, {});
    // The place is fixed when the frame is made, but the offer is looked up at the click. With a
    // single offer in the snapshot, the button of the frame at index 1 sends nothing.
    connect(choose, &QPushButton::clicked, this, [this, choose, index] {
        if (index < shown_.offers.size())
            emit chosen({shown_.offers.at(index).choose}, choose);
    });
    stack->addWidget(choose, 0, Qt::AlignLeading);
    return frame;
}

void NativeAIExtrasView::showPurchases() {
    for (qsizetype index = 0; index < offers_.size(); ++index) {
        QWidget& frame = *offers_.at(index);
        // A frame past the end of the list takes a default `OfferCard`, so the title and amount of
        // an earlier offer are overwritten. With one offer, frame 0 shows it and frame 1 gets the
        // default.
        const OfferCard offer = index < shown_.offers.size() ? shown_.offers.at(index) : OfferCard{};
        FramePieces::setVisible(frame, offer.shown);
        FramePieces::setText(*frame.findChild<QLabel*>(u"aiOfferTitle"_s), offer.title);
        FramePieces::setText(*frame.findChild<QLabel*>(u"aiOfferAmount"_s), offer.amount);
        auto* choose = frame.findChild<QPushButton*>(u"aiOfferChoose"_s);
        choose->setText(offer.chooseTitle);
        FramePieces::setEnabled(*choose, offer.chooseEnabled);
    }
    const AIExtrasRoutes::PaymentCard& payment = shown_.payment;
    FramePieces::setVisible(*paymentCard_, payment.shown);
    FramePieces::setText(*paymentCard_->findChild<QLabel*>(u"aiPaymentTitle"_s), payment.title);
    auto* details = paymentCard_->findChild<QLabel*>(u"aiPaymentDetails"_s);
    FramePieces::setText(*details, payment.details);
    // A hidden label takes no room in the layout, so a payment without details leaves no gap.
    FramePieces::setVisible(*details, !payment.details.isEmpty());
    auto* check = paymentCard_->findChild<QPushButton*>(u"aiCheckPayment"_s);
    check->setText(payment.checkTitle);
    FramePieces::setEnabled(*check, payment.checkEnabled);
}

void NativeAIExtrasView::present() {
    NativeAIExtrasStore& extras = store();
    // Another model picked while shown: its memories or offers.
    if (presence_.shown() && extras.model() != seenModel_) {
        // Updated before the emit, because the load can change the store and lead back into this
        // method. The nested call then finds the models equal and does not ask again.
        seenModel_ = extras.model();
        emit chosen({AIAction::of(AICall::LoadExtras)}, models_);
    }
    // Taken after the load has been asked for, so the snapshot includes whatever that call changed
    // in the store straight away.
    shown_ = AIExtrasRoutes::extras(AIExtrasRoutes::inputOf(extras));

    FramePieces::setText(*title_, shown_.title);
    FramePieces::setVisible(*progress_, shown_.progress);
    refresh_->setText(shown_.refreshTitle);
    FramePieces::setEnabled(*refresh_, shown_.refreshEnabled);
    FramePieces::setText(*modelLabel_, shown_.modelLabel);
    showModels(*models_, shown_.models, shown_.model, shown_.modelLabel);
    FramePieces::setEnabled(*models_, shown_.modelEnabled);
    FramePieces::setText(*note_, shown_.note);
    FramePieces::setVisible(*note_, !shown_.note.isEmpty());

    FramePieces::setVisible(*memories_, shown_.memorySection);
    FramePieces::setVisible(*purchases_, !shown_.memorySection);
    // Only the visible section is filled. The hidden one keeps its old contents until the store's
    // section changes and a redraw reaches it.
    if (shown_.memorySection) {
        FramePieces::setText(*hint_, shown_.memoryHint);
        showText(*draft_, extras.draft());
        draft_->setPlaceholderText(shown_.draftPlaceholder);
        add_->setText(shown_.addTitle);
        FramePieces::setEnabled(*add_, shown_.addEnabled);
        // The rows must come from `shown_` itself, since `handOn` later uses a card's row as an
        // index into `shown_.memories`.
        memoryCards_->present(shown_.memories);
        FramePieces::setVisible(*memoryCards_, !shown_.memories.isEmpty());
    } else {
        showPurchases();
    }
    // Comes after the widgets are up to date, and runs on each redraw, so a question the store
    // begins to hold is noticed by the next one.
    confirm();
}

void NativeAIExtrasView::confirm() {
    // Never from inside a redraw: the dialog opens on a later turn.
    const auto handOn = [this](const AIAction& action) { emit chosen({action}, this); };
    // The first function reads the store anew whenever it is called instead of keeping the memory
    // seen here, and the second sends the answer out through `chosen`, just as a click would. The
    // two questions are checked independently.
    if (store().deleting())
        deletion_.ask<AIAction>([this] { return AIExtrasRoutes::deletion(store().deleting()); }, handOn);
    if (store().selected())
        payment_.ask<AIAction>([this] { return AIExtrasRoutes::payment(store().selected()); }, handOn);
}
