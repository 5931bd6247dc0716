/*
 * Converts between world points and a reslice's pixel coordinates. plane_axes_of turns a
 * description into an origin and three axes, which the two conversions then use; they undo each
 * other only while those axes are orthonormal and the scale is non-zero.
 */
#include "reslice/reslice_geometry.h"

point3 point3_cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

point3 to_point3(const std::array<double, 3>& a)
{
    return {a[0], a[1], a[2]};
}

std::array<double, 3> to_array(const point3& p)
{
    return {p.x, p.y, p.z};
}

plane_axes plane_axes_of(const reslice_info& plane, double scale)
{
    plane_axes axes;
    axes.normal = point3_unit(to_point3(plane.normal));
    const point3 centre = to_point3(plane.centre);
    axes.up = point3_unit(point3_sub(to_point3(plane.up_point), centre));
    axes.right = point3_cross(axes.up, axes.normal);
    axes.scale = scale;
    // Steps back half the image from its centre: 512 pixels at scale 0.1 give 25.6 units along
    // each axis.
    axes.origin = point3_sub(centre, point3_add(point3_scale(plane.width * scale / 2, axes.right),
                                                point3_scale(plane.height * scale / 2, axes.up)));
    return axes;
}

// Only x and y are scaled; z is already a world distance.
point3 pixel_to_world(const plane_axes& axes, double x, double y, double z)
{
    return point3_add(axes.origin, point3_add(point3_scale(axes.scale * x, axes.right),
                                              point3_add(point3_scale(axes.scale * y, axes.up),
                                                         point3_scale(z, axes.normal))));
}

point3 world_to_pixel(const plane_axes& axes, const point3& p)
{
    const point3 d = point3_sub(p, axes.origin);
    return {point3_dot(axes.right, d) / axes.scale, point3_dot(axes.up, d) / axes.scale, point3_dot(axes.normal, d)};
}
