#pragma once

#include <algorithm>

// How a grid of tiles of at least `minimum` width, `spacing` apart, fills `width`: as many equal columns as
// fit, never none, stretched to the whole width.
namespace RowGrid {

constexpr int columns(int width, int minimum, int spacing) {
    return std::max(1, (width + spacing) / (minimum + spacing));
}

// Each column's width; what the division leaves over stays at the trailing edge.
constexpr int tileWidth(int width, int columns, int spacing) {
    return std::max(0, (width - (columns - 1) * spacing) / columns);
}

} // namespace RowGrid
