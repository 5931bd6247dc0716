/*
 * Merges, smooths and resamples strain grids, carrying a weight beside each value that says how
 * much the value counts. Pairs are summed by volume_persistence, whose combined values and weights
 * can then be filtered or regularised in place and finally blended by resample_volume into
 * separate strain and quality arrays. Both regularisation functions derive their difference terms
 * from terms_of, so the bound is worked out for the strengths that the solver will use. The bound
 * expects the weights as they stand outside regularise_volume, which changes them while it works.
 */
#include "strain/strain_volume.h"

#include "strain/band_smoother.h"
#include "strain/cubic_spline.h"
#include "strain/line_smoother.h"
#include "strain/multigrid_3d.h"
#include "strain/post_filter_reach.h"
#include "strain/smoothing_filters_1d.h"

#include <wx/log.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Halves go upwards, so an extent of 0.5 becomes 1 and one of 0.4 becomes 0.
int rounded(float value)
{
    return static_cast<int>(value + 0.5f);
}

// Runs `filter` along every line of the grid in one direction.
template <typename Filter>
void along_lines(const volume_grid& g, int direction, Filter&& filter)
{
    // A line is walked by its stride, and the two other axes a and b enumerate the line starts.
    // For direction 1, a is the rows and b the planes: the lines start at i + j x rows x cols and
    // step by rows.
    const std::int64_t stride[3] = {1, g.rows, std::int64_t(g.rows) * g.cols};
    const int n[3] = {g.rows, g.cols, g.planes};
    const int a = direction == 0 ? 1 : 0, b = direction == 2 ? 1 : 2;
    for (int i = 0; i < n[a]; ++i)
        for (int j = 0; j < n[b]; ++j)
            filter(i * stride[a] + j * stride[b], n[direction], static_cast<int>(stride[direction]));
}

}  // namespace

volume_persistence::volume_persistence(std::int64_t count)
    : value_sum_(static_cast<std::size_t>(count)), weight_sum_(static_cast<std::size_t>(count))
{
}

// The factor weighs one pair against another. Value 2 at weight 1 and value 4 at weight 3 with
// factor 0.5 sum to 8 over 2.5, which combine() turns into 3.2 with weight 2.5. Both arrays must
// hold as many points as the constructor was given.
void volume_persistence::add(const float* values, const float* weights, float factor)
{
    for (std::size_t i = 0; i < value_sum_.size(); ++i) {
        const float w = weights[i] * factor;
        value_sum_[i] = (empty_ ? 0 : value_sum_[i]) + values[i] * w;
        weight_sum_[i] = (empty_ ? 0 : weight_sum_[i]) + w;
    }
    empty_ = false;
}

void volume_persistence::combine(float* values, float* weights) const
{
    for (std::size_t i = 0; i < value_sum_.size(); ++i) {
        values[i] = weight_sum_[i] != 0 ? value_sum_[i] / weight_sum_[i] : value_sum_[i];
        weights[i] = weight_sum_[i];
    }
}

void filter_volume(const volume_grid& g, float* values, float* weights, int algorithm,
                   const volume_filter_extents& extents)
{
    if (algorithm < 1 || algorithm > 3)
        return;
    const auto points = static_cast<std::size_t>(g.count());
    // Noted before the first pass, because the passes get the weights to work on in place. The
    // negated test also counts a NaN weight as no estimate.
    std::vector<char> no_estimate(points);
    for (std::size_t i = 0; i < points; ++i)
        no_estimate[i] = !(weights[i] > 0);
    const float extent[3] = {extents.axial, extents.lateral, extents.elevational};
    for (int direction = 0; direction < 3; ++direction) {
        // The rounded extent decides whether a pass runs, for the Gaussian too: a sigma of 0.4 is
        // skipped, while 0.6 runs with 0.6 itself. Each pass works on what the pass before it
        // left.
        const int half = rounded(extent[direction]);
        if (half == 0)
            continue;
        along_lines(g, direction, [&](std::int64_t start, int count, int stride) {
            if (algorithm == 1)
                mean_filter_1d(values + start, count, stride, half, 0.0f, weights + start, false);
            else if (algorithm == 2)
                median_filter_1d(values + start, count, stride, half, 0.0f, weights + start);
            else
                gaussian_filter_1d(values + start, count, stride, extent[direction], 0.0f, weights + start, false);
        });
    }
    for (std::size_t i = 0; i < points; ++i)
        if (no_estimate[i])
            weights[i] = 0;
}

