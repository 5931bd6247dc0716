// Jumps of a whole carrier period along a column of tracked windows: both windows of a jump
// lose their weight while a slipped run keeps its inner windows, windows at the floor weight
// take no part, and only jumps crowding a neighbourhood over columns and planes count as a
// lost region.
#include "strain/period_slips.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr float half_period = 0.8f, step = 0.1f, floor_weight = 1e-4f;

struct column_grid {
    volume_grid g{12, 3, 3};
    std::vector<float> displacement, weight;
    column_grid() : displacement(static_cast<std::size_t>(g.count())), weight(static_cast<std::size_t>(g.count()), 5)
    {
        for (std::int64_t i = 0; i < g.count(); ++i)
            displacement[static_cast<std::size_t>(i)] = step * static_cast<float>(i % g.rows);
    }
    std::size_t at(int r, int c, int k) const { return static_cast<std::size_t>(r + g.rows * (c + g.cols * k)); }
};

TEST(period_slips, a_slipped_run_loses_the_windows_at_its_ends_only)
{
    column_grid t;
    for (int r = 4; r < 8; ++r)
        t.displacement[t.at(r, 1, 1)] += 2 * half_period;
    const period_slips s = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step, half_period);
    EXPECT_EQ(s.beside_jumps, 4);
    for (int r : {3, 4, 7, 8})
        EXPECT_EQ(t.weight[t.at(r, 1, 1)], 0) << "row " << r;
    for (int r : {0, 5, 6, 11})
        EXPECT_EQ(t.weight[t.at(r, 1, 1)], 5) << "row " << r;
    EXPECT_EQ(s.lost, 0) << "one column's slip is no lost region";
}

TEST(period_slips, slips_crowding_over_columns_and_planes_are_a_lost_region)
{
    column_grid t;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            for (int r = 4; r < 8; ++r)
                t.displacement[t.at(r, c, k)] -= 2 * half_period;
    const period_slips s = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step, half_period);
    EXPECT_EQ(s.beside_jumps, 4 * 9);
    EXPECT_GE(s.lost, 4 * 9) << "every window beside a jump lies among crowding jumps";
}

TEST(period_slips, the_strain_of_the_column_is_no_jump)
{
    column_grid t;
    const period_slips none = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step,
                                                half_period);
    EXPECT_EQ(none.beside_jumps, 0);
    EXPECT_EQ(none.lost, 0);
}

TEST(period_slips, windows_at_the_floor_weight_take_no_part)
{
    column_grid t;
    t.displacement[t.at(5, 2, 2)] += 2 * half_period;
    t.weight[t.at(5, 2, 2)] = floor_weight;
    const period_slips s = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step, half_period);
    EXPECT_EQ(s.beside_jumps, 0);
    EXPECT_EQ(t.weight[t.at(4, 2, 2)], 5);
    EXPECT_EQ(t.weight[t.at(5, 2, 2)], floor_weight);
}

}  // namespace
