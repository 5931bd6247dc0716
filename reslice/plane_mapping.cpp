/*
 * Finds the affine map from one image plane's pixels to another's by projecting three source
 * pixels along the planes' summed normals.
 */
#include "reslice/plane_mapping.h"

#include <cmath>

plane_mapping map_between_planes(const mtx& source, const mtx& target, double x_scale, double y_scale)
{
    point3 n{source.m[2][0] + target.m[2][0], source.m[2][1] + target.m[2][1], source.m[2][2] + target.m[2][2]};
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length != 0)
        n = {n.x / length, n.y / length, n.z / length};
    const point3 image_points[3] = {{0, 0, 0}, {0, y_scale, 0}, {x_scale, 0, 0}};
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        const point3 hit = mtx_intersect_plane(mtx_transform_point(source, image_points[i]), n, target);
        u[i] = hit.x / x_scale;
        v[i] = hit.y / y_scale;
    }
    // The offset comes first, then the change per source row, then per source column, matching the
    // order of image_points.
    return {u[0], v[0], u[1] - u[0], v[1] - v[0], u[2] - u[0], v[2] - v[0]};
}
