#pragma once
// How one frame's pixel grid lies on another frame's plane, seen along their mean normal.
#include "resources/mtx.h"

// Position in the target frame's pixels of the source frame's pixel (0, 0), and its steps per
// source row and per source column.
struct plane_mapping {
    double u0 = 0, v0 = 0;
    double du_row = 0, dv_row = 1;
    double du_col = 1, dv_col = 0;
};

// The source pixels (0, 0), (0, 1) and (1, 0) carried into the world by `source`, then along the
// normalised sum of both image normals onto the plane of `target`.
plane_mapping map_between_planes(const mtx& source, const mtx& target, double x_scale, double y_scale);
