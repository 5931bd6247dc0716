// Lines of a grid stored column fastest, then row, then slice (sizes cols, rows, slices).
#pragma once

#include <array>

// Calls visit(first index, stride) for every line along `direction` (0 columns, 1 rows,
// 2 slices).
template <typename Visit>
void for_each_grid_line(const std::array<int, 3>& n, int direction, Visit visit)
{
    const std::array<long, 3> stride = {1, n[0], static_cast<long>(n[0]) * n[1]};
    for (int sl = 0; sl < (direction == 2 ? 1 : n[2]); ++sl)
        for (int r = 0; r < (direction == 1 ? 1 : n[1]); ++r)
            for (int c = 0; c < (direction == 0 ? 1 : n[0]); ++c)
                visit(c + r * stride[1] + sl * stride[2], stride[direction]);
}

// Position of sample `index` along `direction`.
inline int grid_coordinate(const std::array<int, 3>& n, long index, int direction)
{
    if (direction == 0)
        return static_cast<int>(index % n[0]);
    if (direction == 1)
        return static_cast<int>(index / n[0] % n[1]);
    return static_cast<int>(index / (static_cast<long>(n[0]) * n[1]));
}
