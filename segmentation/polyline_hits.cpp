/*
 * Tells whether a point lies near a vertex or along a segment, testing both ends first so that a
 * vertex wins over its segment.
 */
#include "segmentation/polyline_hits.h"

#include <cmath>

namespace polyline_hits {

int classify(const point& p, const point& a, const std::optional<point>& b, double t)
{
    const double t2 = t * t;
    if (squared_distance(p, a) < t2)
        return 1;
    if (!b)
        return 0;
    if (squared_distance(p, *b) < t2)
        return 2;
    const double length = std::sqrt(squared_distance(a, *b));
    point u{a[0] - (*b)[0], a[1] - (*b)[1], a[2] - (*b)[2]};
    if (length > 0)
        for (double& c : u)
            c /= length;
    const point w{p[0] - (*b)[0], p[1] - (*b)[1], p[2] - (*b)[2]};
    // For a = (10,0,0), b = (0,0,0) and p = (4,1,0), h is 4 and along 0.4, so t = 2 gives 3.
    const double h = w[0] * u[0] + w[1] * u[1] + w[2] * u[2];
    const double along = h / length;  // not a number for a zero-length segment: never hit
    if (squared_distance(w, {0, 0, 0}) - h * h <= t2 && along > 0 && along < 1)
        return 3;
    return 0;
}

} // namespace polyline_hits
