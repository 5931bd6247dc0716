#pragma once
// A pose the solvers can use: every coordinate and angle a finite number.
#include "resources/pose_t.h"

#include <cmath>

inline bool finite_pose(const pose_t& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.azimuth) &&
           std::isfinite(p.elevation) && std::isfinite(p.roll);
}
