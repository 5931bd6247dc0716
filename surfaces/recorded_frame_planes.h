#pragma once
// The planes of the recorded frames as the per-vertex operations on a surface use them: each
// frame's image-to-world transform (pose after the probe calibration) and where a line along
// the frame's normal meets it.
#include "resources/mtx.h"

#include <optional>
#include <vector>

struct recorded_frame_plane {
    mtx image_to_world;
    mtx world_to_image;  // its rigid inverse: z is the distance from the plane along its normal
};

// Where the line through a point along the frame's normal meets the plane: in-plane x and y in
// cm, and the point's signed distance from the plane in cm.
struct plane_projection {
    double x = 0, y = 0, distance = 0;
};

// The image-to-world transform of a frame with `pose`, under the current probe calibration.
mtx recorded_image_to_world(const pose_t& pose);

// Every recorded frame's plane; none when positions are not recorded or a frame lacks its pose
// or its image.
std::optional<std::vector<recorded_frame_plane>> recorded_frame_planes();

plane_projection project_onto_plane(const recorded_frame_plane& plane, const point3& p);
