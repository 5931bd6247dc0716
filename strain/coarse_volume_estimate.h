// The coarse, regularised lateral and elevational displacement between two motor volumes,
// from block matching of their envelopes, interpolated onto the tracking grid: the fine
// tracking then starts each point from it instead of searching sideways.
#pragma once

#include "strain/motor_volume_geometry.h"

// Sizes, ranges and steps as (samples, vectors, frames).
struct coarse_volume_layout {
    int initial_block[3], initial_range[3], initial_step[3];
    int growing_block[3], growing_range[3], growing_step[3];
    int grid[3];           // points along depth, across, along the sweep
    double spacing[3];     // cm between points; 0 along the sweep when it has no spacing
};

coarse_volume_layout coarse_volume_layout_for(const motor_volume_geometry& g);

// Fills the lateral grid (vectors) and the elevational grid (frames), each heights x cols x
// planes with rows fastest, where they are given (null to skip). The envelopes are
// sub-sampled samples x vectors x frames. False, with the grids untouched, when the search
// cannot run.
bool coarse_volume_estimate(const float* later_envelope, const float* earlier_envelope, const motor_volume_geometry& g,
                            float* lateral, float* elevational);
