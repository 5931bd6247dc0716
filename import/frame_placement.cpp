#include "import/frame_placement.h"

#include "resources/mtx.h"

namespace {

point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

void pose_of_placed_frame(const file_frame_placement& placement, float pose[6])
{
    const point3 x = point3_unit(placement.row);
    const point3 y = point3_unit(point3_sub(placement.column, point3_scale(point3_dot(placement.column, x), x)));
    const point3 axes[3] = {x, y, cross(x, y)};
    mtx m = mtx_identity();
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = axes[r].x;
        m.m[r][1] = axes[r].y;
        m.m[r][2] = axes[r].z;
    }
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
