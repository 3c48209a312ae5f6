#pragma once

class QWidget;

// The window's focus chain, which orders what Tab reaches.
namespace FocusChain {

// Puts the chain of `part`, made after the window, right after that of `before`: where it stood when the
// part was made with the window, so Tab reaches its controls in the same order. Qt appends a part put into
// a shown window at the chain's end.
void placeAfter(QWidget& before, QWidget& part);

} // namespace FocusChain
