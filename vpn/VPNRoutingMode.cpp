/*
 * Converts the two routing modes to and from their raw text and gives their picker titles.
 */
#include "VPNRoutingMode.h"

#include "VPNText.h"

using namespace Qt::StringLiterals;

std::optional<VPNRoutingMode> VPNRoutingMode::fromRawValue(QStringView raw) {
    // Compares with rawValue() itself, so reading and writing share one spelling.
    for (VPNRoutingMode mode : allCases())
        if (raw == mode.rawValue())
            return mode;
    return std::nullopt;
}

QString VPNRoutingMode::rawValue() const {
    return value_ == smart ? u"smart"_s : u"full"_s;
}

QString VPNRoutingMode::title() const {
    return vpnText(value_ == smart ? u"Умный · Россия напрямую"_s : u"Весь трафик через VPN"_s);
}
