// Strain volumes after tracking: pairs combined by their weights, the three filter passes, the
// four routes of the regularisation against dense solutions, and the cubic resampling.
#include "strain/strain_volume.h"
#include "tests/strain/regularised_reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::int64_t at(const volume_grid& g, int row, int col, int plane)
{
    return row + std::int64_t(g.rows) * (col + std::int64_t(g.cols) * plane);
}

TEST(volume_persistence, pairs_combine_as_their_weighted_mean_and_a_point_without_weight_stays_zero)
{
    // Point 0: weights 1 and 3 of pairs reading 2 and 4; point 1: no pair gives it weight.
    const float first_values[] = {2, 5}, first_weights[] = {1, 0};
    const float second_values[] = {4, 7}, second_weights[] = {3, 0};
    volume_persistence persistence(2);
    persistence.add(first_values, first_weights, 2.0f);
    persistence.add(second_values, second_weights, 2.0f);
    float values[2] = {-1, -1}, weights[2] = {-1, -1};
    persistence.combine(values, weights);
    EXPECT_FLOAT_EQ(values[0], (2 * 1 + 4 * 3) / 4.0f);
    EXPECT_FLOAT_EQ(weights[0], 2 * (1 + 3));
    EXPECT_EQ(values[1], 0.0f) << "no division by a zero weight sum";
    EXPECT_EQ(weights[1], 0.0f);
}

TEST(volume_filter, each_pass_runs_only_where_its_extent_rounds_to_a_step)
{
    const volume_grid g{5, 5, 5};
    struct pass_case {
        const char* name;
        volume_filter_extents extents;
        int spread_row, spread_col, spread_plane;  // a neighbour of the spike reached by the pass
    };
    const pass_case cases[] = {{"axial", {1, 0.4f, 0}, 3, 2, 2},
                               {"lateral", {0.2f, 1, 0}, 2, 3, 2},
                               {"elevational", {0, 0, 1.2f}, 2, 2, 3}};
    for (const pass_case& c : cases) {
        std::vector<float> values(static_cast<std::size_t>(g.count()), 1.0f), weights(values.size(), 1.0f);
        values[static_cast<std::size_t>(at(g, 2, 2, 2))] = 31;
        filter_volume(g, values.data(), weights.data(), 1, c.extents);
        EXPECT_FLOAT_EQ(values[static_cast<std::size_t>(at(g, c.spread_row, c.spread_col, c.spread_plane))], 11.0f)
            << c.name << ": the mean of 1, 1 and 31";
        int changed = 0;
        for (float v : values)
            changed += v != 1.0f;
        EXPECT_EQ(changed, 3) << c.name << ": one line touched";
    }
    std::vector<float> values(static_cast<std::size_t>(g.count()), 2.0f), weights(values.size(), 1.0f);
    filter_volume(g, values.data(), weights.data(), 4, {3, 3, 3});
    EXPECT_EQ(values, std::vector<float>(values.size(), 2.0f)) << "regularisation is not a filter";
}

// Grids are 10 rows by 8 columns by 7 planes; grid rows 2 display rows apart, columns and
// planes one vector and one frame apart, which are one display pixel.
struct route_case {
    const char* name;
    bool continuity[3];  // axial, lateral, elevational
    bool smoothness[3];
    bool floored;        // a single smoother solves exactly with the weights raised to the floor
    double tolerance;    // of the fit's size: the multigrid stops once its residual falls slowly
};

TEST(volume_regularisation, every_route_reaches_the_regularised_fit)
{
    const volume_grid g{10, 8, 7};
    const route_case cases[] = {
        {"second differences on two axes: band start, multigrid", {false, false, false}, {true, true, false}, false,
         5e-2},
        {"second differences on one axis: band smoother", {true, false, false}, {true, false, false}, true, 1e-5},
        {"first differences on one axis: line smoother", {false, false, true}, {false, false, false}, true, 1e-5},
        {"first differences on three axes: line start, multigrid", {true, true, true}, {false, false, false}, false,
         5e-3},
    };
    for (const route_case& c : cases) {
        volume_regularisation r;
        r.skip = 2;
        r.continuity_axial = c.continuity[0], r.continuity_lateral = c.continuity[1];
        r.continuity_elevational = c.continuity[2];
        r.smoothness_axial = c.smoothness[0], r.smoothness_lateral = c.smoothness[1];
        r.smoothness_elevational = c.smoothness[2];
        std::vector<float> w, d;
        random_weights_and_data(static_cast<int>(g.count()), 5, w, d);
        // The reference: rows fastest, then columns, then planes; terms 1/K^2 and 1/K^4 axially,
        // 1 across, scaled by 5 and 25 at the default strengths.
        const double axial_first = c.continuity[0] ? 0.25 : 0, axial_second = c.smoothness[0] ? 1.0 / 16 : 0;
        const std::array<double, 3> first = {5 * axial_first, c.continuity[1] ? 5.0 : 0, c.continuity[2] ? 5.0 : 0};
        const std::array<double, 3> second = {25 * axial_second, c.smoothness[1] ? 25.0 : 0,
                                              c.smoothness[2] ? 25.0 : 0};
        std::array<double, 3> c1, c2;
        for (int i = 0; i < 3; ++i)
            c1[i] = 4 * second[i] + first[i], c2[i] = -second[i];
        const float floor = static_cast<float>((5 * axial_first + 25 * axial_second) / 100000);
        std::vector<float> raised(w.size()), rhs(w.size());
        for (std::size_t i = 0; i < w.size(); ++i) {
            raised[i] = std::pow(w[i], 2.0f / 3.0f);
            if (c.floored)
                raised[i] = std::max(raised[i], floor);
            rhs[i] = raised[i] * d[i];
        }
        const std::vector<float> expected =
            dense_solution(regularisation_operator({g.rows, g.cols, g.planes}, c1, c2), raised, rhs);

        std::vector<float> values = d, weights = w;
        regularise_volume(g, values.data(), weights.data(), r);
        EXPECT_LT(max_abs_difference(values, expected), c.tolerance * max_abs(expected)) << c.name;
        EXPECT_LT(max_abs_difference(weights, w), 1e-5) << c.name << ": weights restored";
    }
}

