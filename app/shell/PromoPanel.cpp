/*
 * Lays out the promo page once and then redraws it from a value computed from the model. present()
 * stores that value in shown_ and copies it to the widgets, and the controls' handlers read their
 * actions from shown_ and emit them through chosen(), with the widget they came from. Except for
 * the typed code, which is bound to the model directly, the panel changes nothing itself: whoever
 * receives chosen() acts, and the next present() shows the outcome.
 */
#include "PromoPanel.h"

#include "BindText.h"
#include "FramePieces.h"
#include "MenuRow.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

PromoPanel::PromoPanel(VelmoraModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    setObjectName(u"promoPanel"_s);
    using Panel = PromoRoutes::Panel;
    // Captures which member of the panel state to use, not the action itself: shown_ is read at
    // the click, so a control connected once here hands on the action of the latest present().
    const auto act = [this](ShellAction Panel::*action, QWidget* origin) {
        return [this, action, origin] { choose(action, origin); };
    };

    auto* rows = FramePieces::laidOut<QVBoxLayout>(*this, 12, 25);
    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(title(u"promoTitle"_s, L(u"Активировать промокод"_s)));
    header->addWidget(
        note(u"promoSubtitle"_s, L(u"Подарочный код или промокод VelmoraHub: можно создать новую "
                                   u"подписку или продлить свою."_s)));
    rows->addLayout(header);

    auto* out = FramePieces::group(u"promoSignedOut"_s);
    // The group is returned as its layout; the widget around it is what present() shows or hides,
    // with everything in it.
    signedOut_ = out->parentWidget();
    out->addWidget(note(u"promoSignInHint"_s,
                        L(u"Сначала войдите — подписка привязывается к вашему аккаунту."_s), TextSize::Body));
    QPushButton* goSignIn = button(u"promoGoToSignIn"_s, L(u"Перейти ко входу"_s), true);
    connect(goSignIn, &QPushButton::clicked, this, act(&Panel::signIn, goSignIn));
    out->addWidget(goSignIn, 0, Qt::AlignLeft);
    rows->addWidget(signedOut_);

    auto* in = FramePieces::group(u"promoSignedIn"_s, 12);
    signedIn_ = in->parentWidget();
    auto* codeRow = new QHBoxLayout;
    code_ = new QLineEdit;
    code_->setObjectName(u"promoCode"_s);
    code_->setFont(codeFont(15));
    code_->setPlaceholderText(u"GIFT-AB12-CD34"_s); // a sample code, the same in every language
    bindText(*code_, model.promoCode);
    // Return checks whatever the button shows: the model applies its own rules.
    connect(code_, &QLineEdit::returnPressed, this, act(&Panel::check, code_));
    check_ = button(u"promoCheck"_s, L(u"Проверить"_s), true);
    connect(check_, &QPushButton::clicked, this, act(&Panel::check, check_));
    codeRow->addWidget(code_, 1);
    codeRow->addWidget(check_);
    in->addLayout(codeRow);

    auto* choiceBox = FramePieces::group(u"promoChoices"_s);
    choices_ = choiceBox->parentWidget();
    QLabel* choiceTitle = FramePieces::plainLabel(u"promoChoicesTitle"_s);
    choiceTitle->setWordWrap(false);
    choiceTitle->setText(L(u"Как использовать"_s));
    choiceBox->addWidget(choiceTitle);
    choiceList_ = new RowListView(RowListView::Natural);
    // Takes the box's own spacing, so the rows stand as far apart as the title, the list and the
    // button around them.
    choiceList_->setSpacing(choiceBox->spacing());
    // One choice of many: arrows move it, as in a group of radio buttons.
    choiceList_->setExclusive(true);
    choiceList_->setRows<PromoRoutes::Choice>({
        .key = [](const PromoRoutes::Choice& choice) { return choice.title; },
        .make = [this] { return choiceRow(); },
        .update = [](QWidget& row, const PromoRoutes::Choice& choice) { showChoice(row, choice); },
        .name = [](const PromoRoutes::Choice& choice) { return choice.title; },
    });
    // The list's own way of choosing a row; a click on a radio button comes through choiceRow()
    // instead. Both end in pick(), which checks the row.
    connect(choiceList_, &RowListView::rowChosen, this,
            [this](qsizetype row) { pick(row, choiceList_->rowWidget(row)); });
    choiceBox->addWidget(choiceList_);
    redeem_ = button(u"promoRedeem"_s, L(u"Активировать"_s), true);
    connect(redeem_, &QPushButton::clicked, this, act(&Panel::redeem, redeem_));
    choiceBox->addWidget(redeem_, 0, Qt::AlignLeft);
    in->addWidget(choices_);

    progress_ = spinner(u"promoProgress"_s);
    in->addWidget(progress_);
    status_ = modelText(u"promoStatus"_s, TextSize::Subheadline);
    status_->setProperty("ink", true);
    in->addWidget(status_);
    in->addSpacing(6);
    in->addWidget(divider(u"promoDivider"_s));
    in->addSpacing(6);

    QLabel* inviteTitle = title(u"inviteTitle"_s, L(u"👥 Пригласить друга"_s));
    setSize(*inviteTitle, TextSize::Title, QFont::DemiBold);
    in->addWidget(inviteTitle);
    in->addWidget(
        note(u"inviteNote"_s, L(u"Другу — скидка 20% на первую покупку, вам — подарочный код на 30 дней, "
                                u"когда он оплатит. Подарок другу в боте тоже считается приглашением."_s)));
    QPushButton* invite = button(u"inviteFriend"_s, L(u"Скопировать ссылку-приглашение"_s), true);
    connect(invite, &QPushButton::clicked, this, act(&Panel::invite, invite));
    in->addWidget(invite, 0, Qt::AlignLeft);
    rows->addWidget(signedIn_);
    rows->addStretch(1);
    // Last, because present() uses the widgets created above, and their pointers are unset until
    // then.
    present();
}

