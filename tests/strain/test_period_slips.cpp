// Slips of a whole carrier period along a column of tracked windows: every window a whole
// number of periods off the window nearest the seed row loses its weight, whichever side of
// the slip holds more windows, the rest of the column keeps its weight, and windows at the
// floor weight take no part in judging the others; windows between steps that jump by more
// than half a period, and floor-weight windows a period off their kept neighbours, lose theirs,
// and so do windows far fainter than the typical one beside a slip.
#include "strain/period_slips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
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
    int unweighted() const
    {
        int n = 0;
        for (float w : weight)
            n += w == 0;
        return n;
    }
};

// A case's name as a test's: its words joined by underscores.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == ' ' || ch == ',')
            ch = '_';
    return name;
}

struct slip_case {
    const char* name;
    int first, last;  // the rows that slipped
    float periods;
    int seed_row;
    std::vector<int> masked;  // the rows that lose their weight
};

class period_slips_of_a_column : public testing::TestWithParam<slip_case> {};

TEST_P(period_slips_of_a_column, mask_the_windows_off_the_seed_rows_period_and_no_others)
{
    const slip_case& c = GetParam();
    column_grid t;
    for (int r = c.first; r <= c.last; ++r)
        t.displacement[t.at(r, 1, 1)] += c.periods * 2 * half_period;
    const period_slips s = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step,
                                             half_period, c.seed_row);
    EXPECT_EQ(s.slipped, static_cast<std::int64_t>(c.masked.size()));
    for (int r : c.masked)
        EXPECT_EQ(t.weight[t.at(r, 1, 1)], 0) << "row " << r;
    EXPECT_EQ(t.unweighted(), static_cast<int>(c.masked.size()));
}

INSTANTIATE_TEST_SUITE_P(
    slips, period_slips_of_a_column,
    testing::Values(slip_case{"a run below the seed", 4, 7, 1, 1, {4, 5, 6, 7}},
                    slip_case{"a run above the seed", 1, 3, -1, 8, {1, 2, 3}},
                    slip_case{"most of the column, the seed outside the run", 3, 11, 1, 1, {3, 4, 5, 6, 7, 8, 9, 10, 11}},
                    slip_case{"most of the column, the seed inside the run", 3, 11, -2, 6, {0, 1, 2}},
                    slip_case{"a slip by two periods", 6, 9, 2, 2, {6, 7, 8, 9}}),
    case_name<slip_case>);

TEST(period_slips, the_strain_of_the_column_is_no_slip)
{
    column_grid t;
    const period_slips none = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step,
                                                half_period, 6);
    EXPECT_EQ(none.slipped, 0);
    EXPECT_EQ(t.unweighted(), 0);
}

// A window at the floor weight takes no part in judging the others; a period off the line
// between its kept neighbours it loses its weight itself, a little off it keeps it.
TEST(period_slips, windows_at_the_floor_weight_take_no_part_and_lose_their_weight_a_period_off)
{
    for (const float off : {2 * half_period, -2 * half_period, 0.5f * half_period}) {
        SCOPED_TRACE(testing::Message() << "off by " << off);
        column_grid t;
        t.displacement[t.at(5, 2, 2)] += off;
        t.weight[t.at(5, 2, 2)] = floor_weight;
        const period_slips s = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step,
                                                 half_period, 6);
        const bool slipped = std::abs(off) > half_period;
        EXPECT_EQ(s.slipped, slipped ? 1 : 0);
        EXPECT_EQ(t.weight[t.at(4, 2, 2)], 5);
        EXPECT_EQ(t.weight[t.at(6, 2, 2)], 5);
        EXPECT_EQ(t.weight[t.at(5, 2, 2)], slipped ? 0 : floor_weight);
    }
}

