// Windows standing out alone from their column's line, among columns of tracked windows that
// carry the tracking's own noise: such a window loses its weight, while a change of strain
// between tissues, which bends the column at one window, keeps every weight, and windows at
// the floor weight take no part.
#include "strain/displacement_outliers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace {

constexpr float step = 0.1f, noise = 0.004f, floor_weight = 1e-4f, half_period = 0.8f;

struct noisy_columns {
    volume_grid g{24, 6, 4};
    std::vector<float> displacement, weight;
    // Each column strains by `step` a row down to `bend`, by `below` after it.
    noisy_columns(unsigned seed, int bend = 24, float below = step)
        : displacement(static_cast<std::size_t>(g.count())), weight(static_cast<std::size_t>(g.count()), 5)
    {
        std::mt19937 random(seed);
        std::normal_distribution<float> jitter(0, noise);
        for (std::int64_t i = 0; i < g.count(); ++i) {
            const int r = static_cast<int>(i % g.rows);
            const float along = r <= bend ? step * r : step * bend + below * (r - bend);
            displacement[static_cast<std::size_t>(i)] = along + jitter(random);
        }
    }
    std::size_t at(int r, int c, int k) const { return static_cast<std::size_t>(r + g.rows * (c + g.cols * k)); }
    int unweighted() const
    {
        int n = 0;
        for (float w : weight)
            n += w == 0;
        return n;
    }
};

class displacement_outliers : public testing::TestWithParam<unsigned> {};

TEST_P(displacement_outliers, a_lone_window_off_its_column_loses_its_weight_and_no_other)
{
    noisy_columns t(GetParam());
    // A fifth of a carrier period of 1.6 samples, several times the noise.
    for (float off : {0.3f, -0.3f, 0.08f}) {
        noisy_columns u = t;
        u.displacement[u.at(11, 2, 1)] += off;
        mask_displacement_outliers(u.g, u.displacement.data(), u.weight.data(), floor_weight, half_period);
        EXPECT_EQ(u.weight[u.at(11, 2, 1)], 0) << "off by " << off << ", seed " << GetParam();
        EXPECT_EQ(u.unweighted(), 1) << "off by " << off << ", seed " << GetParam();
    }
}

TEST_P(displacement_outliers, the_tracking_noise_keeps_every_weight)
{
    noisy_columns t(GetParam());
    mask_displacement_outliers(t.g, t.displacement.data(), t.weight.data(), floor_weight, half_period);
    EXPECT_EQ(t.unweighted(), 0) << "seed " << GetParam();
}

TEST_P(displacement_outliers, a_stiff_layer_keeps_every_weight)
{
    // Below row 12 the tissue strains a third as much, or three times as much.
    for (float below : {step / 3, 3 * step}) {
        noisy_columns t(GetParam(), 12, below);
        mask_displacement_outliers(t.g, t.displacement.data(), t.weight.data(), floor_weight, half_period);
        EXPECT_EQ(t.unweighted(), 0) << "strain below " << below << ", seed " << GetParam();
    }
}

TEST_P(displacement_outliers, windows_at_the_floor_weight_take_no_part)
{
    noisy_columns t(GetParam());
    t.displacement[t.at(11, 2, 1)] += 0.3f;
    t.weight[t.at(11, 2, 1)] = floor_weight;
    mask_displacement_outliers(t.g, t.displacement.data(), t.weight.data(), floor_weight, half_period);
    EXPECT_EQ(t.weight[t.at(11, 2, 1)], floor_weight) << "seed " << GetParam();
    EXPECT_EQ(t.unweighted(), 0) << "seed " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(seeds, displacement_outliers, testing::Values(3u, 141u, 2718u, 31415u));

// Where nothing moves the departures from the line are all 0: a window off by a millionth of
// a sample is no outlier, one off by a fifth of a period still is.
TEST(displacement_outliers_of_a_still_region, a_window_off_by_a_trifle_keeps_its_weight)
{
    for (const float off : {1e-6f, 1e-3f, 0.3f}) {
        noisy_columns t(1);
        std::fill(t.displacement.begin(), t.displacement.end(), 0.0f);
        t.displacement[t.at(11, 2, 1)] = off;
        mask_displacement_outliers(t.g, t.displacement.data(), t.weight.data(), floor_weight, half_period);
        EXPECT_EQ(t.unweighted(), off > 0.1f ? 1 : 0) << "off by " << off;
    }
}

}  // namespace
