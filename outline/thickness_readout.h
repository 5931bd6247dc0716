#pragma once
// Where the Measure tool measures cortical thickness for a point picked on a surface: the
// recorded frame whose image plane lies nearest the point, and the point and surface normal
// carried into that frame's pixels.
#include "resources/mtx.h"
#include "resources/point3.h"
#include "thickness/thickness_measure.h"

#include <optional>
#include <vector>

// `poses` holds each recorded frame's pose, null for a frame without one (skipped). The sweep
// direction compares the first two posed frames; when it runs towards -z the z components
// turn round, and with fewer than two posed frames they stay. None without a posed frame.
// Only the frame, point and direction of the request are filled.
std::optional<thickness_request> thickness_request_at(const point3& p, const point3& n,
                                                      const std::vector<const pose_t*>& poses, const mtx& calibration,
                                                      double x_scale, double y_scale);
