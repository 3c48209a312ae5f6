#pragma once

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

// The window-modal sheet a preview stands in: a header with the file's name (through isolatedName()) on
// one line and "Закрыть", above `content`. However it goes away (the button, Escape, the window's close
// button, or destroyed while open), it first stops what plays by hiding and destroying its content, then
// runs `closed` once. It never touches the file: that is the caller's, through `closed`, which must guard
// whatever it calls, since it may run as the parent goes.
class PreviewSheet final : public QDialog {
    Q_OBJECT
public:
    // The least size of a file's sheet, and of one holding a player.
    static constexpr QSize fileMinimum{720, 540};
    static constexpr QSize playerMinimum{720, 520};

    // Not shown yet: open() shows it window-modal over `parent`'s window.
    PreviewSheet(QWidget& parent, const QString& name, QWidget* content, std::function<void()> closed,
                 QSize minimum = fileMinimum);
    ~PreviewSheet() override;

    QWidget* content() const { return content_; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();
    void elideName();

    QString name_;
    QLabel* title_;
    QPushButton* close_;
    QPointer<QWidget> content_;
    std::function<void()> closed_;
    bool finished_ = false;
};
