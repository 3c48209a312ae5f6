#pragma once

#include "NetError.h"

#include <QString>

// The text shown for a transport failure, one per kind of failure, translated. A certificate failure
// reads differently from a network that is down, since the remedies differ.
QString netErrorText(NetError error);
