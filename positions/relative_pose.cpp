/*
 * Takes the probe's pose into the reference's frame through matrices, then splits the product back
 * into position and angles.
 */
#include "positions/relative_pose.h"

#include "resources/mtx.h"

pose_t relative_pose(const pose_t& probe, const pose_t& reference)
{
    const mtx m = mtx_multiply(mtx_inverse_from_pose_f(reference), mtx_from_pose_f(probe));
    double x, y, z, azimuth, elevation, roll;
    mtx_to_pose(m, x, y, z, azimuth, elevation, roll);
    // Braces reject implicit narrowing, hence the casts.
    return {static_cast<float>(x),       static_cast<float>(y),         static_cast<float>(z),
            static_cast<float>(azimuth), static_cast<float>(elevation), static_cast<float>(roll)};
}
