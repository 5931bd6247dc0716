#include "reslice/pixel_rules.h"

#include <algorithm>
#include <cstring>

void fill_subsampled(std::uint8_t* image, int width, int height, int sub)
{
    if (sub <= 1)
        return;
    const int half = sub / 2;
    for (int r = 0; r < height; r += sub) {
        std::uint8_t* row = image + std::size_t(r) * width;
        for (int left = 0; left < width; left += sub) {
            // Columns left + 1 .. left + half copy the left computed pixel, the rest of the
            // block the right one (or the left one where the right lies beyond the width).
            const int right = left + sub;
            const int block_end = std::min(right, width);
            const int near_left_end = right < width ? std::min(left + half + 1, block_end) : block_end;
            std::memset(row + left + 1, row[left], std::max(0, near_left_end - left - 1));
            if (near_left_end < block_end)
                std::memset(row + near_left_end, row[right], block_end - near_left_end);
        }
    }
    for (int r = 0; r < height; ++r) {
        const int m = r % sub;
        if (m == 0)
            continue;
        const int previous = r - m;
        const int next = previous + sub;
        const int source = (m <= half || next >= height) ? previous : next;
        std::memcpy(image + std::size_t(r) * width, image + std::size_t(source) * width, width);
    }
}
