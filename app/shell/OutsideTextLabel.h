#pragma once

#include "OutsideText.h"

#include <QLabel>

// A wrapped label for text from the portal or a peer that may run to any length: it lays out what
// OutsideText::wrappable keeps of the text, so a long text costs no more than a page of it, and a word
// too long for a line wraps inside the label instead of running out of it. Copying a selection, by key
// or from the label's menu, gives the text it stands for; one that takes in the ellipsis gives the text
// to its end.
class OutsideTextLabel : public QLabel {
    Q_OBJECT
public:
    explicit OutsideTextLabel(const QString& name, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    // What copying the selection gives; empty without one.
    QString selectedFullText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void copySelection() const;

    QString full_;
    OutsideText::Shown shown_;
};
