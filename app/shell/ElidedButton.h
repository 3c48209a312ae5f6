#pragma once

#include <QPushButton>

// A push button that takes its width from the row it shares, not from its text: where the width is too
// narrow for the text, the text is cut short with an ellipsis. The whole text stays its accessible name,
// and its tooltip while cut.
class ElidedButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ElidedButton(const QString& name, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString full_;
};
