#pragma once

#include <QString>

// Whether some program on the user's desktop session bus holds `name`; false without a session bus.
// Blocks on the bus: not on the main thread.
bool sessionBusHasName(const QString& name);
