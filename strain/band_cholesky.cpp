#include "strain/band_cholesky.h"

#include <algorithm>
#include <cmath>

void factorise_band(float* band, long rows, long width)
{
    // Element (row, col) is held at band[row * width + row - col]: a column runs down the band
    // width + 1 floats a row, which the loops step along rather than index.
    const long down = width + 1;
    for (long j = 0; j < rows; ++j) {
        float* column_j = band + j * width;  // from (j, j)
        const long below_j = std::min(rows, j + width) - j;
        for (long k = std::max(0L, j - width + 1); k < j; ++k) {
            const float* column_k = band + j * width + (j - k);  // from (j, k)
            const float jk = *column_k;
            const long below_k = std::min(rows, k + width) - j;
            for (long m = 0; m < below_k; ++m)
                column_j[m * down] -= jk * column_k[m * down];
        }
        const float g = static_cast<float>(std::sqrt(static_cast<double>(*column_j)));
        for (long m = 0; m < below_j; ++m)
            column_j[m * down] /= g;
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
