/*
 * Builds the account page's widgets once, mostly without text, and fills them in present() from
 * the values of AccountPageRoutes. present() keeps the drawn page in shown_, and the controls'
 * handlers read their actions from there when used, so they need no reconnecting after a redraw. A
 * click or pick only emits chosen() with those actions and the control it came from. The new state
 * becomes visible at the next present(). Subscriptions and payments go through row lists, which
 * make row widgets by one function and fill them by another.
 */
#include "AccountSubscriptionsPage.h"

#include "FramePieces.h"
#include "OutsidePicker.h"
#include "OutsideTextLabel.h"
#include "PanelPieces.h"
#include "RowListView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::StringLiterals;
using namespace PanelPieces;
using AccountPageRoutes::Page;

namespace {

// A label for a picker of the form.
QLabel* pickerLabel(const QString& name, QComboBox* box) {
    // The name passed on is not the visible text, which present() sets. The buddy ties the label
    // to its box, for keyboard focus and for assistive tools.
    QLabel* label = FramePieces::plainLabel(name);
    label->setWordWrap(false);
    label->setBuddy(box);
    return label;
}

// Shows or hides a row of the form, where it differs.
void setRowVisible(QFormLayout& form, QWidget& field, bool visible) {
    // The row is found by its field, and its label is shown or hidden along with it.
    if (form.isRowVisible(&field) != visible)
        form.setRowVisible(&field, visible);
}

} // namespace

AccountSubscriptionsPage::AccountSubscriptionsPage(NativeAccountStore& store, QWidget* parent)
    : AccountPage(parent)
    , store_(store) {
    setObjectName(u"accountPage"_s);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 16);

    cards_ = new RowListView(RowListView::Natural);
    cards_->setObjectName(u"subscriptionCards"_s);
    cards_->setSpacing(16);
    // `make` gives a card without a row's values and `update` writes a row into it, so nothing
    // about a particular subscription may be fixed in subscriptionCard().
    cards_->setRows<AccountPageRoutes::Card>({
        .key = [](const AccountPageRoutes::Card& card) { return QString::number(card.id); },
        .make = [this] { return subscriptionCard(); },
        .update = [](QWidget& card, const AccountPageRoutes::Card& shown) { showCard(card, shown); },
        .name = [](const AccountPageRoutes::Card& card) { return card.name; },
    });
    column->addWidget(cards_);
    column->addWidget(purchaseCard());
    column->addWidget(paymentsCard());
    column->addStretch(1);
    // Has to come last: it writes to every widget made above, and the members have no value before
    // that.
    present();
}

// Makes a card with no subscription in it. The names given to the texts and buttons here are those
// by which showCard() finds them again, so the two must change together.
QWidget* AccountSubscriptionsPage::subscriptionCard() {
    QFrame* card = PanelPieces::card(u"subscriptionCard"_s, 10);
    // The cast is unchecked and relies on PanelPieces::card() laying its frame out in a
    // QVBoxLayout; purchaseCard() and paymentsCard() rely on it too.
    auto* stack = static_cast<QVBoxLayout*>(card->layout());
    stack->addWidget(modelText(u"subscriptionName"_s, TextSize::Headline));
    stack->addWidget(note(u"subscriptionState"_s, {}));
    stack->addWidget(modelText(u"subscriptionExpiry"_s, TextSize::Subheadline));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton* go = button(u"goToVPN"_s, {});
    QPushButton* extend = button(u"extendSubscription"_s, {});
    // Each button acts for the card it stands in now: cards move with their rows.
    const auto forCard = [this](QPushButton* control, auto actions) {
        connect(control, &QPushButton::clicked, this, [this, control, actions] {
            // The row is looked up at the time of the click, from the button's present place. The
            // bounds are checked before shown_ is read, so a button that stands in no row sends
            // nothing.
            if (const qsizetype row = cards_->rowOf(control); row >= 0 && row < shown_.cards.size())
                emit chosen(actions(shown_.cards.at(row)), control);
        });
    };
    forCard(go, [](const AccountPageRoutes::Card& card) { return card.go; });
    // The signal carries a list because going to the VPN takes two actions in order; a single
    // action is wrapped to fit.
    forCard(extend, [](const AccountPageRoutes::Card& card) { return QList{card.extend}; });
    buttons->addWidget(go);
    buttons->addWidget(extend);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    return card;
}

