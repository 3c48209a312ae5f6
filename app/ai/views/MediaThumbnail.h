#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The picture of an image result: the image scaled to fill the card's width and a fixed height, cut to
// rounded corners; while there is none, a faint block with its placeholder word in the middle.
class MediaThumbnail final : public QWidget {
    Q_OBJECT
public:
    explicit MediaThumbnail(QWidget* parent = nullptr);
    void present(const QImage& image, const QString& placeholder);
    const QImage& image() const { return image_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int tall = 180; // points

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QString placeholder_;
};
