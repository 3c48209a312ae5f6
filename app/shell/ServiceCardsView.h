#pragma once

#include "ServiceCards.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;

// One service tile: symbol, title and detail on white, exactly the tile height.
class ServiceTile final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ServiceTile(QWidget* parent = nullptr);
    void present(const ServiceCards::Card& card);
    const ServiceCards::Card& card() const { return card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The title at its size, else down to 85 % of it, else cut with an ellipsis.
    void fitTitle();

    ServiceCards::Card card_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* detail_;
};

// The grid of service tiles: as many columns as fit, hidden cards closing up.
class ServiceCardsView final : public QWidget {
    Q_OBJECT
public:
    explicit ServiceCardsView(QWidget* parent = nullptr);
    void present(const QList<ServiceCards::Card>& cards);

    int columnCount() const { return columns_; }
    QList<ServiceTile*> tiles() const { return tiles_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* control);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QList<ServiceTile*> tiles_;
    qsizetype shownCount_ = 0;
    int columns_ = 0;
};
