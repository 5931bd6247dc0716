/*
 * Computes the plane that results from a drag, an arrow step or a shift along the normal, and
 * places the grid lines. The in-plane moves build their directions from the up vector and the
 * normal; like shift_plane they finish in moved_to, which derives the plane constant and up point
 * from the new centre.
 */
#include "outline/grid_moves.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double grid_half_box = 4.0;

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

// p scaled to the given length; nothing when p has no length to scale.
std::optional<point3> scaled_to(const point3& p, double wanted)
{
    const double l = length(p);
    // Written as a negation so that a NaN length is refused too.
    if (!(l > 0) || !std::isfinite(l))
        return std::nullopt;
    return point3_scale(wanted / l, p);
}

plane_values moved_to(const point3& normal, const point3& centre, const point3& up)
{
    // The constant keeps dot(normal, p) + constant at zero for the new centre.
    return {normal, -point3_dot(centre, normal), centre, point3_add(centre, up)};
}

} // namespace

std::vector<double> grid_lines(double offset)
{
    // An offset of 2.25 starts at 0.25, giving 0.25 to 3.25 upwards and -0.75 to -3.75 downwards.
    const double start = offset - std::trunc(offset);
    std::vector<double> lines;
    for (double x = start; x <= grid_half_box; x += 1)
        lines.push_back(x);
    for (double x = start - 1; x >= -grid_half_box; x -= 1)
        lines.push_back(x);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::optional<plane_values> slide_in_plane(const grid_plane& plane, double dx, double dy)
{
    const std::optional<point3> Vh =
        scaled_to(point3_sub(plane.up_point, plane.centre), plane.height * plane.x_scale / 2);
    if (!Vh)
        return std::nullopt;
    const std::optional<point3> Rh = scaled_to(cross_product(*Vh, plane.normal), plane.width * plane.x_scale / 2);
    if (!Rh)
        return std::nullopt;
    // A width of 200 pixels at 0.05 cm makes Rh 5 cm long, so dx = 0.4 slides the centre 2 cm.
    const point3 c = point3_sub(point3_add(plane.centre, point3_scale(dx, *Rh)), point3_scale(dy, *Vh));
    return moved_to(plane.normal, c, *Vh);
}

std::optional<plane_values> step_in_plane(const grid_plane& plane, double across, double against_up)
{
    const std::optional<point3> up = scaled_to(point3_sub(plane.up_point, plane.centre), 1.0);
    if (!up)
        return std::nullopt;
    // side is not rescaled, so across counts centimetres only for a unit normal perpendicular to
    // up.
    const point3 side = cross_product(*up, plane.normal);
    if (!(length(side) > 0))
        return std::nullopt;
    const point3 c =
        point3_sub(point3_add(plane.centre, point3_scale(across, side)), point3_scale(against_up, *up));
    return moved_to(plane.normal, c, *up);
}

std::optional<point3> normal_drag_step(const grid_plane& plane)
{
    return scaled_to(plane.normal, (plane.width + plane.height) * plane.x_scale / 2);
}

plane_values shift_plane(const grid_plane& plane, const point3& displacement)
{
    return moved_to(plane.normal, point3_add(plane.centre, displacement), point3_sub(plane.up_point, plane.centre));
}

double grid_units_for_step(double cm, double extent_cm)
{
    // With an extent of 10 cm, a step of 1 cm moves the grid 1.6 units.
    return 16 * cm / extent_cm;
}
