#pragma once
// A picture of what a tracker's cameras see: RGB, 3 bytes a pixel, rows top to bottom.
#include <cstdint>
#include <vector>

struct tracker_picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool empty() const { return rgb.empty(); }
    // A picture of the given size with every pixel grey `level`; empty when the size is not
    // positive or the memory cannot be had.
    static tracker_picture filled(int width, int height, std::uint8_t level);
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    const std::uint8_t* at(int x, int y) const { return &rgb[3 * (static_cast<std::size_t>(y) * width + x)]; }
};
