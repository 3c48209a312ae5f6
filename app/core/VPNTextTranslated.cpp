/*
 * Passes vpnText through L(), so its texts follow the process-wide translation.
 */
#include "Translation.h"
#include "VPNText.h"

QString vpnText(const QString& russian) {
    return L(russian);
}