TEST(volume_resampling, constant_and_linear_grids_come_back_at_every_row_vector_and_frame)
{
    const volume_grid g{6, 5, 4};
    const int skip = 4, lat_step = 2, el_step = 3, rows = 24, vectors = 10, frames = 12;
    std::vector<float> linear(static_cast<std::size_t>(g.count())), constant(linear.size(), 0.5f);
    for (int k = 0; k < g.planes; ++k)
        for (int c = 0; c < g.cols; ++c)
            for (int r = 0; r < g.rows; ++r)
                linear[static_cast<std::size_t>(at(g, r, c, k))] = 1.0f * r + 2.0f * c + 3.0f * k;
    const std::size_t out = static_cast<std::size_t>(rows) * vectors * frames;
    std::vector<float> strain(out), quality(out);
    resample_volume(g, skip, lat_step, el_step, linear.data(), constant.data(), rows, vectors, frames, strain.data(),
                    quality.data());
    for (int f = 0; f < frames; ++f)
        for (int v = 0; v < vectors; ++v)
            for (int y = 0; y < rows; ++y) {
                const std::size_t i = y + std::size_t(rows) * (v + std::size_t(vectors) * f);
                ASSERT_NEAR(quality[i], 0.5f, 1e-6) << y << " " << v << " " << f;
                // Inside, away from the clamped ends, the spline reproduces a linear grid.
                const bool inside = y >= skip && y < (g.rows - 2) * skip && v >= lat_step &&
                                    v < (g.cols - 2) * lat_step && f >= el_step && f < (g.planes - 2) * el_step;
                if (inside) {
                    ASSERT_NEAR(strain[i], 1.0f * y / skip + 2.0f * v / lat_step + 3.0f * f / el_step, 1e-4)
                        << y << " " << v << " " << f;
                }
            }
}

// A grid point without an estimate holds strain 0: it must not pull its neighbours' strain
// down, and where points without one make up most of the spline, nothing is shown.
TEST(volume_resampling, points_without_an_estimate_lend_no_strain_and_a_hole_of_them_shows_none)
{
    const volume_grid g{8, 6, 5};
    const int skip = 4, lat_step = 2, el_step = 2, rows = 32, vectors = 12, frames = 10;
    std::vector<float> values(static_cast<std::size_t>(g.count()), 2.0f), weights(values.size(), 1.0f);
    for (int k : {2, 3})
        for (int c : {2, 3})
            for (int r : {3, 4}) {
                values[static_cast<std::size_t>(at(g, r, c, k))] = 0;
                weights[static_cast<std::size_t>(at(g, r, c, k))] = 0;
            }
    values[static_cast<std::size_t>(at(g, 6, 4, 1))] = 0;  // a lone one
    weights[static_cast<std::size_t>(at(g, 6, 4, 1))] = 0;
    const std::size_t out = static_cast<std::size_t>(rows) * vectors * frames;
    std::vector<float> strain(out), quality(out);
    resample_volume(g, skip, lat_step, el_step, values.data(), weights.data(), rows, vectors, frames, strain.data(),
                    quality.data());
    int shown = 0, hidden = 0;
    for (std::size_t i = 0; i < out; ++i) {
        if (quality[i] > 0) {
            ++shown;
            ASSERT_NEAR(strain[i], 2.0f, 1e-5) << i;
        } else {
            ++hidden;
        }
    }
    const auto output = [&](int y, int v, int f) { return y + std::size_t(rows) * (v + std::size_t(vectors) * f); };
    EXPECT_EQ(quality[output(3 * skip + skip / 2, 2 * lat_step + 1, 2 * el_step + 1)], 0) << "the middle of the hole";
    EXPECT_GT(quality[output(6 * skip, 4 * lat_step, el_step)], 0) << "a lone point is filled from around it";
    EXPECT_GT(shown, 10 * hidden);
}

}  // namespace
