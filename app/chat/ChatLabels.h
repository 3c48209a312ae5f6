#pragma once

#include <string_view>

// The fixed starts of the messenger's key-derivation info texts. Every client of the chat service must
// use the same bytes, or no wrapped key and no history backup opens across clients.
namespace ChatLabels {

// Version-1 wrapped keys; followed by "sender>recipient".
inline constexpr std::string_view wrapV1 = "velmora-chat wrap v1 ";
// Versions 2 and 3: followed by the version digit, a blank and "sender>recipient#prekey".
inline constexpr std::string_view wrapPrefix = "velmora-chat v";
// The key of a history backup, used alone.
inline constexpr std::string_view history = "velmora-history-v1";

} // namespace ChatLabels
