#pragma once

#include <QFont>
#include <QString>

class QFrame;
class QImage;
class QPainter;
class QRectF;
class QLabel;
class OutsideTextLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The building blocks the sign-in, device and promo panels share.
namespace PanelPieces {

// The text styles, largest first: each is the body font scaled, titles bold and the headline semibold.
// Every text of a panel takes its size from here, so the panels follow the desktop's body size together.
enum class TextSize {
    LargeTitle,
    Title,
    Title2,
    Title3,
    Headline,
    Body,
    Callout,
    Subheadline,
    Footnote,
    Caption,
    Caption2
};

// A title of `size` in the ink colour.
QLabel* title(const QString& name, const QString& text, TextSize size = TextSize::LargeTitle);

// A fixed text in the secondary colour, wrapped.
QLabel* note(const QString& name, const QString& text, TextSize size = TextSize::Subheadline);

// A plain-text label for the model's or the portal's words, empty at first.
QLabel* modelText(const QString& name, TextSize size = TextSize::Body, bool selectable = false);

// A text of the portal or a peer there to be read, which may run to any length (OutsideTextLabel), empty
// at first: whole up to OutsideText::wholeCharacters, and copied as it stands.
OutsideTextLabel* outsideText(const QString& name, TextSize size = TextSize::Body, bool selectable = false);

// The symbol `symbol` in the tint colour on a label of its own, as high as a line of the text style `size`.
QLabel* symbol(const QString& name, const QString& symbol, TextSize size);

// A push button; a prominent one is filled with the tint colour.
QPushButton* button(const QString& name, const QString& text, bool prominent = false);

// A small indeterminate progress indicator.
QProgressBar* spinner(const QString& name);

// The white rounded blocks of the hub's pages, their content stacked at the leading edge: a page's card
// (an 18-point margin, corners of 16), a message's (16 and 14) or a generated result's (14 and 16).
enum class CardShape { Page, Message, Result };

// A card of `shape` whose vertical layout has `spacing` between its rows. Rows span the card's width; add
// a control that keeps its own width (a button) with Qt::AlignLeading.
QFrame* card(const QString& name, int spacing, CardShape shape = CardShape::Page);

// A thumbnail's frame: clips `painter` to `frame` with rounded corners and draws `image` (when it has one)
// scaled to cover the frame, the overflow cut evenly on both sides. The clip stays for what follows.
void paintCover(QPainter& painter, const QRectF& frame, const QImage& image, qreal radius);

// A horizontal line between sections.
QWidget* divider(const QString& name);

// The font of codes the user reads or types: the theme's fixed-pitch family, or the system's fixed font
// where that family is missing.
QFont codeFont(int pointSize, QFont::Weight weight = QFont::Normal);

// The font of `size` for `widget`, in the style's weight or `weight`.
QFont font(const QWidget& widget, TextSize size);
QFont font(const QWidget& widget, TextSize size, QFont::Weight weight);

// Sets `widget`'s font to `size`, in the style's weight or `weight`.
void setSize(QWidget& widget, TextSize size);
void setSize(QWidget& widget, TextSize size, QFont::Weight weight);

} // namespace PanelPieces
