#pragma once
// Contours the measurement benchmarks draw.
#include "segmentation/contour_object.h"

#include <cmath>
#include <numbers>

// A closed ellipse of 100 points about (cx, cy) with half-axes a and b (pixels).
inline contour ellipse(double cx, double cy, double a, double b)
{
    contour c;
    c.closed = true;
    for (int k = 0; k < 100; ++k) {
        const double t = 2 * std::numbers::pi * k / 100;
        c.points.push_back({cx + a * std::cos(t), cy + b * std::sin(t)});
    }
    return c;
}
