#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The building blocks the sign-in, device and promo panels share.
namespace PanelPieces {

// Text sizes relative to the body font.
enum class TextSize { Title, Headline, Body, Subheadline, Footnote, Caption };

// A bold title of `pointSize` in the ink colour.
QLabel* title(const QString& name, const QString& text, int pointSize);

// A fixed text in the secondary colour, wrapped.
QLabel* note(const QString& name, const QString& text, TextSize size = TextSize::Subheadline);

// A plain-text label for the model's or the portal's words, empty at first.
QLabel* modelText(const QString& name, TextSize size = TextSize::Body, bool selectable = false);

// A push button; a prominent one is filled with the tint colour.
QPushButton* button(const QString& name, const QString& text, bool prominent = false);

// A small indeterminate progress indicator.
QProgressBar* spinner(const QString& name);

// A horizontal line between sections.
QWidget* divider(const QString& name);

// The font of codes the user reads or types: the theme's fixed-pitch family, or the system's fixed font
// where that family is missing.
QFont codeFont(int pointSize, QFont::Weight weight = QFont::Normal);

// The body font scaled to `size`; a headline is semibold.
void setSize(QWidget& widget, TextSize size);

} // namespace PanelPieces
