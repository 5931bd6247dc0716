#pragma once
// The hit tests shared by 2-D contours and surface curves, over 3-D points (a contour's
// points lie at z = 0). Internal to the segmentation types.
#include <array>
#include <cstddef>
#include <optional>

#include "segmentation/contour_object.h"

namespace polyline_hits {

using point = std::array<double, 3>;

inline double squared_distance(const point& a, const point& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// 1 near a, 2 near b, 3 near the inside of segment a-b (measured to its line), 0 none.
int classify(const point& p, const point& a, const std::optional<point>& b, double t);

// The first vertex or segment in vertex order within t of p; pairs holding `skip` are passed over.
template <class Position>
std::optional<vertex_pair> first_hit(std::size_t n, bool closed, Position position, const point& p, double t,
                                     std::optional<std::size_t> skip = std::nullopt)
{
    for (std::size_t k = 0; k < n; ++k) {
        std::optional<std::size_t> next;
        if (k + 1 < n)
            next = k + 1;
        else if (closed)
            next = 0;
        if (skip && (k == *skip || next == skip))
            continue;
        const std::optional<point> b = next ? std::optional<point>(position(*next)) : std::nullopt;
        switch (classify(p, position(k), b, t)) {
        case 1: return vertex_pair{k, k};
        case 2: return vertex_pair{*next, *next};
        case 3: return vertex_pair{k, *next};
        default: break;
        }
    }
    return std::nullopt;
}

// Where a pen at p stands against a polyline being drawn.
struct loop {
    enum kind { no_hit, at_end, first_half, later_half } where = no_hit;
    std::size_t lead_in = 0;  // vertices before the one the loop closes on
};

template <class Position>
loop find_loop(std::size_t n, bool closed, Position position, const point& p, double t)
{
    const std::optional<vertex_pair> hit = first_hit(n, closed, position, p, t);
    if (!hit)
        return {};
    bool left_the_end = false;
    for (std::size_t k = hit->first; k < n && !left_the_end; ++k)
        left_the_end = squared_distance(position(k), p) > t * t;
    if (!left_the_end)
        return {loop::at_end, 0};
    if (hit->second > n / 2)
        return {loop::later_half, 0};
    return {loop::first_half, hit->second};
}

} // namespace polyline_hits
