#pragma once

class QApplication;
class QVariant;
class QWidget;

// The one look of every window: Fusion with a fixed light palette and the application's style sheet,
// whatever the desktop's theme.
namespace Look {

void apply(QApplication& app);

// The two halves of apply(), for a start that builds its window between them: widgets put in place
// while the application has a style sheet are restyled, subtree and all, at every reparenting, and a
// window built bottom-up is reparented many times over. Nothing is polished before it is first shown,
// so the window looks the same either way.
void applyStyle(QApplication& app);
void applyStyleSheet(QApplication& app);

// Sets a property the style sheet colours by, and has the widget drawn again in its new colours. Every
// colour that changes while a widget is shown goes through here: a bare setProperty leaves the old one.
void setProperty(QWidget& widget, const char* name, const QVariant& value);

// For text that carries emoji (the servers' flags): names the colour emoji font right after the widget's
// own, so the first emoji drawn needs no search through every installed font for one that has it.
void preferEmojiFont(QWidget& widget);

} // namespace Look
