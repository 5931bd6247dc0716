/*
 * Carries a measurement from the frame's pixels into the world, first undoing the z turn used for
 * sweeps towards -z.
 */
#include "outline/thickness_line.h"

#include "thickness/thickness.h"

namespace {

double origin_height(const pose_t& pose, const mtx& calibration)
{
    // The calibration is applied first and the pose second, giving the world height of the image
    // origin.
    return mtx_transform_point(mtx_multiply(mtx_from_pose_f(pose), calibration), {0, 0, 0}).z;
}

} // namespace

thickness_line_geometry thickness_line(const thickness& measurement, const pose_t& frame_pose, const mtx& calibration,
                                       const pose_t* first_pose, const pose_t* second_pose, double x_scale,
                                       double y_scale)
{
    point3 at{measurement.centre[0], measurement.centre[1], measurement.centre[2]};
    point3 along{measurement.direction[0], measurement.direction[1], measurement.direction[2]};
    if (first_pose && second_pose && origin_height(*first_pose, calibration) > origin_height(*second_pose, calibration)) {
        // Point and direction must turn together, or the line would lean away from its own point.
        at.z = -at.z;
        along.z = -along.z;
    }
    const mtx to_world = mtx_multiply(mtx_from_pose_f(frame_pose), calibration);
    const point3 origin = mtx_transform_point(to_world, {0, 0, 0});
    // The z component has no scale of its own and takes the x scale. Subtracting the transformed
    // origin removes the translation, leaving the direction only rotated.
    return {mtx_transform_point(to_world, {at.x * x_scale, at.y * y_scale, at.z * x_scale}),
            point3_sub(mtx_transform_point(to_world, along), origin)};
}
