#pragma once

#include <QHash>
#include <QString>
#include <optional>

// One way to redeem a checked promo code.
struct PromoChoice {
    QString mode;
    std::optional<QString> target; // absent for a new subscription; an empty one is still present
    QString title;

    bool operator==(const PromoChoice&) const = default;
};

// Agrees with equality: the presence of the target counts apart from its text.
inline size_t qHash(const PromoChoice& choice, size_t seed = 0) {
    seed = qHashMulti(seed, choice.mode, choice.target.has_value());
    if (choice.target)
        seed = qHashMulti(seed, *choice.target);
    return qHashMulti(seed, choice.title);
}
