/*
 * Gives each image plane a lattice frame, the coordinate system its grid is laid out in, together
 * with integer bounds, grid size and layer count. The first frame comes from the plane's own
 * transform. Each later one is derived from the previous plane's finished frame, so planes have to
 * be processed in order. Afterwards find_crossing_line takes the later plane's frame and bounds
 * and stores on the earlier plane the line where the two images meet, which near_crossing_line
 * then tests points against.
 */
#include "surfaces/lattice_frames.h"

#include "surfaces/distance_field.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_plane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Rows 0 and 1 of a frame are its in-plane axes, row 2 its normal and row 3 its origin.
point3 row_of(const mtx& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

// The last column stays 0 for axes and normal and is 1 for the origin, so translation applies to
// points only.
void set_row(mtx& m, int r, const point3& p, double w = 0)
{
    m.m[r][0] = p.x;
    m.m[r][1] = p.y;
    m.m[r][2] = p.z;
    m.m[r][3] = w;
}

} // namespace

point3 lattice_to_world(const mtx& lattice_frame, double x, double y, const lattice_scale& s)
{
    return mtx_transform_point(lattice_frame, {x * s.x_scale, y * s.y_scale, 0});
}

namespace {

// The corners do not go round the outline in order. That is enough for taking minima and maxima,
// but not for walking along edges.
std::array<point3, 4> box_corners(const raster_box& b)
{
    const double x0 = b.x0, y0 = b.y0, x1 = b.x0 + b.width, y1 = b.y0 + b.height;
    return {{{x0, y0, 0}, {x0, y1, 0}, {x1, y0, 0}, {x1, y1, 0}}};
}

point3 image_to_world(const mtx& transform, double x, double y, const lattice_scale& s)
{
    return mtx_transform_point(transform, {x * s.x_scale, y * s.y_scale, 0});
}

// Bounds over projected corners (plane coordinates in cm), rounded out to twice the step.
bool set_bounds(surface_plane& plane, const std::vector<point3>& projected, const lattice_scale& s)
{
    // Starting from infinities lets the first point set all four limits. With no points they stay
    // infinite and the finite test below returns false.
    double min_a = std::numeric_limits<double>::infinity(), max_a = -min_a, min_b = min_a, max_b = -min_a;
    for (const point3& p : projected) {
        min_a = std::min(min_a, p.x);
        max_a = std::max(max_a, p.x);
        min_b = std::min(min_b, p.y);
        max_b = std::max(max_b, p.y);
    }
    const double step = 2.0 * s.resolution;
    // Truncation after adding or subtracting 1.5 leaves a margin on each side. With resolution 4
    // the step is 8: a maximum of 50 gives trunc(7.75) * 8 = 56 and a minimum of 10 gives
    // trunc(-0.25) * 8 = 0.
    const double x1 = std::trunc(max_a / s.x_scale / step + 1.5) * step;
    const double x0 = std::trunc(min_a / s.x_scale / step - 1.5) * step;
    const double y1 = std::trunc(max_b / s.y_scale / step + 1.5) * step;
    const double y0 = std::trunc(min_b / s.y_scale / step - 1.5) * step;
    constexpr double limit = std::numeric_limits<std::int16_t>::max();
    // Tested before the casts, since converting a double that does not fit the 16-bit type is
    // undefined. On false the plane's bounds and grid size are unchanged.
    for (double v : {x0, x1, y0, y1})
        if (!std::isfinite(v) || std::fabs(v) > limit)
            return false;
    plane.bounds = {static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), 0,
                    static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1), 0};
    // Counts nodes, not intervals: bounds 0 to 56 at resolution 4 have 14 intervals and 15 nodes.
    plane.grid_width = static_cast<std::int32_t>((x1 - x0) / s.resolution) + 1;
    plane.grid_height = static_cast<std::int32_t>((y1 - y0) / s.resolution) + 1;
    return true;
}

// A plane without a raster still gets a grid of one node and one layer, so its sizes are never
// zero.
void set_no_bounds(surface_plane& plane)
{
    plane.bounds = empty_lattice_bounds;
    plane.grid_width = plane.grid_height = 1;
    plane.layer_count = 1;
}

} // namespace

