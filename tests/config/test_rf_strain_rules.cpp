// The advanced strain settings' rules: the window summary, the regularisation set, the
// exclusive 2D/3D switches and which strain component may be shown.
#include "config/rf_strain_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(rf_strain_rules, window_summary_of_usable_settings)
{
    // The expected texts fit a length of half_cycles * 1.54 / mhz mm and a step of skip * scale *
    // 10 mm. In the first row that is 4 * 1.54 / 5 = 1.232 mm and a step of 0.8 mm, so the overlap
    // is 1 - 0.8 / 1.232 = 35%. Windows further apart than their own length give a negative
    // overlap, which is shown as it is: a 4 mm step over 0.308 mm gives -1199%.
    struct row { std::int64_t rows, skip, half_cycles; double scale, mhz; const char* text; };
    const row rows[] = {
        {576, 8, 4, 0.01, 5, "72 windows of 1.23 mm, 35% overlap"},
        {577, 8, 4, 0.01, 5, "72 windows of 1.23 mm, 35% overlap"},  // whole windows only
        {576, 1, 4, 0.01, 5, "576 windows of 1.23 mm, 92% overlap"},
        {480, 20, 2, 0.02, 10, "24 windows of 0.31 mm, -1199% overlap"},
        {0, 8, 4, 0.01, 5, "0 windows of 1.23 mm, 35% overlap"},
        {576, 8, 32, 0.01, 2.5, "72 windows of 19.71 mm, 96% overlap"},
    };
    for (const row& r : rows)
        EXPECT_EQ(window_summary_text(r.rows, r.skip, r.half_cycles, r.scale, r.mhz), r.text) << r.text;
}

TEST(rf_strain_rules, window_summary_without_a_window_says_so)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct row { std::int64_t skip, half_cycles; double scale, mhz; };
    // The last row has a positive, finite frequency, but dividing by 1e-320 overflows to infinity,
    // so testing the inputs alone would let it through.
    const row rows[] = {
        {0, 4, 0.01, 5},   {-8, 4, 0.01, 5},  {8, 4, 0.01, 0},   {8, 4, 0.01, -5},
        {8, 4, 0.01, nan}, {8, 4, 0.01, inf}, {8, 0, 0.01, 5},   {8, -4, 0.01, 5},
        {8, 4, nan, 5},    {8, 4, inf, 5},    {8, 4, 0.01, 1e-320},
    };
    for (const row& r : rows)
        EXPECT_EQ(window_summary_text(576, r.skip, r.half_cycles, r.scale, r.mhz), "Window size not available")
            << r.skip << " " << r.half_cycles << " " << r.scale << " " << r.mhz;
}

TEST(rf_strain_rules, regularise_sets_continuity_twice_the_range_and_no_smoothing)
{
    for (std::int64_t range : {0, 18, 25, 50}) {
        const std::optional<regularisation_set> set = regularisation_for(4, range);
        // An assertion rather than an expectation, because the lines below dereference the
        // optional.
        ASSERT_TRUE(set) << range;
        EXPECT_EQ(set->continuity, 2 * range);
        EXPECT_EQ(set->type, 2);
        EXPECT_EQ(set->smoothing, 0);
        EXPECT_TRUE(set->continuity_ax && set->continuity_lat && set->continuity_el);
        EXPECT_FALSE(set->smoothing_ax || set->smoothing_lat || set->smoothing_el);
    }
    // Twice the largest 64-bit value cannot be represented, so the result has to stop at that
    // maximum instead of overflowing.
    EXPECT_EQ(regularisation_for(4, std::numeric_limits<std::int64_t>::max())->continuity,
              std::numeric_limits<std::int64_t>::max());
    // Filter 4 is the value that yields a set above; its neighbours 3 and 5 must give an empty
    // optional even with a usable range.
    for (std::int64_t filter : {-1, 0, 1, 2, 3, 5})
        EXPECT_FALSE(regularisation_for(filter, 25)) << filter;
}

TEST(rf_strain_rules, checking_one_switch_of_a_pair_clears_the_other_unchecking_leaves_it)
{
    struct row { bool checked, partner; switch_pair after; };
    // In the first row the partner was on when this switch became checked, so it is cleared.
    // Unchecking passes the partner through, which means both may be off but never both on.
    const row rows[] = {
        {true, true, {true, false}},
        {true, false, {true, false}},
        {false, true, {false, true}},
        {false, false, {false, false}},
    };
    for (const row& r : rows) {
        const switch_pair after = exclusive_pair_after(r.checked, r.partner);
        EXPECT_EQ(after.own, r.after.own) << r.checked << r.partner;
        EXPECT_EQ(after.partner, r.after.partner) << r.checked << r.partner;
    }
}

TEST(rf_strain_rules, a_component_needs_its_direction_tracked)
{
    struct row { std::int64_t component; bool lateral, elevational, allowed; };
    // Component 2 depends on the lateral flag and 3 on the elevational one; having the opposite
    // direction tracked does not help. Components 0, 1 and 4 are allowed with neither.
    const row rows[] = {
        {0, false, false, true}, {1, false, false, true}, {4, false, false, true},
        {2, false, true, false}, {2, true, false, true},  {3, true, false, false},
        {3, false, true, true},
    };
    for (const row& r : rows)
        EXPECT_EQ(strain_display_allowed(r.component, r.lateral, r.elevational), r.allowed) << r.component;

    // The first argument is the component shown, the second the one no longer tracked. The display
    // falls back to axial when the two are equal and otherwise stays, as the last two lines show.
    EXPECT_EQ(strain_display_after_untracking(lateral_strain, lateral_strain), axial_strain);
    EXPECT_EQ(strain_display_after_untracking(elevational_strain, elevational_strain), axial_strain);
    EXPECT_EQ(strain_display_after_untracking(elevational_strain, lateral_strain), elevational_strain);
    EXPECT_EQ(strain_display_after_untracking(4, elevational_strain), 4);
}

} // namespace
