/*
 * Builds the home page once, with its rows in one scrolling column, and afterwards only refills,
 * shows and hides them. present takes the page and mail values of FrameRoutes, while presentPanels
 * hands the cloud card, service cards and update row their content; neither adds or removes a
 * widget. What the user presses leaves through the one signal chosen, either from the page's own
 * cancel button or forwarded from a panel. CardPair rearranges itself from the width its resize
 * events bring.
 */
#include "HomeView.h"

#include "CloudCardView.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "ServiceCardsView.h"
#include "Translation.h"
#include "UpdateRowView.h"
#include "VelmoraTheme.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace FramePieces;

CardPair::CardPair(QWidget* parent)
    : QWidget(parent)
    , layout_(new QBoxLayout(QBoxLayout::TopToBottom, this))
    , vpn_(slot(u"vpnCard"_s, 260, this))
    , cloud_(slot(u"cloudCard"_s, 260, this)) {
    setObjectName(u"homeCards"_s);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(VelmoraTheme::cardSpacing);
    // The layout must not force a minimum size of its own on the widget, which would work against
    // the zero width the hints below report.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    layout_->addWidget(vpn_, 1, Qt::AlignTop);
    layout_->addWidget(cloud_, 0, Qt::AlignTop);
    // sideBySide_ is already false, so a narrow first resize would not call arrange; the stacked
    // widths and alignments have to be set here.
    arrange(false);
}

QSize CardPair::minimumSizeHint() const {
    // The height is that of the present arrangement, so it changes whenever the cards are stacked
    // or set side by side.
    return QSize(0, layout_->minimumSize().height());
}

QSize CardPair::sizeHint() const {
    return QSize(0, layout_->sizeHint().height());
}

void CardPair::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = FrameRoutes::cardsSideBySide(event->size().width());
    // Rearranging just when the threshold is crossed keeps arrange's updateGeometry from setting
    // off a new arrangement at each resize.
    if (wide != sideBySide_)
        arrange(wide);
}

void CardPair::arrange(bool sideBySide) {
    using namespace VelmoraTheme;
    sideBySide_ = sideBySide;
    layout_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    vpn_->setMinimumWidth(sideBySide ? vpnCardMinimum : 0);
    // A fixed width is a minimum and a maximum at once, so stacking lifts both; with the maximum
    // left, the cloud card could not fill the column.
    if (sideBySide)
        cloud_->setFixedWidth(cloudCardWidth);
    else
        cloud_->setMaximumWidth(QWIDGETSIZE_MAX), cloud_->setMinimumWidth(0);
    // Stacked, both cards take the full width.
    layout_->setAlignment(vpn_, sideBySide ? Qt::AlignTop : Qt::Alignment());
    layout_->setAlignment(cloud_, sideBySide ? Qt::AlignTop : Qt::Alignment());
    // The height hints depend on the direction, so the surrounding layout has to ask for them
    // again.
    updateGeometry();
}

