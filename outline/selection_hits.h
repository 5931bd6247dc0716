#pragma once
// Contour hits from the outline view's OpenGL selection: each contour is drawn under three
// names (frame, object, contour). The hit count of selection mode is negative when the buffer
// overflowed: then every complete record in the buffer counts, at most 10000.
#include <cstddef>
#include <cstdint>
#include <vector>

struct contour_hit {
    std::uint32_t frame = 0;
    std::uint32_t object = 0;
    std::uint32_t contour = 0;
    std::uint32_t depth = 0;  // nearest depth of the hit
    bool operator==(const contour_hit&) const = default;
};

inline constexpr int most_selection_hits = 10000;

std::vector<contour_hit> read_contour_hits(const std::uint32_t* buffer, std::size_t size, int hits);
