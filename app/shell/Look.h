#pragma once

class QApplication;
class QVariant;
class QWidget;

// The one look of every window: Fusion with a fixed light palette and the application's style sheet,
// whatever the desktop's theme.
namespace Look {

void apply(QApplication& app);

// Sets a property the style sheet colours by, and has the widget drawn again in its new colours. Every
// colour that changes while a widget is shown goes through here: a bare setProperty leaves the old one.
void setProperty(QWidget& widget, const char* name, const QVariant& value);

} // namespace Look
