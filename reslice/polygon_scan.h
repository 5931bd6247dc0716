#pragma once
// Scan conversion of a convex polygon in (s, t): rows r from floor(t_low) + 1 while r < t_high,
// each covering the columns floor(min) + 1 .. floor(max) of the left and right chains at t = r.
#include "reslice/slab_polygon.h"

#include <cmath>

// floor() without a library call, for values well within the int range.
inline int floor_to_int(double v)
{
    const int i = static_cast<int>(v);
    return i - (v < i);
}

// Calls span(row, first column, last column) for each row that covers at least one column.
template <typename Span>
void scan_polygon(const plane_vertex* v, int count, Span&& span)
{
    int lowest = 0, highest = 0;
    polygon_y_extremes(v, count, lowest, highest);
    const double t_high = v[highest].t;
    int left = lowest, right = lowest;  // current edge start of each chain
    auto next_left = [&](int i) { return (i + 1) % count; };
    auto next_right = [&](int i) { return (i + count - 1) % count; };
    auto s_at = [&](int from, int to, double t) {
        const double dt = v[to].t - v[from].t;
        return dt == 0 ? v[to].s : v[from].s + (v[to].s - v[from].s) * (t - v[from].t) / dt;
    };
    int guard = 0;
    for (int r = floor_to_int(v[lowest].t) + 1; r < t_high; ++r) {
        while (v[next_left(left)].t < r && left != highest && guard++ < 2 * count)
            left = next_left(left);
        while (v[next_right(right)].t < r && right != highest && guard++ < 2 * count)
            right = next_right(right);
        const double sl = s_at(left, next_left(left), r);
        const double sr = s_at(right, next_right(right), r);
        const int first = floor_to_int(std::min(sl, sr)) + 1;
        const int last = floor_to_int(std::max(sl, sr));
        if (first <= last)
            span(r, first, last);
    }
}
