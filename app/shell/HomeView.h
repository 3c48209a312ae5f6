#pragma once

#include "CloudCardRoutes.h"
#include "FrameRoutes.h"
#include "ServiceCards.h"
#include "UpdateRowRoutes.h"

#include <QScrollArea>

class CloudCardView;
class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class ServiceCardsView;
class UpdateRowView;

// The VPN and cloud cards: side by side when the width allows, else stacked.
class CardPair : public QWidget {
    Q_OBJECT
public:
    explicit CardPair(QWidget* parent = nullptr);
    bool sideBySide() const { return sideBySide_; }
    QFrame* vpnCard() const { return vpn_; }
    QFrame* cloudCard() const { return cloud_; }

    // The arrangement follows the width it is given; it asks for none, or it could never stack again.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool sideBySide);

    QBoxLayout* layout_;
    QFrame* vpn_;
    QFrame* cloud_;
    bool sideBySide_ = false;
};

// The home page (tab 0): the notice, the cards or the sign-in card, the mail group, the service cards
// and the update row, in the home column.
class HomeView : public QScrollArea {
    Q_OBJECT
public:
    explicit HomeView(QWidget* parent = nullptr);

    void present(const FrameRoutes::HomePage& page, const FrameRoutes::MailGroup& mail);

    CardPair& cards() const { return *cards_; }
    // Where the sign-in panel and the mail group's recovery buttons go.
    QFrame& signInCard() const { return *signInCard_; }
    QWidget& recoveryHolder() const { return *recovery_; }

    // The cloud card's content, the service cards and the update row.
    void presentPanels(const CloudCardRoutes::Card& cloud, const QList<ServiceCards::Card>& services,
                       const UpdateRowRoutes::Row& update);
    ServiceCardsView& serviceCards() const { return *serviceCards_; }

signals:
    // A control of the home page was used: its actions, in order.
    void chosen(const QList<ShellAction>& actions, QWidget* control);

private:
    QLabel* notice_;
    CardPair* cards_;
    QFrame* signInCard_;
    QWidget* mailGroup_;
    QToolButton* mailToggle_;
    QWidget* mailBody_;
    QWidget* recovery_;
    QPushButton* cancelLink_;
    FrameRoutes::MailGroup mail_;
    QLabel* accountInfo_;
    CloudCardView* cloudCard_;
    ServiceCardsView* serviceCards_;
    UpdateRowView* updateRow_;
};