void PromoPanel::present() {
    // Stored before the widgets are touched, since the handlers look up rows and actions in
    // shown_; it has to match what is on screen.
    shown_ = PromoRoutes::panel(PromoRoutes::inputOf(model_));
    const PromoRoutes::Panel& state = shown_;
    FramePieces::setVisible(*signedOut_, !state.signedIn);
    FramePieces::setVisible(*signedIn_, state.signedIn);
    showText(*code_, state.code);
    FramePieces::setEnabled(*check_, state.checkEnabled);
    choiceList_->present(state.choices);
    // Hides the title, the list and the redeem button together, as they share this group.
    FramePieces::setVisible(*choices_, !state.choices.isEmpty());
    FramePieces::setEnabled(*redeem_, state.redeemEnabled);
    FramePieces::setVisible(*progress_, state.progress);
    FramePieces::setText(*status_, state.status);
    FramePieces::setVisible(*status_, !state.status.isEmpty());
}

QWidget* PromoPanel::choiceRow() {
    // The check follows the model alone: a click hands the choice on, and the redraw checks it.
    auto* option = new QRadioButton;
    // Auto-exclusive buttons would uncheck their siblings on a click, before the model has
    // decided. Without it, a click simply flips the button, which the handler below undoes.
    option->setAutoExclusive(false);
    connect(option, &QRadioButton::clicked, this, [this, option] {
        // Looked up at the click, not captured when the widget is made, because the widget's place
        // in the list can differ by then; a row outside shown_ is ignored.
        const qsizetype row = choiceList_->rowOf(option);
        if (row >= 0 && row < shown_.choices.size()) {
            // Puts back the state from before the click. If row 0 is checked and row 1 is clicked,
            // Qt checks row 1, this unchecks it, and the redraw in pick() checks the row the model
            // holds. setChecked() doesn't emit clicked, so the handler isn't entered again.
            option->setChecked(shown_.choices.at(row).checked);
            pick(row, option);
        }
    });
    return option;
}

void PromoPanel::showChoice(QWidget& row, const PromoRoutes::Choice& choice) {
    // The cast holds because the list's rows are made by choiceRow(), which creates nothing but
    // radio buttons.
    auto& option = static_cast<QRadioButton&>(row);
    option.setObjectName(u"promoChoice%1"_s.arg(choice.index));
    // The portal's words, never a shortcut.
    FramePieces::setText(option, menuText(choice.title));
    option.setChecked(choice.checked);
}

void PromoPanel::pick(qsizetype row, QWidget* origin) {
    if (row < 0 || row >= shown_.choices.size())
        return;
    // The action is copied into the list before the signal goes out, so a receiver that calls
    // present() and replaces shown_ doesn't change what is being sent. A directly connected
    // receiver has finished when emit returns, so the redraw below sees its effect on the model.
    emit chosen({shown_.choices.at(row).choose}, origin);
    present(); // the model's choice, also when it refused this one
}

// `shown_.*action` picks the member named by the pointer, for example Panel::redeem for the redeem
// button. Unlike pick(), this doesn't redraw afterwards.
void PromoPanel::choose(ShellAction PromoRoutes::Panel::*action, QWidget* origin) {
    emit chosen({shown_.*action}, origin);
}
