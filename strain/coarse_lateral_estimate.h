// A coarse, regularised lateral displacement field from block matching of the two envelope
// images, interpolated onto the window grid: lateral motion is too large and too poorly
// sampled to be found window by window from the phase.
#pragma once

#include "strain/displacement_search.h"

struct coarse_block_layout {
    float depth_cm = 0;
    int blocks_along_depth = 1;  // nb
    int initial_block[2], initial_range[2], initial_step[2];
    int growing_block[2], growing_range[2], growing_step[2];
    float axial_spacing = 1;    // s_a, samples
    float lateral_spacing = 1;  // s_l, vectors
};
constexpr int coarse_blocks_across = 9;

// samples: RF samples per vector; sample_rate in MHz; vector_scale in cm.
coarse_block_layout coarse_layout(int samples, double sample_rate, int n_sub, int vectors, double vector_scale,
                                  int half_window);

// The block matching of the current envelope against the reference that the layout asks for,
// over the whole images (n_sub samples x vectors, samples fastest).
block_match_2d_request coarse_block_request(const float* current_envelope, const float* reference_envelope, int n_sub,
                                            int vectors, const coarse_block_layout& layout);

// Match score to fitting weight, 1e-5 .. 1e5.
float block_weight(double score);

// Fills `lateral` (n_rows x n_cols, row index fastest) with the smoothed coarse field, in
// vectors. False (image untouched) when the search or the interpolation cannot run.
bool coarse_lateral_estimate(const float* current_envelope, const float* reference_envelope, int n_sub,
                             int vectors, const coarse_block_layout& layout, double vector_scale, float* lateral,
                             int n_rows, int n_cols);
