// Block matching over a grid of nodes: one integer displacement and one correlation score per
// node of a regular grid over a region of the first image (or volume), found in the second.
// A few seed nodes are searched widely; the displacement then spreads from node to node in
// order of match quality, each node refining what a better-matched neighbour handed it with a
// narrow search; finally the seeds vote, and nodes of seeds that won few nodes are matched
// again from the majority.
#pragma once

#include "resources/sbox.h"
#include "resources/srect.h"
#include "strain/float_volume.h"

#include <cstdint>
#include <vector>

// Sizes, ranges and steps per axis (x, y, z); the 2-D matcher ignores z.
struct grid_match_settings {
    int seed_block[3] = {1, 1, 1}, seed_range[3] = {0, 0, 0}, seed_step[3] = {1, 1, 1};
    int growth_block[3] = {1, 1, 1}, growth_range[3] = {0, 0, 0}, growth_step[3] = {1, 1, 1};
    int nodes[3] = {1, 1, 1};
};

// Per node, x fastest: the centre of its block in the first image, the displacement (the
// matched corner in the second image minus the block's corner in the first) and the score;
// two coordinates per node in 2-D, three in 3-D. Nodes no seed reached stay zero.
struct grid_match_result {
    std::vector<std::int16_t> centres, displacements;
    std::vector<double> scores;
};

// False, with the result untouched, when the first region is empty after clipping or the
// second differs from it in size.
bool block_match_2d(const float* first, int width, int height, srect first_region, const float* second,
                    int second_width, int second_height, srect second_region, const grid_match_settings& settings,
                    grid_match_result& result);

// False, with the result untouched, when either region is empty after clipping; their sizes
// may differ.
bool block_match_3d(const float* first, int width, int height, int depth, sbox first_region, const float* second,
                    int second_width, int second_height, int second_depth, sbox second_region,
                    const grid_match_settings& settings, grid_match_result& result);
