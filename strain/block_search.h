// Where a block of one image (or volume) matches a search region of another best, by
// normalised cross-correlation, searching coarse to fine: the first pass tries every
// step-th position with every step-th sample, each later pass halves the steps around the
// best position so far, down to a last pass at step 1.
// Images are float arrays, x fastest; rectangles and boxes are half-open and are clipped to
// their images first.
#pragma once

#include "resources/sbox.h"
#include "resources/srect.h"
#include "strain/float_volume.h"

#include <cstdint>

// best_position receives the block's top-left corner in the search image, best_score the
// correlation there (-1 .. 1). Both are left as they were when the clipped block is empty or
// larger than the clipped search region.
void block_search_2d(const float* search, int width, int height, srect search_rect, const float* block,
                     int block_width, int block_height, srect block_rect, int step_x, int step_y,
                     std::int16_t best_position[2], double& best_score);

void block_search_3d(const float* search, int width, int height, int depth, sbox search_box, const float* block,
                     int block_width, int block_height, int block_depth, sbox block_box, int step_x, int step_y,
                     int step_z, std::int16_t best_position[3], double& best_score);

// The common form of both: false, with nothing written, when the search cannot run.
bool search_block(const float_volume& search, const int_box& search_box, const float_volume& block,
                  const int_box& block_box, const int step[3], int best_position[3], double& best_score);
