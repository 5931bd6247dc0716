/*
 * Tests poses and quaternions for finite values within given limits.
 */
#include "positions/tracker_pose_range.h"

#include <cmath>

namespace {

bool within(float value, double limit)
{
    return std::isfinite(value) && std::abs(value) <= limit;
}

}  // namespace

bool pose_within_reach(const pose_t& pose, double reach_cm)
{
    if (!within(pose.x, reach_cm) || !within(pose.y, reach_cm) || !within(pose.z, reach_cm))
        return false;
    // Each axis can pass while the point is out of reach: with 100 cm, (80, 80, 0) lies 113 cm
    // away.
    const double distance = std::sqrt(double(pose.x) * pose.x + double(pose.y) * pose.y + double(pose.z) * pose.z);
    return distance <= reach_cm && within(pose.azimuth, 180.0) && within(pose.elevation, 90.0)
           && within(pose.roll, 180.0);
}

bool unit_quaternion(double w, double x, double y, double z, double tolerance)
{
    // A NaN or infinite component makes the norm non-finite too.
    const double norm = std::sqrt(w * w + x * x + y * y + z * z);
    return std::isfinite(norm) && std::abs(norm - 1.0) <= tolerance;
}
