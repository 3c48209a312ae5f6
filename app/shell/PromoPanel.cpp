#include "PromoPanel.h"

#include "BindText.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "Translation.h"
#include "VelmoraModel.h"

#include <QButtonGroup>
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
    choiceRows_ = new QVBoxLayout;
    choiceBox->addLayout(choiceRows_);
    choiceGroup_ = new QButtonGroup(this);
    connect(choiceGroup_, &QButtonGroup::idClicked, this, [this](int index) {
        if (index >= 0 && index < shownChoices_.size())
            emit chosen({shownChoices_.at(index).choose}, choiceGroup_->button(index));
    });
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
    present();
}

void PromoPanel::present() {
    shown_ = PromoRoutes::panel(PromoRoutes::inputOf(model_));
    const PromoRoutes::Panel& state = shown_;
    FramePieces::setVisible(*signedOut_, !state.signedIn);
    FramePieces::setVisible(*signedIn_, state.signedIn);
    showText(*code_, state.code);
    FramePieces::setEnabled(*check_, state.checkEnabled);
    showChoices(state.choices, state.selection);
    FramePieces::setVisible(*choices_, !state.choices.isEmpty());
    FramePieces::setEnabled(*redeem_, state.redeemEnabled);
    FramePieces::setVisible(*progress_, state.progress);
    FramePieces::setText(*status_, state.status);
    FramePieces::setVisible(*status_, !state.status.isEmpty());
}

void PromoPanel::showChoices(const QList<PromoRoutes::Choice>& choices, qint64 selection) {
    if (choices != shownChoices_) {
        shownChoices_ = choices;
        for (QAbstractButton* old : choiceGroup_->buttons()) {
            choiceGroup_->removeButton(old);
            delete old;
        }
        for (int index = 0; index < choices.size(); ++index) {
            // The portal's words, never a shortcut.
            auto* option = new QRadioButton(QString(choices.at(index).title).replace(u'&', u"&&"_s));
            option->setObjectName(u"promoChoice%1"_s.arg(index));
            choiceGroup_->addButton(option, index);
            choiceRows_->addWidget(option);
        }
    }
    // The list shows the model's choice, also when the model changed it.
    if (QAbstractButton* chosen = choiceGroup_->button(int(selection)); chosen && !chosen->isChecked())
        chosen->setChecked(true);
}

void PromoPanel::choose(ShellAction PromoRoutes::Panel::*action, QWidget* origin) {
    emit chosen({shown_.*action}, origin);
}
