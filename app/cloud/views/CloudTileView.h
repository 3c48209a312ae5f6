#pragma once

#include "CloudTileRoutes.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>

class LineLimitedLabel;
class QPushButton;

// The photo of a tile: the image scaled to fill its width and a fixed height, cut to rounded corners; a
// click opens the item.
class CloudThumbnail final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CloudThumbnail(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int tall = 150; // points

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// One tile of the grid, drawn from a `CloudTileRoutes::Tile`; its buttons stand in two lines of two, and
// each carries the index of the control it shows in the property "control".
class CloudTileView final : public QFrame {
    Q_OBJECT
public:
    explicit CloudTileView(QWidget* parent = nullptr);

    void show(const CloudTileRoutes::Tile& tile);

    CloudThumbnail* thumbnail() const { return thumbnail_; }
    const QList<QPushButton*>& buttons() const { return buttons_; }

    static constexpr int perLine = 2;
    static constexpr int lines = 2;

private:
    CloudThumbnail* thumbnail_;
    LineLimitedLabel* title_;
    QList<QWidget*> lines_;
    QList<QPushButton*> buttons_;
};
