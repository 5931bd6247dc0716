/*
 * Holds the distance tests, projection and clamping behind the overlays, as functions of their
 * arguments alone. Distances from the plane and the scale are in cm, while caliper and label
 * positions are in pixels.
 */
#include "views/reslice_overlay_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

double dot(const std::array<double, 3>& n, const point3& p)
{
    return n[0] * p.x + n[1] * p.y + n[2] * p.z;
}

point3 unit_or_same(const point3& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0 ? point3{v.x / length, v.y / length, v.z / length} : v;
}

// Adds the nudge to v's component `i` and makes v a unit vector again.
point3 nudged(point3 v, int i)
{
    (i == 0 ? v.x : i == 1 ? v.y : v.z) += 0.00001;
    return unit_or_same(v);
}

int largest_component(const std::array<double, 3>& n)
{
    int i = 0;
    for (int j = 1; j < 3; ++j)
        if (std::fabs(n[j]) > std::fabs(n[i]))
            i = j;
    return i;
}

} // namespace

double landmark_tolerance(double thickness, double x_scale)
{
    return std::max(thickness, std::fabs(x_scale) * 0.5);
}

bool landmark_near_plane(bool surface_landmark, double distance, double tolerance)
{
    const double reach = surface_landmark ? 10.0 * tolerance : tolerance;
    // The comparison is strict, so a landmark exactly at the reach is left out.
    return std::fabs(distance) < reach;
}

point3 onto_plane_along(const point3& p, const std::array<double, 3>& n, double k, point3 v)
{
    if (dot(n, v) == 0.0)
        v = nudged(v, 0);
    // Still parallel: the nudge along x lay in the plane, so nudge along the normal instead.
    if (dot(n, v) == 0.0)
        v = nudged(v, largest_component(n));
    const double along = dot(n, v);
    if (along == 0.0)
        return p;  // no plane: n is zero
    // Solves n·(p - t·v) + k = 0 for t. With n and v both (0, 0, 1), k = -2 and p at z = 5, t is 3
    // and the point lands at z = 2.
    const double t = (dot(n, p) + k) / along;
    return {p.x - t * v.x, p.y - t * v.y, p.z - t * v.z};
}

double reslice_caliper_distance_mm(double x0, double y0, double x1, double y1, double x_scale)
{
    const double dx = (x1 - x0) * x_scale, dy = (y1 - y0) * x_scale;
    // The factor 10 turns cm into mm: points 30 and 40 pixels apart at 0.02 cm give 10 mm.
    return 10.0 * std::sqrt(dx * dx + dy * dy);
}

std::array<double, 2> label_inside_window(double x, double y, int client_width, int client_height)
{
    // The inner max keeps the upper bound from falling below 0.5 in a tiny window, which
    // std::clamp does not allow.
    return {std::clamp(x, 0.5, std::max(0.5, client_width - 1.5)),
            std::clamp(y, 0.5, std::max(0.5, client_height - 1.5))};
}
