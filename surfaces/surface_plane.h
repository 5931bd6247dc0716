#pragma once
// One contour plane of a surface built from contours: the frame's image plane in the world and
// the object's contours in it, with the working grid of the lattice stages.
#include "resources/mtx.h"
#include "resources/sbox.h"
#include "surfaces/distance_field.h"

#include <array>
#include <cstdint>
#include <vector>

struct frame_contours;

// A ridge point of a distance field: grid pixel, value (1/12 pixel, negative outside) and
// match (0 none, 1 matched inside, -1 matched outside).
struct surface_peak {
    std::int16_t x = 0, y = 0, value = 0, match = 0;
};

// Empty lattice bounds, widened by every box they take in.
inline constexpr sbox empty_lattice_bounds{16000, 16000, 0, -16000, -16000, 0};

struct surface_plane {
    mtx transform;                       // image plane (cm) to world: calibration, then pose
    frame_contours* contours = nullptr;  // the object's entry; null for a cover plane
    std::int32_t frame = -1;
    bool grid_waiting = false;               // the contours still wait to be rasterised
    std::vector<std::int16_t> distance_grid;  // the contours' signed distances, once rasterised
    raster_box cover_box;                     // a cover plane's raster, when it has one
    bool field_ready = false;                 // the grid holds the distance field
    std::int32_t layer_count = 0;
    mtx lattice_frame;
    std::int32_t sweep = 0;
    // The lattice over the plane pair ending here, in lattice pixels (x1, y1 inclusive).
    sbox bounds = empty_lattice_bounds;
    std::int32_t grid_width = 1, grid_height = 1;  // lattice nodes across the bounds
    // Where this plane and the next of its sweep cross, in the next plane's lattice pixels.
    bool has_crossing = false;
    std::array<double, 2> crossing_point{}, crossing_direction{};
    std::vector<surface_peak> peaks;
    std::vector<std::array<double, 2>> peak_vectors;  // mean shift to the matches, image pixels
};
