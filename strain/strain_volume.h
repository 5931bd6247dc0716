// Strain volumes between motor volumes after tracking: the results of several volume pairs
// combined, the combined grid filtered or regularised along its three axes, and resampled to
// every scanned row, vector and frame of a volume. Grids are rows x cols x planes floats,
// rows fastest (row + rows (col + cols plane)).
#pragma once

#include <cstdint>
#include <vector>

struct volume_grid {
    int rows = 0, cols = 0, planes = 0;
    std::int64_t count() const { return std::int64_t(rows) * cols * planes; }
};

// The weighted sum of the pairs' values and their weight sum.
class volume_persistence {
public:
    explicit volume_persistence(std::int64_t count);
    // Adds one pair's values with its weights times `factor`.
    void add(const float* values, const float* weights, float factor);
    // The weighted mean where the weight sum is not 0 (elsewhere the sum as it stands, which is
    // 0 there, since no pair gave weight), and the weight sums as weights.
    void combine(float* values, float* weights) const;

private:
    std::vector<float> value_sum_, weight_sum_;
    bool empty_ = true;
};

// Filter extents in grid steps along rows, columns and planes; each pass runs only where its
// rounded extent is not 0, the Gaussian taking the extent itself as sigma.
struct volume_filter_extents {
    float axial = 0, lateral = 0, elevational = 0;
};
// 1 mean, 2 median, 3 Gaussian; any other algorithm leaves the grid as it is. A point without
// an estimate (weight 0) has none after the filter either.
void filter_volume(const volume_grid& g, float* values, float* weights, int algorithm,
                   const volume_filter_extents& extents);

struct volume_regularisation {
    double continuity = 60, smoothness = 60;  // RES_STRAIN_REG_CONT, RES_STRAIN_REG_SMOOTH
    bool continuity_axial = true, continuity_lateral = true, continuity_elevational = true;
    bool smoothness_axial = false, smoothness_lateral = false, smoothness_elevational = false;
    int skip = 8;                 // display rows between grid rows
    int lat_step = 1, el_step = 1;
    float q_v = 1, q_e = 1;       // display pixels in vectors and in frames
    // The strengths' factors that bound the regularisation's reach (post_filter_reach.h).
    double continuity_scale = 1, smoothness_scale = 1;
};
// The weighted, regularised least-squares fit of the grid; the weights are restored afterwards.
void regularise_volume(const volume_grid& g, float* values, float* weights, const volume_regularisation& r);
// The settings with their strengths scaled so that the regularisation of a grid with these
// weights reaches no further than the widest post-filter reach.
volume_regularisation bounded_volume_regularisation(const volume_grid& g, const float* weights,
                                                    const volume_regularisation& r);

// The grid resampled with the uniform cubic B-spline to rows x vectors x frames (rows fastest),
// grid row i at row i K, column c at vector c lat_step and plane k at frame k el_step; points
// of weight 0 lend no strain (cubic_spline.h).
void resample_volume(const volume_grid& g, int skip, int lat_step, int el_step, const float* values,
                     const float* weights, int rows, int vectors, int frames, float* strain, float* quality);
