#pragma once
// What the Landmarks page's grids show of the landmarks in its three slots A, B and C:
// coordinates in millimetres (3-D ones through the isocentre transform), the distances between
// slots of one frame, and the angles of the triangle they form.
#include "resources/mtx.h"
#include "segmentation/landmarks.h"

#include <array>
#include <optional>

struct landmark_grid_values {
    // Per slot: x, y, z in millimetres; none shows as "--.--".
    std::array<std::array<std::optional<double>, 3>, 3> coordinates{};
    std::array<std::optional<double>, 3> distances{};  // AB, AC, BC in millimetres
    std::array<std::optional<double>, 3> angles{};     // degrees at A, B and C
    // Three distinct landmarks in space: the reslice may be placed through them.
    bool locate_allowed = false;
};

// A free slot is null.
landmark_grid_values measure_landmark_slots(const std::array<const landmark*, 3>& slots, const mtx& isocentre);

// The frame a landmark lies in: a 2-D landmark's third number rounded half away from zero,
// -1 for one in space.
long landmark_frame(const landmark& entry);