// Returns false only when the bounds do not fit. The lattice frame and layer count have already
// been replaced by then.
bool first_lattice_frame(surface_plane& plane, const lattice_scale& s)
{
    plane.lattice_frame = plane.transform;
    for (int c = 0; c < 3; ++c) {
        plane.lattice_frame.m[1][c] /= std::sqrt(2.0);
        // Moves the origin by a thousandth of its coordinates, so 10 becomes 10.01. An origin at
        // zero stays where it is.
        plane.lattice_frame.m[3][c] *= 1.001;
    }
    const raster_box box = raster_box_of(plane);
    if (box.width == 0) {
        set_no_bounds(plane);
        return true;
    }
    const point3 n = row_of(plane.lattice_frame, 2);
    std::vector<point3> projected;
    // Corners are carried along the lattice normal into the lattice plane, so the bounds cover the
    // raster as seen from that direction.
    for (const point3& c : box_corners(box))
        projected.push_back(mtx_intersect_plane(image_to_world(plane.transform, c.x, c.y, s), n, plane.lattice_frame));
    plane.layer_count = 1;
    return set_bounds(plane, projected, s);
}

bool next_lattice_frame(const surface_plane& previous, surface_plane& plane, const lattice_scale& s)
{
    const mtx& frame = previous.lattice_frame;
    const point3 previous_normal = row_of(frame, 2);
    std::array<point3, 3> on_previous;
    const std::array<point3, 3> lattice_points = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    for (std::size_t k = 0; k < 3; ++k) {
        // The previous frame's origin and axis ends are projected along its normal onto the
        // previous image. The new frame thus starts on that image and keeps its axis directions
        // from plane to plane.
        const point3 world = mtx_transform_point(frame, lattice_points[k]);
        const point3 ab = mtx_intersect_plane(world, previous_normal, previous.transform);
        on_previous[k] = mtx_transform_point(previous.transform, {ab.x, ab.y, 0});
    }
    // Adding two normals of equal length gives the direction halfway between them: (0,0,1) and
    // (0,1,0) lead to (0,0.71,0.71).
    point3 n = point3_add(row_of(previous.transform, 2), row_of(plane.transform, 2));
    n = point3_unit(n);
    // Opposite normals cancel and leave no direction, so the previous frame's normal is used
    // instead.
    if (length(n) == 0)
        n = previous_normal;
    // Removes the part of v along n, which needs n at unit length. The axes then lie in the new
    // plane, but are not stretched back to their former length.
    const auto flatten = [&](const point3& v) { return point3_sub(v, point3_scale(point3_dot(v, n), n)); };
    set_row(plane.lattice_frame, 0, flatten(point3_sub(on_previous[1], on_previous[0])));
    set_row(plane.lattice_frame, 1, flatten(point3_sub(on_previous[2], on_previous[0])));
    set_row(plane.lattice_frame, 2, n);
    set_row(plane.lattice_frame, 3, on_previous[0], 1);

    raster_box previous_box = raster_box_of(previous), current_box = raster_box_of(plane);
    if (previous_box.width == 0 && current_box.width == 0) {
        set_no_bounds(plane);
        return true;
    }
    // A plane without a raster borrows its neighbour's box, so the space between the two is still
    // covered.
    if (previous_box.width == 0)
        previous_box = current_box;
    if (current_box.width == 0)
        current_box = previous_box;
    std::vector<point3> projected;
    // Range of depths along n for the previous (p) and the current (c) image, in lattice units.
    double max_p = -std::numeric_limits<double>::infinity(), min_p = -max_p, max_c = max_p, min_c = min_p;
    for (const point3& c : box_corners(previous_box)) {
        projected.push_back(mtx_intersect_plane(image_to_world(previous.transform, c.x, c.y, s), n, plane.lattice_frame));
        max_p = std::max(max_p, -projected.back().z / s.x_scale);
        min_p = std::min(min_p, -projected.back().z / s.x_scale);
    }
    for (const point3& c : box_corners(current_box)) {
        projected.push_back(mtx_intersect_plane(image_to_world(plane.transform, c.x, c.y, s), n, plane.lattice_frame));
        max_c = std::max(max_c, -projected.back().z / s.x_scale);
        min_c = std::min(min_c, -projected.back().z / s.x_scale);
    }
    if (!set_bounds(plane, projected, s))
        return false;
    // Averages the two extreme gaps and rounds to whole layers. With the previous image at depth
    // 0, the current at 10 to 14 and resolution 4, (10 + 14) / 2 / 4 gives 3 layers. Close or
    // touching images still get one.
    const double layers = std::trunc((std::fabs(max_p - min_c) + std::fabs(max_c - min_p)) * 0.5 / s.resolution + 0.5);
    plane.layer_count = std::isfinite(layers) ? static_cast<std::int32_t>(std::clamp(layers, 1.0, 32767.0)) : 1;
    return true;
}