void AccountSubscriptionsPage::showCard(QWidget& card, const AccountPageRoutes::Card& shown) {
    // Only the card's own name takes the id. The names inside stay the same in every card, which
    // is enough because findChild() searches this card alone.
    card.setObjectName(u"subscriptionCard"_s + QString::number(shown.id));
    FramePieces::setText(*card.findChild<QLabel*>(u"subscriptionName"_s), shown.name);
    FramePieces::setText(*card.findChild<QLabel*>(u"subscriptionState"_s), shown.state);
    FramePieces::setText(*card.findChild<QLabel*>(u"subscriptionExpiry"_s), shown.expiry);
    auto* go = card.findChild<QPushButton*>(u"goToVPN"_s);
    go->setText(shown.goTitle);
    auto* extend = card.findChild<QPushButton*>(u"extendSubscription"_s);
    extend->setText(shown.extendTitle);
    // The button is hidden rather than left out when the card is made, since the same card may
    // later show a subscription that can be extended.
    FramePieces::setVisible(*extend, shown.extendShown);
}

// The picker is given as a pointer to a member of Page, not as a reference to a Picker, so the
// handler reads whichever page was drawn last. For the days picker, a pick of entry 1 sends the
// `choose` action of `shown_.days.choices.at(1)`.
OutsidePicker* AccountSubscriptionsPage::picker(const QString& name,
                                                AccountPageRoutes::Picker AccountPageRoutes::Page::*member) {
    auto* box = new OutsidePicker(name);
    // Only the user's pick writes the store; showing the store's value never writes it back.
    connect(box, &QComboBox::activated, this, [this, box, member](int index) {
        const AccountPageRoutes::Picker& shown = shown_.*member;
        if (index >= 0 && index < shown.choices.size())
            emit chosen({shown.choices.at(index).choose}, box);
    });
    return box;
}

// `before` must be the page drawn just before `shown`, because the box still holds its titles. The
// entries are replaced before the index is set, as the index counts in the new list.
void AccountSubscriptionsPage::showPicker(OutsidePicker& box, const AccountPageRoutes::Picker& shown,
                                          const AccountPageRoutes::Picker& before) {
    // The titles of a long list are made only when its rows changed.
    if (!shown.choices.sameSource(before.choices)) {
        QStringList titles;
        titles.reserve(shown.choices.size());
        for (const AccountPageRoutes::Choice& choice : shown.choices)
            titles << choice.title;
        box.setEntries(titles);
    }
    // A value no entry holds shows no entry chosen.
    if (box.currentIndex() != shown.chosen)
        box.setCurrentIndex(int(shown.chosen));
}

// Builds the form with its titles and labels empty and its pickers without entries. The router's
// and the country's rows are always added, and present() hides them as needed, so the order of the
// rows never changes.
QWidget* AccountSubscriptionsPage::purchaseCard() {
    QFrame* card = PanelPieces::card(u"purchaseCard"_s, 12);
    auto* stack = static_cast<QVBoxLayout*>(card->layout());
    formTitle_ = title(u"purchaseTitle"_s, {}, TextSize::Title3);
    stack->addWidget(formTitle_);
    // Labels in one column and pickers in the next, each as wide as its entries.
    form_ = new QFormLayout;
    form_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form_->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    form_->setHorizontalSpacing(12);
    form_->setVerticalSpacing(10);
    subscription_ = picker(u"formSubscription"_s, &Page::subscription);
    subscriptionLabel_ = pickerLabel(u"formSubscriptionLabel"_s, subscription_);
    form_->addRow(subscriptionLabel_, subscription_);
    days_ = picker(u"formDays"_s, &Page::days);
    daysLabel_ = pickerLabel(u"formDaysLabel"_s, days_);
    form_->addRow(daysLabel_, days_);
    router_ = new QCheckBox;
    router_->setObjectName(u"formRouter"_s);
    // Listens to clicked(), which setChecked() does not emit; with toggled(), drawing the store's
    // value in present() would send an action back. The box has already changed when this runs, so
    // `checked` is the state the user asked for.
    connect(router_, &QCheckBox::clicked, this, [this](bool checked) {
        emit chosen({checked ? shown_.routerChecked : shown_.routerUnchecked}, router_);
    });
    form_->addRow(router_);
    country_ = picker(u"formCountry"_s, &Page::country);
    countryLabel_ = pickerLabel(u"formCountryLabel"_s, country_);
    form_->addRow(countryLabel_, country_);
    stack->addLayout(form_);
    quote_ = button(u"quote"_s, {}, true);
    connect(quote_, &QPushButton::clicked, this, [this] { emit chosen({shown_.quote}, quote_); });
    stack->addWidget(quote_, 0, Qt::AlignLeft);
    return card;
}

