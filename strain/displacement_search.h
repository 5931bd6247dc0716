// The block-matching displacement search and its interpolation onto finer grids, which RF
// processing provides. Until it is installed a stand-in reports once and gives nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct image_rect {
    int first_sample, first_vector, samples, vectors;
};

struct block_match_2d_request {
    const float* image_a;
    int samples_a, vectors_a;
    image_rect rect_a;
    const float* image_b;
    int samples_b, vectors_b;
    image_rect rect_b;
    // (samples, vectors) pairs
    int initial_block[2], initial_range[2], initial_step[2];
    int growing_block[2], growing_range[2], growing_step[2];
    int grid[2];  // blocks along samples, along vectors
};

struct block_match_2d_result {
    std::vector<int> positions;
    std::vector<std::int16_t> offsets;  // pairs (along samples, along vectors) per block
    std::vector<double> scores;         // 0 .. 1 per block
};

class displacement_search {
public:
    virtual ~displacement_search() = default;
    // Fills the result for every block of the grid, samples index fastest; false when the
    // search cannot run.
    virtual bool block_match_2d(const block_match_2d_request& request, block_match_2d_result& result) = 0;
    // The coarse field (samples x vectors counts) interpolated at every point of the output.
    virtual bool estimate_displacement_2d(const float* coarse, int coarse_samples, int coarse_vectors,
                                          image_rect coarse_rect, float* output, int output_samples,
                                          int output_vectors, image_rect output_rect) = 0;
};

displacement_search& installed_displacement_search();
// Installing null brings the stand-in back.
void install_displacement_search(std::unique_ptr<displacement_search> search);