// A tissue straining beyond the reach: down a column the steps wrap and jump by about a period
// from one window to the next, each within half a period of the frame's step, so that no step
// alone tells a slip; the windows between such
// steps lose their weight, a column whose strain changes by less than half a period a row
// (an inclusion's edge within the reach) keeps every window.
TEST(period_slips, windows_between_steps_that_jump_by_more_than_half_a_period_lose_their_weight)
{
    column_grid wrapped, edge;
    const float wrapped_steps[] = {0.1f, 0.1f, 0.1f, 0.1f, 0.85f, -0.6f, 0.85f, -0.6f, 0.1f, 0.1f, 0.1f};
    const float edge_steps[] = {0.1f, 0.1f, 0.1f, 0.1f, 0.6f, 0.6f, 0.6f, 0.1f, 0.1f, 0.1f, 0.1f};
    for (auto [t, steps] : {std::pair{&wrapped, wrapped_steps}, std::pair{&edge, edge_steps}})
        for (int r = 1; r < t->g.rows; ++r)
            t->displacement[t->at(r, 1, 1)] = t->displacement[t->at(r - 1, 1, 1)] + steps[r - 1];
    const period_slips s = mask_period_slips(wrapped.g, wrapped.displacement.data(), wrapped.weight.data(),
                                             floor_weight, step, half_period, 1);
    const period_slips none = mask_period_slips(edge.g, edge.displacement.data(), edge.weight.data(), floor_weight,
                                                step, half_period, 1);
    for (int r : {5, 6, 7})
        EXPECT_EQ(wrapped.weight[wrapped.at(r, 1, 1)], 0) << "row " << r;
    EXPECT_EQ(s.slipped, 3);
    EXPECT_EQ(none.slipped, 0);
    EXPECT_EQ(edge.unweighted(), 0);
}

// The column keeps the period of the window nearest the seed row among those of ordinary
// weight: a faint one there, a period off the rest, is the one that slipped (where a soft core
// straining beyond the reach holds the seed row, its faint windows took the column's right
// background with them).
TEST(period_slips, a_faint_window_at_the_seed_row_does_not_set_the_columns_period)
{
    column_grid t;
    t.displacement[t.at(6, 1, 1)] += 2 * half_period;
    t.weight[t.at(6, 1, 1)] = 0.1f;
    const period_slips s = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step,
                                             half_period, 6);
    EXPECT_EQ(s.slipped, 1);
    EXPECT_EQ(t.weight[t.at(6, 1, 1)], 0);
    EXPECT_EQ(t.unweighted(), 1);
}

// A window far fainter than the typical one (a sixteenth of it: 5 / 16 here) beside a run of
// slipped windows, its nearest weighted neighbour among them, loses its weight; with windows
// at the floor weight between them too; a faint window among kept ones, or a window of
// ordinary weight beside the slip, keeps its weight.
struct faint_case {
    const char* name;
    int row;
    float weight;
    int floor_row;  // a window at the floor weight, -1 none
    bool masked;
};

class faint_windows_beside_slips : public testing::TestWithParam<faint_case> {};

TEST_P(faint_windows_beside_slips, lose_their_weight_where_the_tissue_strains_beyond_the_reach)
{
    const faint_case& c = GetParam();
    column_grid t;
    for (int r = 8; r < t.g.rows; ++r)
        t.displacement[t.at(r, 1, 1)] += 2 * half_period;
    t.weight[t.at(c.row, 1, 1)] = c.weight;
    if (c.floor_row >= 0)
        t.weight[t.at(c.floor_row, 1, 1)] = floor_weight;
    const period_slips s = mask_period_slips(t.g, t.displacement.data(), t.weight.data(), floor_weight, step,
                                             half_period, 1);
    EXPECT_EQ(s.slipped, 4 + (c.masked ? 1 : 0));
    EXPECT_EQ(t.weight[t.at(c.row, 1, 1)], c.masked ? 0 : c.weight);
    for (int r = 8; r < t.g.rows; ++r)
        EXPECT_EQ(t.weight[t.at(r, 1, 1)], 0) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(
    beside_a_slip, faint_windows_beside_slips,
    testing::Values(faint_case{"faint next to the slip", 7, 0.1f, -1, true},
                    faint_case{"faint with a floor window before the slip", 6, 0.1f, 7, true},
                    faint_case{"faint among kept windows", 4, 0.1f, -1, false},
                    faint_case{"ordinary weight next to the slip", 7, 1.0f, -1, false}),
    case_name<faint_case>);

}  // namespace