// Makes an empty row, to be filled by showPaymentRow() through the names set here. Number, amount
// and status stay on one line each, so only the tariff can make the row taller.
QWidget* AccountSubscriptionsPage::paymentRow() {
    auto* row = new QWidget;
    auto* line = FramePieces::laidOut<QHBoxLayout>(*row, 12);
    for (const QString& name : {u"paymentNumber"_s, u"paymentAmount"_s}) {
        QLabel* label = modelText(name);
        label->setWordWrap(false);
        line->addWidget(label, 0, Qt::AlignTop);
    }
    // The tariff takes the free width, wrapping a long one, so the status keeps the trailing edge.
    line->addWidget(outsideText(u"paymentTariff"_s), 1, Qt::AlignTop);
    QLabel* status = note(u"paymentStatus"_s, {});
    status->setWordWrap(false);
    line->addWidget(status, 0, Qt::AlignTop);
    return row;
}

// findChild() gives null for a name it doesn't find, and the results are used at once, so these
// names must match those in paymentRow(). The tariff needs its own label type for setFullText().
void AccountSubscriptionsPage::showPaymentRow(QWidget& row, const AccountPageRoutes::PaymentRow& shown) {
    row.setObjectName(u"payment"_s + QString::number(shown.id));
    FramePieces::setText(*row.findChild<QLabel*>(u"paymentNumber"_s), shown.number);
    FramePieces::setText(*row.findChild<QLabel*>(u"paymentAmount"_s), shown.amount);
    row.findChild<OutsideTextLabel*>(u"paymentTariff"_s)->setFullText(shown.tariff);
    FramePieces::setText(*row.findChild<QLabel*>(u"paymentStatus"_s), shown.status);
}

QWidget* AccountSubscriptionsPage::paymentsCard() {
    QFrame* card = PanelPieces::card(u"paymentsCard"_s, 10);
    auto* stack = static_cast<QVBoxLayout*>(card->layout());
    // The rows span the card, so each status stands at its trailing edge.
    stack->setAlignment(Qt::AlignTop);
    paymentsTitle_ = title(u"paymentsTitle"_s, {}, TextSize::Title3);
    stack->addWidget(paymentsTitle_);
    payments_ = new RowListView(RowListView::Natural);
    payments_->setObjectName(u"paymentRows"_s);
    payments_->setSpacing(10);
    // Works like the subscription cards, but the rows have no controls, so no handler has to find
    // its row. A payment is named by its number, since its tariff need not be unique.
    payments_->setRows<AccountPageRoutes::PaymentRow>({
        .key = [](const AccountPageRoutes::PaymentRow& row) { return QString::number(row.id); },
        .make = [this] { return paymentRow(); },
        .update = [](QWidget& row,
                     const AccountPageRoutes::PaymentRow& shown) { showPaymentRow(row, shown); },
        .name = [](const AccountPageRoutes::PaymentRow& row) { return row.number; },
    });
    stack->addWidget(payments_);
    return card;
}

void AccountSubscriptionsPage::present() {
    // The new page is computed in full before it replaces the old one, and the old one is kept for
    // showPicker() to compare with. Storing it before the widgets are touched means that a handler
    // run from here on reads the new actions. On the constructor's call the old page is a default
    // one.
    const Page before = std::exchange(shown_, AccountPageRoutes::page(AccountPageRoutes::inputOf(store_)));
    const Page& shown = shown_;

    cards_->present(shown.cards);
    // An empty list is hidden so that it leaves no gap above the form.
    FramePieces::setVisible(*cards_, !shown.cards.isEmpty());

    FramePieces::setText(*formTitle_, shown.formTitle);
    FramePieces::setText(*subscriptionLabel_, shown.subscription.label);
    showPicker(*subscription_, shown.subscription, before.subscription);
    FramePieces::setText(*daysLabel_, shown.days.label);
    showPicker(*days_, shown.days, before.days);
    router_->setText(shown.routerTitle);
    router_->setChecked(shown.routerOn);
    // Only the row's visibility follows routerShown; the check mark is set above even for a hidden
    // row, so it is right when the row returns.
    setRowVisible(*form_, *router_, shown.routerShown);
    FramePieces::setText(*countryLabel_, shown.country.label);
    showPicker(*country_, shown.country, before.country);
    setRowVisible(*form_, *country_, shown.countryShown);
    quote_->setText(shown.quoteTitle);
    // Only this button follows the store's busy state here; the pickers and the router's box stay
    // usable meanwhile.
    FramePieces::setEnabled(*quote_, shown.quoteEnabled);

    FramePieces::setText(*paymentsTitle_, shown.paymentsTitle);
    payments_->present(shown.payments);
    // With no payments the card keeps its title and loses only the list below it.
    FramePieces::setVisible(*payments_, !shown.payments.isEmpty());
}
