#pragma once

#include <QString>
#include <optional>

// The bot's one-time sign-in code in its display form "VVPN-XXXXX-XXXXX-XXXXX-XXXXX", from whatever the
// user typed or pasted: case, blanks, hyphens and punctuation do not matter, the prefix may be left out.
// Nothing when twenty letters and digits do not remain.
std::optional<QString> normalizedActivationCode(const QString& typed);
