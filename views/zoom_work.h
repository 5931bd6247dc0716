#pragma once
// Work arrays of the display resampler, kept by each view so that a paint allocates nothing
// once the sizes have settled.
#include <array>
#include <cstdint>
#include <vector>

// The neighbours of one output column or row and their 8-bit fixed-point weights.
struct zoom_tap {
    std::array<std::int32_t, 4> index{};
    std::array<std::int32_t, 4> weight{};
    bool inside = false;  // false: the sample lies beyond the source
};

struct zoom_work {
    std::vector<std::int32_t> image;     // four rows of the output's width, after the first pass
    std::vector<std::int32_t> underlay;  // the same for the underlay
    std::vector<std::int32_t> row_values, row_underlay;  // one output row before the colours
    std::vector<std::uint8_t> index_image, row_indices;  // image and row_values for Doppler indices
    std::vector<zoom_tap> columns;
    std::vector<zoom_tap> rows;
};