void find_crossing_line(surface_plane& previous, const surface_plane& plane, const lattice_scale& s)
{
    const sbox& b = plane.bounds;
    // These corners do go round the outline, so each one and the next form an edge of the bounds.
    const std::array<std::array<double, 2>, 4> corners = {{{double(b.x0), double(b.y0)},
                                                           {double(b.x1), double(b.y0)},
                                                           {double(b.x1), double(b.y1)},
                                                           {double(b.x0), double(b.y1)}}};
    const point3 n = row_of(plane.lattice_frame, 2);
    std::array<double, 4> d{};
    for (std::size_t k = 0; k < 4; ++k) {
        const point3 world = lattice_to_world(plane.lattice_frame, corners[k][0], corners[k][1], s);
        // Difference between the depths of the two images along n at this corner. It is zero where
        // they meet, so opposite signs at two corners mean that the crossing line cuts the edge
        // between them.
        d[k] = mtx_intersect_plane(world, n, previous.transform).z - mtx_intersect_plane(world, n, plane.transform).z;
    }
    std::vector<std::array<double, 2>> crossings;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t l = (k + 1) % 4;
        if ((d[k] > 0) == (d[l] > 0))
            continue;
        // Not zero, as just one of the two values is above zero. Linear interpolation finds the
        // cut: 2 at x = 0 and -6 at x = 80 give (0 * -6 - 80 * 2) / -8 = 20.
        const double w = d[l] - d[k];
        crossings.push_back({(corners[k][0] * d[l] - corners[l][0] * d[k]) / w,
                             (corners[k][1] * d[l] - corners[l][1] * d[k]) / w});
    }
    // Only two cuts define a line. Otherwise the old point and direction stay in place, so
    // has_crossing must be read first.
    previous.has_crossing = crossings.size() == 2;
    if (!previous.has_crossing)
        return;
    previous.crossing_point = crossings[0];
    const double dx = crossings[1][0] - crossings[0][0], dy = crossings[1][1] - crossings[0][1];
    const double l = std::hypot(dx, dy);
    // Both cuts can fall on the same corner when its difference is exactly zero, and then there is
    // no length to divide by.
    previous.crossing_direction = l > 0 ? std::array<double, 2>{dx / l, dy / l} : std::array<double, 2>{1e10, 1e10};
}

// On false foot is not written.
bool near_crossing_line(const surface_plane& plane, int resolution, double x, double y, double foot[2])
{
    if (!plane.has_crossing)
        return false;
    const double px = plane.crossing_point[0], py = plane.crossing_point[1];
    const double dx = plane.crossing_direction[0], dy = plane.crossing_direction[1];
    const double s = resolution;
    // C divided by dx is the vertical distance from the point to the line. Divided by dx - dy or
    // dx + dy it is the step in x and y along a diagonal, for which the limit is half the
    // resolution.
    const double C = (py - y) * dx - (px - x) * dy;
    // The zero tests skip directions parallel to the line. For a vertical line at x = 10 and
    // resolution 4, x = 11 is near with a diagonal step of 1, while x = 13 with a step of 3 is
    // not.
    const bool near = (dx != 0 && std::fabs(C / dx) < s) || (dx - dy != 0 && std::fabs(C / (dx - dy)) < s / 2) ||
                      (dx + dy != 0 && std::fabs(C / (-dx - dy)) < s / 2);
    if (!near)
        return false;
    // Distance along the line from the crossing point to the foot of the perpendicular, which
    // relies on the direction having unit length.
    const double D = (x - px) * dx + (y - py) * dy;
    foot[0] = px + D * dx;
    foot[1] = py + D * dy;
    return true;
}