namespace {

// Unscaled first- and second-difference terms in the solvers' order (lateral, axial,
// elevational), their scales, and the windows a step along each axis spans.
struct volume_terms {
    float first[3], second[3];
    float first_scale, second_scale;
    double step[3];
};

// A strength of 60 stands for a factor of 1. Continuity grows tenfold every 20 steps and
// smoothness every 10, so 80 gives 10 for the one and 100 for the other. An axis that is switched
// off gets a term of 0, which the choice of solver counts on.
volume_terms terms_of(const volume_regularisation& r)
{
    const double c = std::pow(10.0, (r.continuity - 60) * 0.05) * r.continuity_scale;
    const double s = std::pow(10.0, (r.smoothness - 60) * 0.1) * r.smoothness_scale;
    // Steps below 1 are raised to 1, which keeps the divisions below defined. First differences
    // fall with the square of the step and second differences with its fourth power: at skip 8 the
    // axial terms are 1/64 and 1/4096.
    const double K = std::max(1, r.skip), lat = std::max(1, r.lat_step), el = std::max(1, r.el_step);
    volume_terms t{{r.continuity_lateral ? static_cast<float>(std::pow(r.q_v, 4) / (lat * lat)) : 0.0f,
                    r.continuity_axial ? static_cast<float>(1 / (K * K)) : 0.0f,
                    r.continuity_elevational ? static_cast<float>(std::pow(r.q_e, 4) / (el * el)) : 0.0f},
                   {r.smoothness_lateral ? static_cast<float>(std::pow(r.q_v, 8) / std::pow(lat, 4)) : 0.0f,
                    r.smoothness_axial ? static_cast<float>(1 / std::pow(K, 4)) : 0.0f,
                    r.smoothness_elevational ? static_cast<float>(std::pow(r.q_e, 8) / std::pow(el, 4)) : 0.0f},
                   static_cast<float>(5 * c),
                   static_cast<float>(25 * s),
                   {r.q_v > 0 ? lat / (K * r.q_v) : 1, 1, r.q_e > 0 ? el / (K * r.q_e) : 1}};
    return t;
}

}  // namespace

volume_regularisation bounded_volume_regularisation(const volume_grid& g, const float* weights,
                                                    const volume_regularisation& r)
{
    // The terms already contain the scales in r, so the bound's factors are multiplied onto those
    // scales rather than replacing them.
    const volume_terms t = terms_of(r);
    std::vector<elastography::regularisation_axis> axes;
    for (int i = 0; i < 3; ++i)
        axes.push_back({double(t.first[i]) * t.first_scale, double(t.second[i]) * t.second_scale, t.step[i]});
    // The solvers weigh the data by the weights to the power 2/3.
    const double typical = std::pow(elastography::typical_weight(weights, static_cast<long>(g.count())), 2.0 / 3.0);
    const elastography::regularisation_bound bound = elastography::bound_regularisation(axes, typical);
    volume_regularisation bounded = r;
    bounded.continuity_scale *= bound.continuity;
    bounded.smoothness_scale *= bound.smoothness;
    return bounded;
}

