#pragma once
// Mitchell-Netravali cubic interpolation (B = C = 1/3) of one frame's pixels, shared by the
// thickness measurement and the import's line profiles.
#include <cmath>
#include <cstddef>
#include <optional>

// Weight of a tap at distance t.
inline double mitchell_weight(double t)
{
    t = std::fabs(t);
    if (t < 1)
        return 7.0 / 6 * t * t * t - 2 * t * t + 8.0 / 9;
    if (t < 2)
        return -7.0 / 18 * t * t * t + 2 * t * t - 10.0 / 3 * t + 16.0 / 9;
    return 0;
}

// The raw value at (column + fx, row + fy) of a width x height frame; none outside
// 0..width-2, 0..height-2. Rows are combined after the columns within each row; a missing
// neighbour at a border repeats the one beside it.
template <typename T>
std::optional<double> mitchell_sample(const T* pixels, int width, int height, int column, int row, double fx, double fy)
{
    if (column < 0 || column > width - 2 || row < 0 || row > height - 2)
        return std::nullopt;
    const int columns[4] = {column == 0 ? 0 : column - 1, column, column + 1, column == width - 2 ? column + 1 : column + 2};
    const int rows[4] = {row == 0 ? 0 : row - 1, row, row + 1, row == height - 2 ? row + 1 : row + 2};
    const double wx[4] = {mitchell_weight(1 + fx), mitchell_weight(fx), mitchell_weight(1 - fx), mitchell_weight(2 - fx)};
    const double wy[4] = {mitchell_weight(1 + fy), mitchell_weight(fy), mitchell_weight(1 - fy), mitchell_weight(2 - fy)};
    double value = 0;
    for (int j = 0; j < 4; ++j) {
        const T* line = pixels + std::size_t(rows[j]) * std::size_t(width);
        double across = 0;
        for (int i = 0; i < 4; ++i)
            across += wx[i] * double(line[columns[i]]);
        value += wy[j] * across;
    }
    return value;
}
