/*
 * Works out slider values, crop items, control states and plane moves for the Ortho and Reslice
 * pages. The functions keep no state and touch no controls: a page passes in what it knows and
 * applies the result. The small vector helpers serve the plane functions, which return a new
 * placement and leave the given one unchanged.
 */
#include "view_pages/reslice_page_rules.h"

#include <algorithm>
#include <cmath>

double slab_value_of_position(int position)
{
    const double p = position;
    // The square gives fine steps for thin slabs: position 10 is 0.5 mm, 20 is 2 mm and 200 is 200
    // mm.
    return p * p / 4000.0;
}

int position_of_slab_value(double t)
{
    // Written as a negation so that NaN also gives 0 and never reaches the integer cast.
    if (!(t > 0))
        return 0;
    return static_cast<int>(std::sqrt(4000.0 * t));
}

double slab_millimetres(double t)
{
    return 20.0 * t;
}

wxString slider_value_text(double value)
{
    return wxString::Format(" %5.2lf  ", value);
}

std::vector<crop_item> crop_choice_items(const std::vector<wxString>& names, const std::vector<bool>& has_surface)
{
    std::vector<crop_item> items{{"(none)", crop_none}};
    // Lists of unequal length are read only as far as the shorter one.
    const std::size_t count = std::min(names.size(), has_surface.size());
    for (std::size_t i = 0; i < count; ++i)
        if (has_surface[i])
            items.push_back({names[i], static_cast<int>(i)});
    // "(none)" is already in the list, so two items mean at least one object. With surfaces
    // {false, true} the values are -1, 1 and -2: an object keeps its own index.
    if (items.size() >= 2)
        items.push_back({"(all)", crop_all});
    return items;
}

sweep_control_states sweep_controls(int sweeps, bool contours, bool use_partitioning, bool single_sweep,
                                    long shown_sweep)
{
    const bool several = sweeps >= 2 && !contours;
    sweep_control_states s{};
    s.adjustment_enabled = several && use_partitioning;
    s.partitioning_enabled = several;
    s.number_enabled = several && single_sweep;
    s.single_sweep_enabled = several;
    // Without sweeps the range is 0 to 0, which is still not inverted.
    s.number_min = sweeps < 1 ? 0 : 1;
    s.number_max = sweeps < 1 ? 0 : sweeps;
    // The shown sweep counts from 0: with 4 sweeps, 3 gives 4, while 4 is outside and gives -1.
    s.number_value = shown_sweep >= 0 && shown_sweep < sweeps ? static_cast<int>(shown_sweep) + 1 : -1;
    return s;
}

namespace {

vec3 minus(const vec3& a, const vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

vec3 plus(const vec3& a, const vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

vec3 scaled(double s, const vec3& a)
{
    return {s * a[0], s * a[1], s * a[2]};
}

double dot(const vec3& a, const vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

vec3 cross(const vec3& a, const vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The part of `direction` across the unit normal; false when there is none to speak of.
bool across_normal(const vec3& direction, const vec3& normal, vec3& across)
{
    const double length = std::sqrt(dot(direction, direction));
    across = minus(direction, scaled(dot(direction, normal), normal));
    const double remaining = std::sqrt(dot(across, across));
    // The limit is relative to the length of the direction, so the units do not matter. Zero and
    // non-finite directions fail as well.
    return std::isfinite(remaining) && length > 0 && remaining > 1e-9 * length;
}

} // namespace

plane_placement flipped_plane(const plane_placement& plane)
{
    plane_placement flipped = plane;
    flipped.normal = scaled(-1, plane.normal);
    // The constant changes sign with the normal, so the same points still satisfy n·x + c = 0.
    flipped.plane_constant = -plane.plane_constant;
    return flipped;
}

plane_placement rotated_half_turn(const plane_placement& plane)
{
    plane_placement turned = plane;
    // With centre (1, 2, 3), the up point (1, 3, 3) becomes (1, 1, 3).
    turned.up_point = minus(scaled(2, plane.centre), plane.up_point);
    return turned;
}

plane_placement plane_through_landmarks(const vec3& p1, const vec3& given_p2, const vec3& p3, const plane_placement& current)
{
    const vec3 p2 = given_p2 == p1 ? plus(p1, {0, 1, 0}) : given_p2;
    // The operand order decides which side is seen: p1 at the origin, p2 (0, -1, 0) and p3 (1, 0,
    // 0) give the normal (0, 0, -1).
    vec3 n = cross(minus(p1, p3), minus(p1, p2));
    const double length = std::sqrt(dot(n, n));
    if (length > 0 && std::isfinite(length))
        n = scaled(1 / length, n);
    else
        n = {0, 0, 1};
    plane_placement plane{n, -dot(n, p1), p1, minus(scaled(2, p1), p2)};
    vec3 up;
    // Fails, for example, when the landmarks lie along z: the substitute normal is then parallel
    // to the up direction.
    if (across_normal(minus(plane.up_point, p1), n, up))
        return plane;
    // An up direction along the normal cannot be drawn: the plane's current one takes its place.
    if (!across_normal(minus(current.up_point, current.centre), n, up) && !across_normal({0, 1, 0}, n, up))
        across_normal({1, 0, 0}, n, up);
    plane.up_point = plus(p1, up);
    return plane;
}
