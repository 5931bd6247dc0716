/*
 * Maps a world point and normal into the nearest frame, the opposite way to the thickness line's
 * drawing. One pass over the poses finds that frame and notes the first two heights, from which
 * the sign of z is settled afterwards.
 */
#include "outline/thickness_readout.h"

#include <cmath>

namespace {

mtx world_to_frame(const pose_t& pose, const mtx& calibration)
{
    // The rigid inverse holds only for a rotation plus translation, so neither pose nor
    // calibration may contain scaling.
    return mtx_rigid_inverse(mtx_multiply(mtx_from_pose_f(pose), calibration));
}

} // namespace

std::optional<thickness_request> thickness_request_at(const point3& p, const point3& n,
                                                      const std::vector<const pose_t*>& poses, const mtx& calibration,
                                                      double x_scale, double y_scale)
{
    std::optional<std::size_t> nearest;
    mtx nearest_map;
    double smallest = 0;
    std::vector<double> heights;  // the translation's z of the first two posed frames' maps
    for (std::size_t i = 0; i < poses.size(); ++i) {
        if (!poses[i])
            continue;
        const mtx w = world_to_frame(*poses[i], calibration);
        if (heights.size() < 2)
            heights.push_back(w.m[3][2]);
        // In frame coordinates the image plane is z = 0, so |z| is the point's distance from it.
        // On a tie the earlier frame stays.
        const double depth = std::fabs(mtx_transform_point(w, p).z);
        if (!nearest || depth < smallest) {
            nearest = i;
            nearest_map = w;
            smallest = depth;
        }
    }
    if (!nearest)
        return std::nullopt;
    // These heights come from inverse maps, so their sign is reversed: unrotated frames at world z
    // 1 and 0 give -1 and 0, a positive sweep, and z turns round.
    const double sweep = heights.size() == 2 ? heights[1] - heights[0] : 0.0;
    const point3 q = mtx_transform_point(nearest_map, p);
    const point3 origin{nearest_map.m[3][0], nearest_map.m[3][1], nearest_map.m[3][2]};
    // Taking away the mapped origin leaves the normal rotated but not shifted.
    const point3 d = point3_sub(mtx_transform_point(nearest_map, n), origin);
    const double turn = sweep > 0 ? -1.0 : 1.0;
    thickness_request request;
    request.frame = static_cast<int>(*nearest);
    // Converts cm to pixels; z is divided by the x scale, matching the multiplication made when
    // the line is drawn.
    request.point = {q.x / x_scale, q.y / y_scale, turn * q.z / x_scale};
    request.direction = {d.x, d.y, turn * d.z};
    return request;
}
