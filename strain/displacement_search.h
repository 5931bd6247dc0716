// The block-matching displacement search and the interpolation of its coarse field onto finer
// grids, as the strain pipelines call them: images of samples x vectors (x frames), samples
// fastest. The installed search is the block matcher itself; tests may install a double.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct image_rect {
    int first_sample, first_vector, samples, vectors;
};

struct volume_box {
    int first_sample, first_vector, first_frame, samples, vectors, frames;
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
    std::vector<std::int16_t> positions;  // block centres in image A, pairs as the offsets
    std::vector<std::int16_t> offsets;    // pairs (along samples, along vectors) per block
    std::vector<double> scores;           // 0 .. 1 per block
};

struct block_match_3d_request {
    const float* volume_a;
    int samples_a, vectors_a, frames_a;
    volume_box box_a;
    const float* volume_b;
    int samples_b, vectors_b, frames_b;
    volume_box box_b;
    // (samples, vectors, frames) triples
    int initial_block[3], initial_range[3], initial_step[3];
    int growing_block[3], growing_range[3], growing_step[3];
    int grid[3];  // points along samples, vectors, frames
};

struct block_match_3d_result {
    std::vector<std::int16_t> positions;  // point centres in volume A, triples as the offsets
    std::vector<std::int16_t> offsets;    // triples (samples, vectors, frames) per point
    std::vector<double> scores;
};

class displacement_search {
public:
    virtual ~displacement_search() = default;
    // Fills the result for every block of the grid, samples index fastest; the offset is where
    // image B's block best matches image A's. False when the regions cannot be matched.
    virtual bool block_match_2d(const block_match_2d_request& request, block_match_2d_result& result) = 0;
    virtual bool block_match_3d(const block_match_3d_request& request, block_match_3d_result& result) = 0;
    // The coarse field (samples x vectors counts) interpolated at every point of the output.
    virtual bool estimate_displacement_2d(const float* coarse, int coarse_samples, int coarse_vectors,
                                          image_rect coarse_rect, float* output, int output_samples,
                                          int output_vectors, image_rect output_rect) = 0;
    // The same for volumes; sizes are (samples or rows, vectors or columns, frames or planes).
    virtual bool estimate_displacement_3d(const float* coarse, const int coarse_size[3], volume_box coarse_box,
                                          float* output, const int output_size[3], volume_box output_box) = 0;
};

displacement_search& installed_displacement_search();
// Installing null brings the block matcher back.
void install_displacement_search(std::unique_ptr<displacement_search> search);
