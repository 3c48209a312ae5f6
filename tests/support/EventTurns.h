#pragma once

#include <QCoreApplication>

// Runs the event loop a few turns, each running what the last one posted: a view's coalesced redraw of a
// store's change, and whatever that redraw posts in turn. Unlike a short wait, it does not end early on
// a slow machine.
inline void runEventTurns(int turns = 4) {
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents();
}
