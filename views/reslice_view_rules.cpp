/*
 * Picks the entry a view shows and turns arrow keys into changes of plane or frame. The arrow
 * functions only describe a step, chosen by the entry shown: frames when there is none, turns for
 * entry 0 in the centre view, moves along the normal otherwise. stepped_plane and stepped_frame
 * then work out the result and return it, leaving their inputs unchanged.
 */
#include "views/reslice_view_rules.h"

#include "reslice/reslice_info.h"

#include <cmath>
#include <numbers>

namespace {

using vec3 = std::array<double, 3>;

vec3 add(const vec3& a, const vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
vec3 sub(const vec3& a, const vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
vec3 scaled(const vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double dot(const vec3& a, const vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
vec3 cross(const vec3& a, const vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector stays as it is.
vec3 unit(const vec3& a)
{
    const double length = std::sqrt(dot(a, a));
    return length > 0.0 ? scaled(a, 1.0 / length) : a;
}

bool present(const reslice_info& entry) { return entry.owner != nullptr; }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

plane_step frame_step_for(plane_arrow key)
{
    plane_step step;
    step.frame_step = key == plane_arrow::left || key == plane_arrow::down ? -1 : 1;
    return step;
}

// Left and down go backwards along the normal, right and up forwards; imported volume data
// steps up and down by its slice spacing when that is known.
plane_step move_step(plane_arrow key, double c, const key_settings& settings)
{
    // The slice spacing replaces the distance for up and down only; left and right keep the one
    // passed in.
    const bool vertical = key == plane_arrow::up || key == plane_arrow::down;
    if (vertical && settings.dicom_slice_spacing > 0.0)
        c = settings.dicom_slice_spacing;
    plane_step step;
    step.move = key == plane_arrow::left || key == plane_arrow::down ? -c : c;
    return step;
}

plane_step turn_step(plane_arrow key, bool shift, double rho)
{
    plane_step step;
    // With shift, all four arrows turn the plane about its own normal; without it they tilt the
    // normal itself. Each key sets a single angle.
    if (shift)
        step.q = key == plane_arrow::left || key == plane_arrow::down ? rho : -rho;
    else if (key == plane_arrow::left || key == plane_arrow::right)
        step.a = key == plane_arrow::left ? -rho : rho;
    else
        step.t = key == plane_arrow::up ? rho : -rho;
    return step;
}

} // namespace

int centre_shown_entry(const reslice_info* entries)
{
    // The order is the preference: the first entry present wins, so entry 2 shows only when 0, 3
    // and 4 are absent.
    for (int e : {0, 3, 4, 2})
        if (present(entries[e]))
            return e;
    return no_shown_entry;
}

int corner_shown_entry(const reslice_info* entries)
{
    return present(entries[corner_entry]) ? corner_entry : no_shown_entry;
}

bool panorama_is_shown(bool panorama_present, int shown_entry, bool panoramic)
{
    return panorama_present && (shown_entry == no_shown_entry || panoramic);
}

double usable_zoom(double zoom)
{
    return std::isfinite(zoom) && zoom > 0.0 ? zoom : 1.0;
}

int centred_scroll(int zoomed, int client)
{
    // An image that fits, even exactly, gives -1 rather than an offset; 500 pixels in a window of
    // 300 give 100.
    return zoomed > client ? (zoomed - client) / 2 : -1;
}

plane_step centre_arrow_step(int shown_entry, plane_arrow key, bool shift, const key_settings& settings)
{
    if (shown_entry == no_shown_entry)
        return frame_step_for(key);
    if (shown_entry == 0)
        return turn_step(key, shift, radians(settings.rotation_degrees));
    return move_step(key, settings.movement_pixels * settings.mean_pixel_size, settings);
}

plane_step corner_arrow_step(int shown_entry, plane_arrow key, const key_settings& settings)
{
    if (shown_entry == no_shown_entry)
        return frame_step_for(key);
    return move_step(key, settings.mean_pixel_size, settings);
}

// Moves the centre along the old normal, then turns by a about the up direction, by t about the
// side vector s, and by q about the new normal. Each turn builds on the one before, so their order
// matters. The new up point lies one unit from the centre, whatever its distance was.
plane_pose stepped_plane(const reslice_info& entry, const plane_step& step)
{
    const vec3& n = entry.normal;
    const vec3 u = unit(sub(entry.up_point, entry.centre));
    const vec3 centre = add(entry.centre, scaled(n, step.move));
    const vec3 s = unit(cross(u, n));
    const vec3 n1 = unit(sub(scaled(n, std::cos(step.a)), scaled(s, std::sin(step.a))));
    const vec3 n2 = unit(add(scaled(n1, std::cos(step.t)), scaled(u, std::sin(step.t))));
    const vec3 w = unit(sub(scaled(cross(n2, s), std::cos(step.q)), scaled(s, std::sin(step.q))));
    plane_pose pose;
    pose.normal = n2;
    // Uses the new normal and the moved centre, so that n·x + k = 0 holds there: normal (0, 0, 1)
    // with the centre at z = 2.5 gives -2.5.
    pose.plane_constant = -dot(n2, centre);
    pose.centre = centre;
    pose.up_point = add(centre, w);
    return pose;
}

// Only the sign of the step counts. The answer is -1 when there is nowhere to go: a step of 0,
// back from frame 0, or forward from frame 9 of 10.
long stepped_frame(long current, long frames, int step)
{
    if (step < 0 && current > 0)
        return current - 1;
    if (step > 0 && current < frames - 1)
        return current + 1;
    return -1;
}
