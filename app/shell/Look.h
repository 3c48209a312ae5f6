#pragma once

class QApplication;

// The one look of every window: Fusion with a fixed light palette and the application's style sheet,
// whatever the desktop's theme.
namespace Look {

void apply(QApplication& app);

} // namespace Look
