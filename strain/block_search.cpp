/*
 * Finds the integer corner at which a block correlates best with a region, by repeated passes over
 * a shrinking window. search_block clips both boxes, turns the region into a range of corners and
 * runs one correlation_pass per set of steps. The pass takes the block's mean and variance in its
 * constructor and updates the region's sums in place while it scans, so its helpers depend on scan
 * order. The 2-D and 3-D entry points wrap their arrays as volumes and narrow the resulting corner
 * to 16 bits.
 */
#include "strain/block_search.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A sample that is not a finite number counts as 0: the sliding sums would carry it into every
// later candidate.
float finite_or_zero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// One pass over the candidate corners lo + k * step (< hi) with the block sub-sampled by the
// same steps. The search samples that the candidates read form a lattice; sums over it are
// slid plane by plane, row by row and column by column, so each candidate costs one dot
// product.
class correlation_pass {
public:
    correlation_pass(const float_volume& search, const float_volume& block, const int_box& block_box,
                     const int step[3])
        : search_(search)
    {
        for (int a = 0; a < 3; ++a) {
            step_[a] = step[a];
            // Samples at multiples of the step that still fall inside the block: extent 9 at step
            // 4 gives 8 / 4 + 1 = 3, at offsets 0, 4 and 8.
            n_[a] = (block_box.extent(a) - 1) / step[a] + 1;
        }
        block_.reserve(static_cast<std::size_t>(n_[0]) * n_[1] * n_[2]);
        double sum = 0, squares = 0;
        for (int c = 0; c < n_[2]; ++c)
            for (int b = 0; b < n_[1]; ++b)
                for (int a = 0; a < n_[0]; ++a) {
                    const float v = finite_or_zero(block.at(block_box.lo[0] + a * step[0],
                                                            block_box.lo[1] + b * step[1],
                                                            block_box.lo[2] + c * step[2]));
                    block_.push_back(v);
                    sum += v;
                    squares += static_cast<double>(v) * v;
                }
        count_ = static_cast<double>(block_.size());
        block_mean_ = sum / count_;
        // The sum of squared deviations from the mean, not divided by the count; correlation()
        // forms the window's variance the same way, so the two scales agree.
        block_variance_ = squares - block_mean_ * sum;
    }

    // The best candidate of the window (corner positions lo <= p < hi); the earliest in scan
    // order, z outermost, wins a tie.
    void run(const int lo[3], const int hi[3], int best[3], double& best_score)
    {
        int m[3], L[3];
        for (int a = 0; a < 3; ++a) {
            // With lo 0, hi 10 and step 4 there are 9 / 4 + 1 = 3 corners (0, 4, 8); 3 block
            // samples then need 3 + 3 - 1 = 5 lattice points, reaching offset 16.
            m[a] = (hi[a] - lo[a] - 1) / step_[a] + 1;
            L[a] = m[a] + n_[a] - 1;
        }
        gather_lattice(lo, L);
        const std::size_t plane = static_cast<std::size_t>(L[0]) * L[1];
        plane_sum_.assign(plane, 0.0);
        plane_squares_.assign(plane, 0.0);
        row_sum_.assign(L[0], 0.0);
        row_squares_.assign(L[0], 0.0);
        // Lower than what correlation() returns, so the first candidate sets best even if it
        // scores 0.
        best_score = -std::numeric_limits<double>::infinity();
        for (int cz = 0; cz < m[2]; ++cz) {
            if (cz == 0) {
                for (int c = 0; c < n_[2]; ++c)
                    add_layer(c, plane, 1);
            } else {
                // For cz = 1 and 3 block layers, layer 0 leaves and layer 3 enters, so the sums
                // again cover 3 layers.
                add_layer(cz - 1, plane, -1);
                add_layer(cz + n_[2] - 1, plane, 1);
            }
            for (int cy = 0; cy < m[1]; ++cy) {
                // Has to come after the layer update, whose sums it reads, and with cy rising by
                // one from 0, since it corrects the previous row's totals.
                slide_rows(cy, L[0]);
                double sum = 0, squares = 0;
                for (int cx = 0; cx < m[0]; ++cx) {
                    if (cx == 0) {
                        for (int a = 0; a < n_[0]; ++a) {
                            sum += row_sum_[a];
                            squares += row_squares_[a];
                        }
                    } else {
                        // With 3 block columns and cx = 1, column 3 enters and column 0 leaves.
                        sum += row_sum_[cx + n_[0] - 1] - row_sum_[cx - 1];
                        squares += row_squares_[cx + n_[0] - 1] - row_squares_[cx - 1];
                    }
                    const double score = correlation(sum, squares, dot(cx, cy, cz, L));
                    if (score > best_score) {
                        best_score = score;
                        best[0] = lo[0] + cx * step_[0];
                        best[1] = lo[1] + cy * step_[1];
                        best[2] = lo[2] + cz * step_[2];
                    }
                }
            }
        }
    }

private:
    void gather_lattice(const int lo[3], const int L[3])
    {
        lattice_.resize(static_cast<std::size_t>(L[0]) * L[1] * L[2]);
        std::size_t i = 0;
        for (int z = 0; z < L[2]; ++z)
            for (int y = 0; y < L[1]; ++y)
                for (int x = 0; x < L[0]; ++x)
                    lattice_[i++] =
                        finite_or_zero(search_.at(lo[0] + x * step_[0], lo[1] + y * step_[1], lo[2] + z * step_[2]));
    }

    void add_layer(int z, std::size_t plane, int sign)
    {
        const float* layer = lattice_.data() + plane * z;
        for (std::size_t i = 0; i < plane; ++i) {
            const double v = layer[i];
            // A sign of -1 takes a layer out again; it enters the squares once, so removal
            // subtracts v * v.
            plane_sum_[i] += sign * v;
            plane_squares_[i] += sign * v * v;
        }
    }

