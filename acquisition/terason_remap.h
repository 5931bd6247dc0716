#pragma once
// The Terason scanner's palette indices recoded into the program's colour byte (grey
// 0-127, blue flow 128-191, red flow 192-255), by imaging mode.
#include <array>
#include <cstdint>

using terason_remap_table = std::array<std::uint8_t, 256>;

const terason_remap_table& terason_grey_remap();       // mode 0
const terason_remap_table& terason_two_band_remap();   // mode 3
const terason_remap_table& terason_one_band_remap();   // modes 4 and 5

// The table of an imaging mode, or null for modes whose bytes are copied unchanged.
const terason_remap_table* terason_remap_for_mode(std::int16_t mode);
