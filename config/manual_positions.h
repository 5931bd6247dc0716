#pragma once
// Synthetic poses for data recorded without a position sensor: a translation along one image
// axis and a rotation about one image axis, each spread evenly over the frames.
#include "resources/pose_t.h"

#include <cstdint>
#include <vector>

struct manual_motion {
    std::int64_t translate_axis = 0;  // 0 none, 1 elevational, 2 lateral, 3 axial
    std::int64_t span_mm = 0;         // translation from the first to the last frame
    std::int64_t rotate_axis = 0;     // 0 none, 1 lateral, 2 axial, 3 elevational
    std::int64_t angle_degrees = 0;   // rotation from the first to the last frame
    std::int64_t radius_mm = 0;       // offset of the image from the rotation axis
};

// The pose of each of `frames` frames: the fixed offset, then i rotation steps about an axis
// through the origin, then i translation steps. A spacing of exactly 0 spreads the span over
// the frames; a single frame has the offset alone, and no frames give no poses.
std::vector<pose_t> manual_poses(const manual_motion& motion, std::int64_t frames, double image_width_cm, double spacing_mm);
