#pragma once

class QWidget;

// The window's focus chain, which orders what Tab reaches.
namespace FocusChain {

// Links `second` right after `first`. Qt links only widgets that take focus, so one that takes none (a
// container, a list that hands the focus to its rows) does for that moment.
void link(QWidget& first, QWidget& second);

// Puts the chain of `part`, made after the window, right after that of `before`: where it stood when the
// part was made with the window, so Tab reaches its controls in the same order. Qt appends a part put into
// a shown window at the chain's end.
void placeAfter(QWidget& before, QWidget& part);

} // namespace FocusChain
