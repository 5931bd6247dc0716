/*
 * Vets the axis directions of a file and turns a placed frame into a pose. The pose step makes no
 * checks of its own, so axes_fault has to pass the directions first.
 */
#include "import/frame_placement.h"

#include "resources/mtx.h"

#include <algorithm>
#include <cmath>

namespace {

point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

bool finite(const point3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

wxString axes_fault(const std::vector<point3>& axes, const wxString& what)
{
    // Every axis is checked alone before any pair, because the pair tests divide by the lengths.
    for (std::size_t a = 0; a < axes.size(); ++a) {
        if (!finite(axes[a]))
            return wxString::Format("%s that are not numbers (axis %zu)", what, a + 1);
        if (length(axes[a]) == 0)
            return wxString::Format("%s of length zero (axis %zu)", what, a + 1);
    }
    for (std::size_t a = 0; a < axes.size(); ++a)
        for (std::size_t b = a + 1; b < axes.size(); ++b) {
            const point3 u = point3_unit(axes[a]);
            const point3 v = point3_unit(axes[b]);
            // The cross product of unit vectors is the sine of their angle. This test comes before
            // the cosine test, which would otherwise report parallel axes as a shear.
            if (length(cross(u, v)) < square_axes_tolerance)
                return wxString::Format("%s that are parallel (axes %zu and %zu, spanning no volume)", what, a + 1,
                                        b + 1);
            const double cosine = point3_dot(u, v);
            if (std::abs(cosine) > square_axes_tolerance)
                return wxString::Format("%s that are not square to each other (axes %zu and %zu meet at %.4g "
                                        "degrees, a shear that no frame can hold)",
                                        what, a + 1, b + 1, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / M_PI);
        }
    return {};
}

void pose_of_placed_frame(const file_frame_placement& placement, float pose[6])
{
    const point3 x = point3_unit(placement.row);
    // Taking away the part of `column` that lies along `x` leaves a square pair, so the matrix is
    // a pure rotation.
    const point3 y = point3_unit(point3_sub(placement.column, point3_scale(point3_dot(placement.column, x), x)));
    const point3 axes[3] = {x, y, cross(x, y)};
    mtx m = mtx_identity();
    // Axes fill the matrix rows; the position goes in the fourth row.
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = axes[r].x;
        m.m[r][1] = axes[r].y;
        m.m[r][2] = axes[r].z;
    }
    // Half a pixel back along both axes: with 0.5 mm pixels and a centre at 0, the corner is at
    // -0.25 mm, stored as -0.025 cm.
    const point3 corner = point3_sub(placement.first_pixel_centre,
                                     point3_add(point3_scale(placement.x_mm / 2, x), point3_scale(placement.y_mm / 2, y)));
    m.m[3][0] = corner.x / 10;
    m.m[3][1] = corner.y / 10;
    m.m[3][2] = corner.z / 10;
    double p[6];
    mtx_to_pose(m, p[0], p[1], p[2], p[3], p[4], p[5]);
    for (int k = 0; k < 6; ++k)
        pose[k] = float(p[k]);
}
