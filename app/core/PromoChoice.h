#pragma once

#include <QString>
#include <optional>

// One way to redeem a checked promo code.
struct PromoChoice {
    QString mode;
    std::optional<QString> target;
    QString title;

    bool operator==(const PromoChoice&) const = default;
};
