#pragma once
// The frames the DICOM decoder benchmarks code: a disc of textured tissue on a dark ground,
// samples interleaved, 8-bit values wrapped to a byte.
#include <cstddef>
#include <cstdint>
#include <vector>

// A benchmarked frame's size and samples, and whether its file is run-length coded.
struct disc_frame_kind {
    int width;
    int height;
    int bits;
    int samples;
    bool rle = false;
};

inline std::vector<std::uint16_t> disc_frame(int width, int height, int bits, int samples)
{
    std::vector<std::uint16_t> v(std::size_t(width) * height * samples);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < samples; ++c) {
                const int dx = x - width / 2, dy = y - height / 2;
                const int inside = dx * dx + dy * dy < width * width / 5;
                const int value = inside ? 600 + (x * 3 + y * 5 + c * 40) % 300 + (x * y) % 7 : 20 + c;
                v[(std::size_t(y) * width + x) * samples + std::size_t(c)] = std::uint16_t(bits == 8 ? value % 256 : value);
            }
    return v;
}
