#pragma once
// An Optitrack rigid-body location as the program's pose.
#include "resources/pose_t.h"

// Location in metres and unit quaternion to centimetres (the x axis mirrored) and
// azimuth, elevation, roll in degrees.
pose_t optitrack_pose_to_euler(float x, float y, float z, float qx, float qy, float qz, float qw);

// Motive's capture volumes are rooms: no body it tracks lies this far from the origin (cm).
inline constexpr double optitrack_reach_cm = 5000.0;
// How far from unit length a reported quaternion may be (single-precision rounding, and more).
inline constexpr double optitrack_quaternion_tolerance = 0.001;

// True when a location is one Motive reports for a tracked body: finite, its quaternion of
// unit length and its position within optitrack_reach_cm.
bool optitrack_location_valid(float x, float y, float z, float qx, float qy, float qz, float qw);
