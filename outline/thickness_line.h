#pragma once
// Where the outline view draws the current cortical thickness measurement: its point and
// direction carried from the measured frame's image plane into the world.
#include "resources/mtx.h"
#include "resources/point3.h"

struct thickness;

struct thickness_line_geometry {
    point3 point;      // world cm
    point3 direction;  // world, as measured (unit in the frame)
};

// `frame_pose` carries the image plane (through `calibration`) of the measured frame. When
// both first poses are known and the sweep runs towards -z (frame 0's origin above frame 1's),
// the measured z components turn round; without them no turn is made.
thickness_line_geometry thickness_line(const thickness& measurement, const pose_t& frame_pose, const mtx& calibration,
                                       const pose_t* first_pose, const pose_t* second_pose, double x_scale,
                                       double y_scale);
