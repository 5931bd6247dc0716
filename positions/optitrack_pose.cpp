/*
 * Turns a location in metres with a quaternion into a centimetre pose with angles in degrees, and
 * accepts a location when the quaternion has unit length and the converted pose lies within reach.
 */
#include "positions/optitrack_pose.h"

#include "positions/tracker_pose_range.h"

#include <algorithm>
#include <cmath>

pose_t optitrack_pose_to_euler(float x, float y, float z, float qx, float qy, float qz, float qw)
{
    constexpr double degrees_per_radian = 57.29578;
    const double a = qx, b = qy, c = qz, w = qw;
    pose_t pose;
    pose.azimuth = static_cast<float>(std::atan2(-2.0 * (a * b + w * c), 1.0 - 2.0 * (b * b + c * c)) * degrees_per_radian);
    // Rounding can carry the sine just past 1, say to 1.0000001, where asin gives NaN; clamped, it
    // gives 90 degrees.
    pose.elevation = static_cast<float>(std::asin(std::clamp(2.0 * (a * c - w * b), -1.0, 1.0)) * degrees_per_radian);
    pose.roll = static_cast<float>(std::atan2(2.0 * (w * a + b * c), 1.0 - 2.0 * (a * a + b * b)) * degrees_per_radian);
    pose.x = -100.0f * x;
    pose.y = 100.0f * y;
    pose.z = 100.0f * z;
    return pose;
}

bool optitrack_location_valid(float x, float y, float z, float qx, float qy, float qz, float qw)
{
    return unit_quaternion(qw, qx, qy, qz, optitrack_quaternion_tolerance)
           && pose_within_reach(optitrack_pose_to_euler(x, y, z, qx, qy, qz, qw), optitrack_reach_cm);
}
