#pragma once
// The values a tracker can report: a pose outside them did not come from the device (noise,
// a broken record) and is never published as seen.
#include "resources/pose_t.h"

// True when all six values are finite, the position lies no farther than `reach_cm` from the
// tracker's origin, azimuth and roll lie within ±180° and elevation within ±90°.
bool pose_within_reach(const pose_t& pose, double reach_cm);

// True when the quaternion (w, x, y, z) is finite and of unit length within `tolerance`.
bool unit_quaternion(double w, double x, double y, double z, double tolerance);
