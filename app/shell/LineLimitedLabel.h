#pragma once

#include <QLabel>

// Plain text of at most `lines` lines at any width: it wraps, and the last line is cut short with an
// ellipsis where the text runs over. Only a bounded part of a long text is laid out (OutsideText); the
// whole text stays the label's accessible name. A selectable one copies, by key, from its menu and into
// the primary selection, the text as it was given: a selection's part of it, with the spaces where its
// lines wrap, and the rest of the text where the selection takes in the ellipsis. A press starts a new
// selection rather than a drag of what the lines show.
class LineLimitedLabel final : public QLabel {
    Q_OBJECT
public:
    LineLimitedLabel(const QString& name, int lines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    // The selection as the text has it; empty without one.
    QString selectedFullText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Fitted {
        QString text;
        // origin[i]: the index in the laid-out text of shown place i, one more for the end.
        QList<qsizetype> origin;
    };
    Fitted fitted(int width) const;
    void show(const Fitted& fitted);
    void publishSelection() const;

    const int lines_;
    QString full_;
    QString laidOut_;         // what the lines are made of: the text, bounded as outside text is
    QList<qsizetype> origin_; // of the text shown now
};
