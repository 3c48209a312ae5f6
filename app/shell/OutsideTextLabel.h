#pragma once

#include "OutsideText.h"

#include <QTextEdit>

class QPushButton;

// Text from the portal or a peer that is there to be read (a message, an AI answer, a post): a wrapped,
// read-only, frameless text as tall as its lines, with no scroll bar of its own. It shows the text whole
// up to OutsideText::wholeCharacters, and lays it out once for each width it is given. A longer text
// shows its first part and "…", and a "Показать полностью" button under it opens the whole text in a
// reader. A word too long for a line breaks where it reaches the edge; nothing is put into the text for
// it. Whatever leaves the view, by a copy, the menu, the primary selection or a drag, is the text's own:
// a selection that takes in the "…" gives the text to its end.
class OutsideTextLabel : public QTextEdit {
    Q_OBJECT
public:
    explicit OutsideTextLabel(const QString& name, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // True when the text is too long to show whole here, and the reader shows it.
    bool cut() const;

    // The selection as the text has it; empty without one.
    QString selectedFullText() const;

    // Selectable by mouse, by keyboard, or not at all, as a label's flags say; only a selectable text
    // takes the mouse, and the focus by a click.
    void setTextInteractionFlags(Qt::TextInteractionFlags flags);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int textHeight(int width) const;
    void wrapAt(int width) const;
    int naturalWidth() const;
    int sideRoom() const;
    int belowRoom() const;
    void forgetLayout();
    void placeShowWhole();

    QString full_;
    OutsideText::Shown shown_;
    QPushButton* showWhole_;
    // The text's height at the widths it was last laid out at, newest last: a layout pass asks the same
    // few widths again and again, and each answer costs a layout of the whole text.
    mutable QList<std::pair<int, int>> heights_;
    mutable int wrapped_ = -1;
    mutable int natural_ = -1;
};
