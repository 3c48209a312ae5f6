#pragma once

// The Unicode characters that steer the direction of the text around them, so that a name can read
// otherwise than it is.
namespace DirectionControls {

// One that opens or closes an embedding, an override or an isolate.
constexpr bool opensOrCloses(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A mark (LRM, RLM, ALM): it only lends a direction to its neighbours.
constexpr bool isMark(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C;
}

} // namespace DirectionControls
