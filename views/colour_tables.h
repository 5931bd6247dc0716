#pragma once
// The constant colour tables behind the global colour map: the colour-Doppler table, the
// colour class of each index, the segments of the strain scale (value and quality packed
// into 255 indices) and the nine strain palettes. Channels are 16-bit, 65535 = full.
#include <array>
#include <cstdint>

struct rgb16 {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
};

using colour_table16 = std::array<rgb16, 256>;

// Grey for 0-127 (127 white), blue flow 128-191, red flow 192-255.
const colour_table16& doppler_colour_table();
// 0 grey (0-127), 1 blue flow (128-191), 2 red flow (192-255).
inline int colour_class(int index)
{
    return (index >= 128) + (index >= 192);
}

struct strain_segment {
    int count = 0;
    int first = 0;
    double quality_factor = 0.0;
    int last() const { return first + count - 1; }
};

inline constexpr int strain_segment_count = 10;
// Segment 0 is the highest quality; together they cover indices 1-255.
const std::array<strain_segment, strain_segment_count>& strain_scale_segments();
// The segment of an index, or -1 for index 0 (no value).
int strain_segment_of(int index);

inline constexpr int strain_palette_count = 9;
// The palette of a RES_RF_STRAIN_CMAP choice; choices outside 0-8 give the grey palette 8.
const colour_table16& strain_palette(long choice);
