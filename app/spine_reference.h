#pragma once
// The Spine view page's frame of reference of the trunk and its vertebra table, kept in the
// main window: the page's change procedure rewrites them, the 3-D view draws the axes and the
// Cobb construction, and the spine export writes the table.
#include "resources/point3.h"

#include <array>

inline constexpr int spine_vertebra_count = 22;  // C3 .. L5

struct spine_reference {
    bool valid = false;  // both references were found in the last computation
    point3 centre_point;  // cm
    point3 lateral_axis;  // unit, left to right
    point3 axial_axis;    // unit, from the centre towards the upper reference
    point3 dorsal_axis;   // axial x lateral
    point3 cobb_vertex;   // cm, where the tangents at the two end vertebrae meet
    int upper_end = -1;   // vertebra indices of the Cobb end vertebrae, -1 when none
    int lower_end = -1;
};

// Per vertebra: axial rotation (deg), coronal rotation (deg), lateral offset (mm), dorsal
// offset (mm), and whether its three landmarks exist.
struct vertebra_row {
    std::array<double, 4> values{};
    bool complete = false;
};
using vertebra_measures = std::array<vertebra_row, spine_vertebra_count>;
