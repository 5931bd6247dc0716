// The post-filters bounded to the window grid's scale: the Mean, Median and Gaussian filters'
// ranges, and the regularisation's strength, which as the widest range asks would spread a
// window's strain over the whole image, and as bounded fades within one window; what the
// user is told of it.
#include "strain/post_filter_reach.h"
#include "strain/strain_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace elastography;

// One window, and no further than 0.8 mm for the Mean and Gaussian: windows 16 rows of 0.1 mm
// apart leave them off, the Median keeps its one window.
TEST(post_filter_reach, the_filter_ranges_are_bounded_to_one_window)
{
    const struct {
        int algorithm, asked;
        double window_mm;
        int taken;
    } cases[] = {{0, 25, 0.8, 25}, {1, 25, 0.8, 1}, {1, 1, 0.8, 1}, {1, 0, 0.8, 0}, {2, 50, 0.8, 1},
                 {3, 25, 0.8, 1},  {3, 0, 0.8, 0},  {4, 25, 0.8, 25}, {1, 25, 0.4, 1}, {3, 25, 0.4, 1},
                 {1, 25, 1.6, 0},  {3, 1, 1.6, 0},  {2, 25, 1.6, 1},  {4, 25, 1.6, 25}, {0, 25, 1.6, 25}};
    for (const auto& c : cases)
        EXPECT_EQ(bounded_filter_range(c.algorithm, c.asked, c.window_mm), c.taken)
            << c.algorithm << " " << c.asked << " at " << c.window_mm << " mm";
}

// A lone window of strain 1 among windows of 0, regularised: how much of it a window `rows`
// rows and `lines` lines away keeps.
double spread_of_one_window(const regularisation_settings& s, int rows, int lines)
{
    constexpr int n_lines = 31, n_samples = 31;
    std::vector<float> values(n_lines * n_samples, 0.0f), weights(values.size(), 0.5f);
    const int centre = 15 * n_samples + 15;
    values[centre] = 1;
    regularise_strain(n_lines, n_samples, values.data(), weights.data(), s);
    return values[centre + lines * n_samples + rows] / values[centre];
}

TEST(post_filter_reach, the_widest_regularisation_fades_within_one_window_once_bounded)
{
    regularisation_settings widest;
    widest.continuity = 100;  // "Spatial image resolution:" at 100
    const std::vector<float> weights(31 * 31, 0.5f);
    const regularisation_settings bounded = bounded_regularisation(widest, weights.data(), 31 * 31);
    EXPECT_LT(bounded.continuity_scale, 0.05);
    EXPECT_GT(spread_of_one_window(widest, 2, 0), 0.1) << "unbounded it reaches two windows on and more";
    // One window on along lines, and as far across them: two lines of two vectors at a third
    // of a window's height each.
    EXPECT_LT(spread_of_one_window(bounded, 1, 0), 0.06);
    EXPECT_LT(spread_of_one_window(bounded, 0, 2), 0.06);
    regularisation_settings standard;  // the page's default: already within the bound
    EXPECT_EQ(bounded_regularisation(standard, weights.data(), 31 * 31).continuity_scale, 1);
}

TEST(post_filter_reach, the_smoothness_terms_are_bounded_too)
{
    regularisation_settings smooth;
    smooth.smoothness = 100;
    smooth.smoothness_along = smooth.smoothness_across = true;
    const std::vector<float> weights(31 * 31, 0.5f);
    const regularisation_settings bounded = bounded_regularisation(smooth, weights.data(), 31 * 31);
    EXPECT_LT(bounded.smoothness_scale, 1e-2);
    EXPECT_LT(std::fabs(spread_of_one_window(bounded, 1, 0)), 0.06);
}

TEST(post_filter_reach, the_user_is_told_what_was_bounded)
{
    EXPECT_EQ(filter_bound_note(1, 25, 0.8, false),
              "the Mean filter is bounded to a reach of one window (0.8 mm), not the 25 windows asked: wider, it "
              "would flatten the strain image");
    EXPECT_EQ(filter_bound_note(4, 25, 0.8, true),
              "the regularisation is bounded to a reach of one window (0.8 mm): as strong as asked, it would flatten "
              "the strain image");
    EXPECT_EQ(filter_bound_note(3, 1, 1.6, false),
              "the Gaussian filter is left off: its windows lie 1.6 mm apart, and reaching the next one it would "
              "flatten the strain image");
    EXPECT_EQ(filter_bound_note(1, 1, 0.8, false), "");
    EXPECT_EQ(filter_bound_note(4, 25, 0.8, false), "");
    EXPECT_EQ(filter_bound_note(0, 25, 0.8, false), "");
}

}  // namespace
