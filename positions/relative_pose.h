#pragma once
// The pose of one sensor measured against another.
#include "resources/pose_t.h"

// The pose of the transform that applies the probe's pose first, then the inverse of the
// reference's.
pose_t relative_pose(const pose_t& probe, const pose_t& reference);
