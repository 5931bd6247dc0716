/*
 * Cuts spheres and other convex solids with image planes and files the outlines as contours of the
 * recording in memory. Both section functions work in centimetres along the plane's first two axes
 * and turn to pixels only when a vertex is stored. A sphere's circle is computed directly; any
 * other solid is known only through its inside test, so its boundary is searched for. The phantom
 * functions share `res` and `frame_buffer`, which must hold a recording before contours can be
 * added to it.
 */
#include "tools/contour_sections.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "tools/synthetic_recording.h"

#include <cmath>
#include <numbers>

namespace {

// Rows 0 to 2 are read as the plane's axes and row 3 as its origin, so a matrix laid out by
// columns would give wrong sections.
point3 row(const mtx& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

point3 plane_point(const section_plane& p, double u, double v)
{
    return point3_add(row(p.transform, 3), point3_add(point3_scale(u, row(p.transform, 0)), point3_scale(v, row(p.transform, 1))));
}

// World cm along the plane's axes to pixels (the axes are orthonormal).
point2 to_pixels(const section_plane& p, double u, double v)
{
    return {u / p.x_scale, v / p.y_scale};
}

} // namespace

std::optional<contour> sphere_section(const section_plane& plane, const point3& centre, double radius, int points)
{
    const point3 offset = point3_sub(centre, row(plane.transform, 3));
    const double d = point3_dot(offset, row(plane.transform, 2));
    // `d` is the signed distance from the plane to the centre. A plane that just touches the
    // sphere counts as a miss, so the root below is taken of a positive number.
    if (std::fabs(d) >= radius)
        return std::nullopt;
    const double u0 = point3_dot(offset, row(plane.transform, 0)), v0 = point3_dot(offset, row(plane.transform, 1));
    // By Pythagoras: a sphere of radius 2 cut 1.2 from its centre gives a circle of radius 1.6.
    const double r = std::sqrt(radius * radius - d * d);
    contour c;
    c.closed = true;
    for (int k = 0; k < points; ++k) {
        const double a = 2 * std::numbers::pi * k / points;
        // The last vertex stops one step short of the first; `closed` stands for the joining edge.
        c.points.push_back(to_pixels(plane, u0 + r * std::cos(a), v0 + r * std::sin(a)));
    }
    return c;
}

std::optional<contour> convex_section(const section_plane& plane, const std::function<bool(const point3&)>& inside,
                                      const point3& near, double reach, int points)
{
    // An inside point of the plane: the mean of the inside points of a grid round `near`.
    const point3 offset = point3_sub(near, row(plane.transform, 3));
    const double uc = point3_dot(offset, row(plane.transform, 0)), vc = point3_dot(offset, row(plane.transform, 1));
    constexpr int grid = 80;
    double su = 0, sv = 0;
    int found = 0;
    for (int i = 0; i <= grid; ++i)
        for (int j = 0; j <= grid; ++j) {
            // The 81 x 81 samples run from -reach to +reach on each axis, reach / 40 apart.
            const double u = uc + reach * (2.0 * i / grid - 1), v = vc + reach * (2.0 * j / grid - 1);
            if (inside(plane_point(plane, u, v))) {
                su += u;
                sv += v;
                ++found;
            }
        }
    // A section so small that fewer than four samples hit it is reported as none, even though the
    // plane does cut the solid.
    if (found < 4)
        return std::nullopt;
    // Convexity guarantees that the mean of inside points is itself inside, which the search along
    // the rays relies on.
    const double u0 = su / found, v0 = sv / found;
    contour c;
    c.closed = true;
    for (int k = 0; k < points; ++k) {
        const double a = 2 * std::numbers::pi * k / points;
        // `lo` stays inside and `hi` stays at or past the boundary. Two points within `reach` of
        // `near` are at most 2 * reach apart, so the first `hi` is far enough. Sixty halvings
        // narrow the gap to the limit of a double.
        double lo = 0, hi = 2 * reach;
        for (int step = 0; step < 60; ++step) {
            const double mid = (lo + hi) / 2;
            (inside(plane_point(plane, u0 + mid * std::cos(a), v0 + mid * std::sin(a))) ? lo : hi) = mid;
        }
        c.points.push_back(to_pixels(plane, u0 + lo * std::cos(a), v0 + lo * std::sin(a)));
    }
    return c;
}

std::function<bool(const point3&)> capped_cylinder(const point3& a, const point3& b, double r)
{
    const point3 axis = point3_sub(b, a);
    const double length = std::sqrt(point3_dot(axis, axis));
    const point3 unit = point3_scale(1 / length, axis);
    // The captures are copies, so the test outlives the arguments. `a` and `b` must differ, as the
    // axis is divided by its length. The end caps count as inside, the curved side does not.
    return [=](const point3& p) {
        const point3 q = point3_sub(p, a);
        const double t = point3_dot(q, unit);
        if (t < 0 || t > length)
            return false;
        const point3 radial = point3_sub(q, point3_scale(t, unit));
        return point3_dot(radial, radial) < r * r;
    };
}

int add_phantom_sphere_contours(int points)
{
    contour_object* objects = res->object->current_value();
    if (!objects || !frame_buffer)
        return 0;
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    section_plane plane;
    plane.x_scale = res->xscale->read();
    plane.y_scale = res->yscale->read();
    const auto spheres = synthetic_phantom_spheres();
    int written = 0;
    const long frames = res->buf_frames->read();
    for (std::int32_t f = 0; f < frames; ++f) {
        // Frames without a pose have no place in the world and get no contours.
        const pose_handle pose = frame_buffer->positioncp(f);
        if (!pose)
            continue;
        // The calibration is the same for the whole recording, so only the pose changes from frame
        // to frame.
        plane.transform = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration);
        for (std::size_t s = 0; s < spheres.size(); ++s)
            if (auto c = sphere_section(plane, {spheres[s].centre[0], spheres[s].centre[1], spheres[s].centre[2]},
                                        spheres[s].radius, points)) {
                // Sphere s goes to object s, so there must be at least as many objects as spheres.
                objects[s].add_contour(f, *c);
                ++written;
            }
    }
    return written;
}

int write_contour_phantom_recording(const wxString& path, const synthetic_recording_options& options)
{
    constexpr int points_per_contour = 256;
    // The recording comes first because it supplies the frames and poses that the contours are cut
    // with; saving comes last so that the file includes them.
    make_synthetic_recording(options);
    const int written = add_phantom_sphere_contours(points_per_contour);
    return write_current_recording(path) ? written : -1;
}