HomeView::HomeView(QWidget* parent)
    : QScrollArea(parent) {
    auto* rows = FramePieces::group(u"homeContent"_s, 18);
    QWidget* content = rows->parentWidget();
    setObjectName(u"home"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set while the column is empty: the scroll area measures its widget when given it, and the rows
    // measure once, when the window is laid out.
    setWidget(centred(content, VelmoraTheme::homeColumn));

    notice_ = plainLabel(u"notice"_s);
    cards_ = new CardPair;
    signInCard_ = slot(u"signInCard"_s, 240);

    auto* mail = FramePieces::group(u"mailGroup"_s);
    mailGroup_ = mail->parentWidget();
    mailToggle_ = new QToolButton;
    mailToggle_->setObjectName(u"mailGroupToggle"_s);
    mailToggle_->setText(L(u"Почта и Telegram"_s));
    mailToggle_->setCheckable(true);
    mailToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mailToggle_->setArrowType(Qt::RightArrow);
    mailBody_ = new QWidget;
    mailBody_->setObjectName(u"mailGroupBody"_s);
    auto* body = new QVBoxLayout(mailBody_);
    body->setContentsMargins(18, 4, 0, 0);
    recovery_ = new QWidget;
    recovery_->setObjectName(u"recoveryButtons"_s);
    cancelLink_ = new QPushButton(L(u"Отменить привязку"_s));
    cancelLink_->setObjectName(u"cancelAccountLink"_s);
    // mail_ is read at the click, not at the connection, so the action sent is the one present
    // stored last.
    connect(cancelLink_, &QPushButton::clicked, this,
            [this] { emit chosen({mail_.cancelLink}, cancelLink_); });
    accountInfo_ = plainLabel(u"accountInfo"_s);
    accountInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QLabel* note = plainLabel(u"mailNote"_s);
    note->setText(L(u"Для привязки подтвердите владение Telegram. Если оба профиля содержат данные, "
                    u"объединение проверит поддержка."_s));
    // A plain setProperty is enough before the first showing, when the style sheet matches the
    // label.
    note->setProperty("secondary", true);
    PanelPieces::setSize(*note, PanelPieces::TextSize::Footnote);
    body->addWidget(recovery_);
    body->addWidget(cancelLink_, 0, Qt::AlignLeft);
    body->addWidget(accountInfo_);
    body->addWidget(note);
    mail->addWidget(mailToggle_, 0, Qt::AlignLeft);
    mail->addWidget(mailBody_);
    // The toggle starts unchecked and sends no signal for that, so the closed body is set by hand
    // to agree with the right arrow.
    mailBody_->hide();
    connect(mailToggle_, &QToolButton::toggled, this, [this](bool open) {
        mailToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        mailBody_->setVisible(open);
    });

    cloudCard_ = new CloudCardView;
    auto* cloudFill = new QVBoxLayout(cards_->cloudCard());
    cloudFill->setContentsMargins(0, 0, 0, 0);
    cloudFill->addWidget(cloudCard_);
    serviceCards_ = new ServiceCardsView;
    updateRow_ = new UpdateRowView;
    // Signal to signal: the panel's actions and the control used pass on unchanged.
    connect(cloudCard_, &CloudCardView::chosen, this, &HomeView::chosen);
    connect(serviceCards_, &ServiceCardsView::chosen, this, &HomeView::chosen);
    connect(updateRow_, &UpdateRowView::chosen, this, &HomeView::chosen);

    // The order on screen is fixed here. present asks page.rows only whether it contains a row, so
    // a new order in FrameRoutes::homePage has to be repeated in this list.
    for (QWidget* row :
         {static_cast<QWidget*>(notice_), static_cast<QWidget*>(cards_), static_cast<QWidget*>(signInCard_),
          mailGroup_, static_cast<QWidget*>(serviceCards_), static_cast<QWidget*>(updateRow_)})
        rows->addWidget(row);
    // Takes the spare height of a tall window, so the rows stay together at the top.
    rows->addStretch(1);
}

void HomeView::presentPanels(const CloudCardRoutes::Card& cloud, const QList<ServiceCards::Card>& services,
                             const UpdateRowRoutes::Row& update) {
    // Panels are filled even while their rows are hidden; which rows show is left to present.
    cloudCard_->present(cloud);
    serviceCards_->present(services);
    updateRow_->present(update);
}

void HomeView::present(const FrameRoutes::HomePage& page, const FrameRoutes::MailGroup& mail) {
    using FrameRoutes::HomeRow;
    FramePieces::setText(*notice_, page.notice);
    FramePieces::setVisible(*notice_, page.rows.contains(HomeRow::Notice));
    FramePieces::setVisible(*cards_, page.rows.contains(HomeRow::Cards));
    FramePieces::setVisible(*signInCard_, page.rows.contains(HomeRow::SignInCard));
    // Hides the group as a whole and leaves the toggle alone, so an opened group is still open
    // when it returns.
    FramePieces::setVisible(*mailGroup_, page.rows.contains(HomeRow::MailGroup));
    FramePieces::setVisible(*serviceCards_, page.rows.contains(HomeRow::ServiceCards));
    FramePieces::setVisible(*updateRow_, page.rows.contains(HomeRow::UpdateRow));
    mail_ = mail;
    // Disabling the holder disables whatever buttons were placed in it, so they need no calls of
    // their own.
    FramePieces::setEnabled(*recovery_, mail.recoveryEnabled);
    FramePieces::setVisible(*cancelLink_, mail.cancelLinkShown);
    FramePieces::setText(*accountInfo_, mail.info);
    FramePieces::setVisible(*accountInfo_, !mail.info.isEmpty());
}
