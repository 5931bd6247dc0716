#include "reslice/pixel_rules.h"

#include <cstring>

void fill_subsampled(std::uint8_t* image, int width, int height, int sub)
{
    if (sub <= 1)
        return;
    const int half = sub / 2;
    for (int r = 0; r < height; r += sub) {
        std::uint8_t* row = image + std::size_t(r) * width;
        for (int c = 0; c < width; ++c) {
            const int m = c % sub;
            if (m == 0)
                continue;
            const int left = c - m;
            const int right = left + sub;
            row[c] = (m <= half || right >= width) ? row[left] : row[right];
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
