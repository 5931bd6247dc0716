#pragma once
// Pixel and voxel positions in 16-bit integer coordinates.
#include <cstdint>

struct spoint2 {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

struct spoint3 {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
};
