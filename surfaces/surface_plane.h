#pragma once
// One contour plane of a surface built from contours: the frame's image plane in the world and
// the object's contours in it, with the working grid of the lattice stages.
#include "resources/mtx.h"

#include <cstdint>
#include <vector>

struct frame_contours;

struct surface_plane {
    mtx transform;                       // image plane (cm) to world: calibration, then pose
    frame_contours* contours = nullptr;  // the object's entry; null for a cover plane
    std::int32_t frame = -1;
    bool grid_waiting = false;               // the contours still wait to be rasterised
    std::vector<std::int16_t> distance_grid;  // the contours' signed distances, once rasterised
    std::int32_t layer_count = 0;
    mtx lattice_frame;
    std::int32_t sweep = 0;
};
