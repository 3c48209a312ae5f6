#pragma once

#include <QLabel>

// Plain text of at most `lines` lines at any width: it wraps, and the last line is cut short with an
// ellipsis where the text runs over. Only a bounded part of a long text is laid out (OutsideText); the
// whole text stays the label's accessible name.
class LineLimitedLabel final : public QLabel {
    Q_OBJECT
public:
    LineLimitedLabel(const QString& name, int lines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString fitted(int width) const;

    const int lines_;
    QString full_;
    QString laidOut_; // what the lines are made of: the text, bounded as outside text is
};
