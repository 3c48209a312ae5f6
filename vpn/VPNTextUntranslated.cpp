/*
 * Implements vpnText() by handing its argument back, with no lookup.
 */
#include "VPNText.h"

QString vpnText(const QString& russian) {
    return russian;
}
