#pragma once

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QScrollArea;
class QWidget;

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

// A label for text of the model or the portal: plain text, wrapped.
QLabel* plainLabel(const QString& name, QWidget* parent = nullptr);

// `base` at `pixels` (the layout's points) and `weight`.
QFont sized(QFont base, int pixels, QFont::Weight weight = QFont::Normal);

// Sets what differs only, so redrawing never disturbs a control that already shows the value.
void setText(QLabel& label, const QString& text);
void setVisible(QWidget& widget, bool visible);
void setEnabled(QWidget& widget, bool enabled);

} // namespace FramePieces
