#include "strain/band_cholesky.h"

#include <algorithm>
#include <cmath>

void factorise_band(float* band, long rows, long width)
{
    const auto at = [&](long row, long col) -> float& { return band[row * width + (row - col)]; };
    for (long j = 0; j < rows; ++j) {
        for (long k = std::max(0L, j - width + 1); k < j; ++k)
            for (long row = j; row < std::min(rows, k + width); ++row)
                at(row, j) -= at(j, k) * at(row, k);
        const float g = static_cast<float>(std::sqrt(static_cast<double>(at(j, j))));
        for (long row = j; row < std::min(rows, j + width); ++row)
            at(row, j) /= g;
    }
}

void solve_band(const float* band, long rows, long width, float* x, long stride)
{
    const auto at = [&](long row, long col) { return band[row * width + (row - col)]; };
    for (long i = 0; i < rows; ++i) {
        float sum = x[i * stride];
        for (long k = std::max(0L, i - width + 1); k < i; ++k)
            sum -= at(i, k) * x[k * stride];
        x[i * stride] = sum / at(i, i);
    }
    for (long j = rows - 1; j >= 0; --j) {
        float sum = x[j * stride];
        for (long row = j + 1; row < std::min(rows, j + width); ++row)
            sum -= at(row, j) * x[row * stride];
        x[j * stride] = sum / at(j, j);
    }
}
