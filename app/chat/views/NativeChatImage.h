#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

// One image of a post: the placeholder "Изображение" until its loader has the picture, then the picture
// scaled to fit its width and at most 360 points high, never enlarged, in rounded corners.
class NativeChatImage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxHeight = 360;

    explicit NativeChatImage(QWidget* parent = nullptr);

    // A null image shows the placeholder.
    void showImage(const QImage& image);
    bool loaded() const { return !image_.isNull(); }

    // The picture's size on screen at `width`.
    QSize shownSize(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage image_;
    QLabel* placeholder_;
};
