// A translation hook that marks what passes through it, so a test sees which text was handed over for
// translation, and whether it went whole or in pieces.
#include "VPNText.h"

QString vpnText(const QString& russian) {
    return QStringLiteral("‹") + russian + QStringLiteral("›");
}
