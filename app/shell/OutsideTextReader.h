#pragma once

class QString;
class QWidget;

// The whole of a text too long to lay out where it stands: a window of its own over `from`'s window,
// with a read-only text that lays out only the part it shows, so that any length opens at once. Copies
// from it carry the text's own characters.
namespace OutsideTextReader {

void open(QWidget& from, const QString& text);

} // namespace OutsideTextReader