    // Leaves, per lattice column, the totals over the block's rows from cy down and over its
    // layers. The restart at cy = 0 is needed because the plane sums have changed since the last
    // scan.
    void slide_rows(int cy, int width)
    {
        auto add_row = [&](int y, int sign) {
            const double* s = plane_sum_.data() + static_cast<std::size_t>(y) * width;
            const double* q = plane_squares_.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                row_sum_[x] += sign * s[x];
                row_squares_[x] += sign * q[x];
            }
        };
        if (cy == 0) {
            std::fill(row_sum_.begin(), row_sum_.end(), 0.0);
            std::fill(row_squares_.begin(), row_squares_.end(), 0.0);
            for (int b = 0; b < n_[1]; ++b)
                add_row(b, 1);
        } else {
            add_row(cy - 1, -1);
            add_row(cy + n_[1] - 1, 1);
        }
    }

    // The products cannot be slid, as each shift pairs the samples with other block values. The
    // loops follow the order in which the constructor stored the block, so b advances by one row
    // at a time.
    double dot(int cx, int cy, int cz, const int L[3]) const
    {
        double total = 0;
        const float* b = block_.data();
        for (int c = 0; c < n_[2]; ++c)
            for (int r = 0; r < n_[1]; ++r) {
                const float* a = lattice_.data() +
                                 (static_cast<std::size_t>(cz + c) * L[1] + cy + r) * L[0] + cx;
                double row = 0;
                for (int x = 0; x < n_[0]; ++x)
                    row += static_cast<double>(a[x]) * b[x];
                total += row;
                b += n_[0];
            }
        return total;
    }

    double correlation(double sum, double squares, double products) const
    {
        const double variance = squares - sum * sum / count_;
        // The negated comparisons also catch NaN. A flat window or block has no defined
        // correlation and scores 0; rounding in the slid sums can even leave a flat window's
        // variance slightly negative, which must not reach the square root.
        if (!(variance > 0) || !(block_variance_ > 0))
            return 0;
        const double score = (products - sum * block_mean_) / std::sqrt(variance * block_variance_);
        return std::isnan(score) ? 0 : score;
    }

    const float_volume& search_;
    int step_[3], n_[3];
    std::vector<float> block_, lattice_;
    std::vector<double> plane_sum_, plane_squares_, row_sum_, row_squares_;
    double count_ = 1, block_mean_ = 0, block_variance_ = 0;
};

}  // namespace

bool search_block(const float_volume& search, const int_box& search_box, const float_volume& block,
                  const int_box& block_box, const int step[3], int best_position[3], double& best_score)
{
    const int_box S = search_box.clipped_to(search.bounds()), T = block_box.clipped_to(block.bounds());
    if (S.empty() || T.empty() || !T.fits_in(S))
        return false;
    int lo[3], hi[3], allowed_lo[3], allowed_hi[3], s[3];
    for (int a = 0; a < 3; ++a) {
        allowed_lo[a] = lo[a] = S.lo[a];
        // One past the last corner at which the block still fits: a region 0 .. 20 and extent 9
        // give 12, so corners 0 .. 11.
        allowed_hi[a] = hi[a] = S.hi[a] - T.extent(a) + 1;
        // A step below 1 would divide by zero or run backwards in the pass.
        s[a] = std::max(1, step[a]);
    }
    int best[3];
    double score = 0;
    for (;;) {
        correlation_pass(search, block, T, s).run(lo, hi, best, score);
        if (s[0] == 1 && s[1] == 1 && s[2] == 1)
            break;
        for (int a = 0; a < 3; ++a) {
            // Rounding up keeps the step from reaching 0: 5 goes to 3, 2, 1. An axis already at 1
            // stays there until the others arrive.
            s[a] = (s[a] + 1) / 2;
            // One new step to either side: best 8 and step 2 try 6, 8 and 10, cut to the allowed
            // corners near an edge.
            lo[a] = std::max(allowed_lo[a], best[a] - s[a]);
            hi[a] = std::min(allowed_hi[a], best[a] + s[a] + 1);
        }
    }
    std::copy(best, best + 3, best_position);
    // The score of the last pass, which uses the full block; coarser scores rest on fewer samples
    // and are dropped.
    best_score = score;
    return true;
}

void block_search_2d(const float* search, int width, int height, srect search_rect, const float* block,
                     int block_width, int block_height, srect block_rect, int step_x, int step_y,
                     std::int16_t best_position[2], double& best_score)
{
    const int step[3] = {step_x, step_y, 1};
    int best[3];
    // The corner goes through ints and has to fit 16 bits, while best_score is written directly by
    // search_block.
    if (search_block({search, {width, height, 1}}, int_box::of(search_rect), {block, {block_width, block_height, 1}},
                     int_box::of(block_rect), step, best, best_score))
        for (int a = 0; a < 2; ++a)
            best_position[a] = static_cast<std::int16_t>(best[a]);
}

void block_search_3d(const float* search, int width, int height, int depth, sbox search_box, const float* block,
                     int block_width, int block_height, int block_depth, sbox block_box, int step_x, int step_y,
                     int step_z, std::int16_t best_position[3], double& best_score)
{
    const int step[3] = {step_x, step_y, step_z};
    int best[3];
    if (search_block({search, {width, height, depth}}, int_box::of(search_box),
                     {block, {block_width, block_height, block_depth}}, int_box::of(block_box), step, best,
                     best_score))
        for (int a = 0; a < 3; ++a)
            best_position[a] = static_cast<std::int16_t>(best[a]);
}
