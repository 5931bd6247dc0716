#pragma once
// An Optitrack rigid-body location as the program's pose.
#include "resources/pose_t.h"

// Location in metres and unit quaternion to centimetres (the x axis mirrored) and
// azimuth, elevation, roll in degrees.
pose_t optitrack_pose_to_euler(float x, float y, float z, float qx, float qy, float qz, float qw);
