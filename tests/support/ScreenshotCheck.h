#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// The check every window's tests run: offscreen pictures to look at, and a walk over the controls.
namespace ScreenshotCheck {

// A widget whose text may be cut short (an ellipsis, a path in the middle) sets this property true.
inline constexpr char mayTruncate[] = "mayTruncate";

// Shows `window` at `size` (its own size when empty), lets it lay out and saves its picture in the build
// tree's screenshot folder as "<name>.png", or "<name>.en.png" when the interface is in English, so the
// two languages' pictures of a window sort side by side; the file's path, or empty when saving failed.
QString save(QWidget& window, const QString& name, QSize size = {});

// Every visible label and button of `window` that is smaller than its text needs: a word-wrapped
// label by its height for its width, any other by its width and height. Each entry names the control.
QStringList tightTexts(QWidget& window);

// Shows `window` at its minimum size and walks it as above.
QStringList tightAtMinimumSize(QWidget& window);

// Every visible control of `window` that tests and assistive tools cannot find: one without an
// objectName, or a button showing only an icon without an accessible name.
QStringList unnamedControls(QWidget& window);

} // namespace ScreenshotCheck
