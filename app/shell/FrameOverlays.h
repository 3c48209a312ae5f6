#pragma once

#include <QLabel>
#include <QList>
#include <QUrl>
#include <QWidget>

class QMimeData;

// The upload progress over the bottom of the detail pane; a click asks for it to be hidden.
class UploadCapsule : public QLabel {
    Q_OBJECT
public:
    explicit UploadCapsule(QWidget* pane);

    // Shows `text` (none: hidden), centred 18 above the pane's bottom edge.
    void present(const QString& text);

signals:
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
};

// The hint over the whole window while files are dragged over it. It takes no clicks.
class DropHint : public QWidget {
    Q_OBJECT
public:
    explicit DropHint(QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_;
};

// The local files among dropped items, in order; every other item is skipped.
QList<QUrl> droppedFiles(const QMimeData& data);
