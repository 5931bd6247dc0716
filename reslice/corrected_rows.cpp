/*
 * Builds each output row on its own: the row's shifted position picks two neighbouring input rows
 * to mix pixel by pixel, while positions outside the frame give zeros.
 */
#include "reslice/corrected_rows.h"

#include <cmath>
#include <cstring>

namespace {

// Both values grey, or both in one flow band.
bool same_doppler_class(int a, int b)
{
    return (a < 128) == (b < 128) && (a < 192) == (b < 192);
}

void blend_row(const std::uint8_t* o, const std::uint8_t* t, int width, int a, bool doppler, std::uint8_t* out)
{
    for (int i = 0; i < width; ++i) {
        // At a = 128 both rows are equally near, and the later row t wins.
        if (doppler && !same_doppler_class(o[i], t[i]))
            out[i] = 256 - a > a ? o[i] : t[i];
        else
            out[i] = static_cast<std::uint8_t>((o[i] * (256 - a) + t[i] * a) >> 8);
    }
}

} // namespace

void shift_rows(const std::uint8_t* in, int width, int height, const float* shifts, bool doppler,
                std::uint8_t* out)
{
    const float reference = height > 10 ? shifts[10] : shifts[0];
    for (int j = 0; j < height; ++j) {
        std::uint8_t* row = out + std::size_t(j) * width;
        const double x = j + double(shifts[j]) - reference;
        const double k = std::floor(x);
        // Negating x >= 0 also catches a NaN shift, which becomes a zero row before k is cast to
        // int.
        if (!(x >= 0) || k > height - 1) {
            std::memset(row, 0, width);
            continue;
        }
        const int kk = static_cast<int>(k);
        if (kk == height - 1) {
            // Exactly on the last row (any fraction would read past it).
            if (x == k)
                std::memcpy(row, in + std::size_t(kk) * width, width);
            else
                std::memset(row, 0, width);
            continue;
        }
        // The weight runs from 0 to 255: x = 4.25 gives a = 64, so row 4 counts 192/256 and row 5
        // 64/256.
        const int a = static_cast<int>((x - k) * 256);
        blend_row(in + std::size_t(kk) * width, in + std::size_t(kk + 1) * width, width, a, doppler, row);
    }
}
