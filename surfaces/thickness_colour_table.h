#pragma once
// The seven thickness display colour maps of 256 RGB entries, selected by
// RES_THICKNESS_DISP_COL and indexed by a vertex's colour byte: entry 0 marks no value,
// entries 1 and 255 values below and above the displayed range, 2 .. 254 the scale.
#include <array>
#include <cstdint>

using thickness_rgb = std::array<std::uint8_t, 3>;
inline constexpr int thickness_map_count = 7;

// Map `map` (held to 0 .. 6), entry `index`.
thickness_rgb thickness_colour(long map, std::uint8_t index);
