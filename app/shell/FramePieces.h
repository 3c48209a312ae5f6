#pragma once

#include <QBoxLayout>
#include <QFont>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QAction;
class QFrame;
class QLabel;
class QScrollArea;

// Small building blocks of the frame's pages.
namespace FramePieces {

// A white card of the theme's radius.
QFrame* card(const QString& name, QWidget* parent = nullptr);

// Where a panel of a later step stands: an empty card of `height`.
QFrame* slot(const QString& name, int height, QWidget* parent = nullptr);

// `content` centred, at most `maxWidth` wide, with the page margins.
QWidget* centred(QWidget* content, int maxWidth);

// A vertical scroll view on the surface colour, holding `content` centred and at most `maxWidth` wide.
QScrollArea* column(const QString& name, QWidget* content, int maxWidth, QWidget* parent = nullptr);

// A label for text of the model, the portal, a peer or the user: plain, wrapped (see makePlain).
QLabel* plainLabel(const QString& name, QWidget* parent = nullptr);

// Makes `label` show its text as it stands: never markup, never a link to follow. Every label whose text
// comes from outside the application is made so, here or through plainLabel.
void makePlain(QLabel& label);

// Lays `widget` out in a new `Box` (QVBoxLayout or QHBoxLayout) with `spacing` between its items (-1: the
// style's) and `margin` on every side; the layout.
template <class Box>
Box* laidOut(QWidget& widget, int spacing = -1, int margin = 0) {
    auto* box = new Box(&widget);
    box->setContentsMargins(margin, margin, margin, margin);
    box->setSpacing(spacing);
    return box;
}

// A plain widget named `name` whose items stand flush with those around it, to show or hide them
// together; its layout (the widget is the layout's parentWidget()).
template <class Box = QVBoxLayout>
Box* group(const QString& name, int spacing = -1) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    return laidOut<Box>(*widget, spacing);
}

// Sets what differs only, so redrawing never disturbs a control that already shows the value. A label's
// text is bounded as outside text is (OutsideText::bounded): a long one is cut short with an ellipsis.
void setText(QLabel& label, const QString& text);
// A button's, a choice's or a menu entry's text is bounded so too. `text` is as such a control takes it, each
// "&" of data doubled (menuText), and the cut never parts such a pair.
void setText(QAbstractButton& button, const QString& text);
void setText(QAction& action, const QString& text);
void setVisible(QWidget& widget, bool visible);
// A control disabled while it holds the focus leaves it with its parent, and takes it back when enabled
// again, unless the user has moved it meanwhile.
void setEnabled(QWidget& widget, bool enabled);

} // namespace FramePieces