void regularise_volume(const volume_grid& g, float* values, float* weights, const volume_regularisation& r)
{
    const volume_terms t = terms_of(r);
    const float(&first)[3] = t.first;
    const float(&second)[3] = t.second;
    const float first_scale = t.first_scale, second_scale = t.second_scale;
    // A very large strength overflows to infinity in float. Leaving here, before the weights are
    // changed, keeps the values and weights as they came.
    if (!std::isfinite(first_scale) || !std::isfinite(second_scale)) {
        wxLogWarning("The strain regularisation strengths are not finite: the strain volume is left unregularised.");
        return;
    }
    // Only the axial terms set this floor, so it is 0 when both axial differences are switched
    // off.
    const float floor = (first[1] * first_scale + second[1] * second_scale) / 100000;
    const auto count = static_cast<std::size_t>(g.count());
    std::vector<float> rhs(count);
    double rhs_squares = 0, weight_squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The weights stay raised to 2/3 until the loop at the end: 8 becomes 4 and returns to 8.
        // A negative weight is taken as 0 and stays 0.
        weights[i] = std::pow(std::max(weights[i], 0.0f), 2.0f / 3.0f);
        // The right-hand side must be formed here, from the measured values, because the smoothers
        // below overwrite them with their solution.
        rhs[i] = weights[i] * values[i];
        rhs_squares += double(rhs[i]) * rhs[i];
        weight_squares += double(weights[i]) * weights[i];
    }
    // The root mean square of the values, weighted by the squared weights, gives the multigrid a
    // tolerance that follows the strain's size. Values 3 and 4 at equal weight give 3.54, so
    // cycling aims at about 0.0035. Without any weight it is 0.
    const float data_scale = weight_squares > 0 ? static_cast<float>(std::sqrt(rhs_squares / weight_squares)) : 0.0f;
    const int first_axes = (first[0] != 0) + (first[1] != 0) + (first[2] != 0);
    const int second_axes = (second[0] != 0) + (second[1] != 0) + (second[2] != 0);
    auto scaled = [](const float (&terms)[3], float scale, int i) { return terms[i] * scale; };
    if (second_axes > 0) {
        // The smoothers take terms with the strength multiplied in, whereas the multigrid solver
        // takes bare terms and the two strengths separately.
        band_smoother_3d(g.cols, g.rows, g.planes, scaled(first, first_scale, 0), scaled(first, first_scale, 1),
                         scaled(first, first_scale, 2), scaled(second, second_scale, 0),
                         scaled(second, second_scale, 1), scaled(second, second_scale, 2), weights, floor)
            .solve(values);
        // With second differences on two or more axes, the multigrid solver carries on from the
        // band smoother's result; with one axis that result is final.
        if (second_axes >= 2) {
            multigrid_3d solver(g.cols, g.rows, g.planes, first[0], first[1], first[2], second[0], second[1],
                                second[2], weights, first_scale, second_scale, 0, true, true);
            cycle_until_settled(solver, values, rhs.data(), data_scale / 1000, true);
        }
    } else {
        line_smoother_3d(g.cols, g.rows, g.planes, scaled(first, first_scale, 0), scaled(first, first_scale, 1),
                         scaled(first, first_scale, 2), weights, floor)
            .solve(values);
        // First differences along exactly one axis are left to the line smoother alone; any other
        // number goes on to the multigrid solver.
        if (first_axes != 1) {
            multigrid_3d solver(g.cols, g.rows, g.planes, first[0], first[1], first[2], 0, 0, 0, weights, first_scale,
                                second_scale, 0, false, true);
            cycle_until_settled(solver, values, rhs.data(), data_scale / 1000, false);
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        weights[i] = std::pow(weights[i], 1.5f);
}

void resample_volume(const volume_grid& g, int skip, int lat_step, int el_step, const float* values,
                     const float* weights, int rows, int vectors, int frames, float* strain, float* quality)
{
    // An empty grid or output size returns with both output arrays untouched.
    if (g.count() <= 0 || rows <= 0 || vectors <= 0 || frames <= 0)
        return;
    const spline_axis along_rows(rows, g.rows, static_cast<float>(std::max(1, skip)));
    const spline_axis along_vectors(vectors, g.cols, static_cast<float>(std::max(1, lat_step)));
    const spline_axis along_frames(frames, g.planes, static_cast<float>(std::max(1, el_step)));
    auto at = [&](int row, int col, int plane) {
        return row + std::int64_t(g.rows) * (col + std::int64_t(g.cols) * plane);
    };
    std::int64_t out = 0;
    for (int f = 0; f < frames; ++f)
        for (int v = 0; v < vectors; ++v)
            for (int y = 0; y < rows; ++y, ++out) {
                // Each output point blends 4 x 4 x 4 = 64 grid points. The spline weights of the
                // three axes multiply, and the frame and vector part is formed once for its four
                // rows.
                spline_blend blend;
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b) {
                        const float wab = along_frames.weight(f, a) * along_vectors.weight(v, b);
                        const int plane = along_frames.index(f, a), col = along_vectors.index(v, b);
                        for (int c = 0; c < 4; ++c) {
                            const std::int64_t i = at(along_rows.index(y, c), col, plane);
                            blend.add(wab * along_rows.weight(y, c), values[i], weights[i]);
                        }
                    }
                strain[out] = blend.strain();
                quality[out] = blend.weight();
            }
}
