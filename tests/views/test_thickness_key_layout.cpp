// The thickness key's arithmetic: the scale of each map, tick steps and label widths, rows,
// bound labels and the runs of a plotted profile between its gaps.
#include "views/thickness_key_layout.h"

#include <gtest/gtest.h>

namespace {

// The four numbers after the map are settings in the units of their own scale: 8 becomes a span of
// 8000 HUmm, 20 a span of 2000 HU, 40 a span of 4 mm, and a zero of -5 a lower end of -500 HU. A
// span setting of 0 still gives 0.1 mm, so that later divisions by the span stay defined.
TEST(thickness_key_layout, scales_ticks_and_label_widths_of_the_maps)
{
    struct row {
        const char* what;
        long map, humm, hu, zero, mm;
        int font;
        const char* unit;
        double lower, span, unit_step, step;
        int label_width;
        std::vector<double> ticks;
        const char* format;
    };
    const row rows[] = {
        {"mass", 1, 8, 20, 0, 40, 10, "HUmm", 0, 8000, 1000, 2000, 67, {0, 2000, 4000, 6000, 8000}, "%.0f %s"},
        {"thickness", 0, 8, 20, 0, 40, 10, "mm", 0, 4, 0.1, 1, 42, {0, 1, 2, 3, 4}, "%.1f %s"},
        {"density below zero", 2, 8, 20, -5, 40, 10, "HU", -500, 2000, 100, 500, (4 * 6 + 28 + 4), {0, 500, 1000, 1500}, "%.0f %s"},
        {"density from -600", 5, 8, 20, -6, 40, 10, "HU", -600, 2000, 100, 500, (4 * 6 + 28 + 4), {-500, 0, 500, 1000}, "%.0f %s"},
        {"smallest span", 3, 8, 20, 0, 0, 10, "mm", 0, 0.1, 0.01, 0.02, 48, {0, 0.02, 0.04, 0.06, 0.08, 0.1}, "%.2f %s"},
        {"font 24 widens labels", 0, 8, 20, 0, 40, 24, "mm", 0, 4, 0.1, 1, 42 * 24 / 10, {0, 1, 2, 3, 4}, "%.1f %s"},
    };
    for (const row& r : rows) {
        const thickness_key_scale scale = thickness_key_scale_of(r.map, r.humm, r.hu, r.zero, r.mm);
        EXPECT_EQ(scale.unit, r.unit) << r.what;
        EXPECT_DOUBLE_EQ(scale.lower, r.lower) << r.what;
        EXPECT_DOUBLE_EQ(scale.span, r.span) << r.what;
        const thickness_key_ticks ticks = thickness_key_ticks_of(scale, r.font);
        // Steps such as 0.1 and 0.02 have no exact binary form, so they are compared within a
        // tolerance.
        EXPECT_NEAR(ticks.unit, r.unit_step, 1e-12) << r.what;
        EXPECT_NEAR(ticks.step, r.step, 1e-12) << r.what;
        EXPECT_EQ(ticks.label_width, r.label_width) << r.what;
        EXPECT_STREQ(ticks.format, r.format) << r.what;
        // The count must match before the loop below indexes both lists.
        ASSERT_EQ(ticks.values.size(), r.ticks.size()) << r.what;
        for (std::size_t k = 0; k < r.ticks.size(); ++k)
            EXPECT_NEAR(ticks.values[k], r.ticks[k], 1e-9) << r.what << " tick " << k;
    }
}

TEST(thickness_key_layout, rows_and_bound_labels)
{
    const thickness_key_scale mm = thickness_key_scale_of(0, 8, 20, 0, 40);
    EXPECT_EQ(thickness_key_row(0, mm, 330), 50);
    EXPECT_EQ(thickness_key_row(4, mm, 330), 305);
    // The offset is truncated before it is scaled: 255 * 2 / 4 = 127.5 becomes 127, and (50 + 127)
    // * 660 / 330 = 354, where late rounding would give 355.
    EXPECT_EQ(thickness_key_row(2, mm, 660), (50 + 127) * 2);
    EXPECT_EQ(thickness_key_bound(0, "mm", false), "<0 mm");
    EXPECT_EQ(thickness_key_bound(4, "mm", true), ">4 mm");
    // The flag picks ">" for the upper bound and "<" for the lower, and the number carries no
    // padding zeros.
    EXPECT_EQ(thickness_key_bound(2.5, "mm", true), ">2.5 mm");
    EXPECT_EQ(thickness_key_bound(-500, "HU", false), "<-500 HU");
}

TEST(thickness_key_layout, profile_runs_break_at_gaps_and_need_two_samples)
{
    const auto height = [](double v) { return v; };
    const std::vector<double> values = {10, 11, -1024, 12, -1024, 13, 14, 15};
    // Eight samples over 0 to 70 lie 10 apart. The two values of -1024 are under the limit of
    // -1000 and split the rest into samples 0-1, sample 3 and samples 5-7.
    const auto runs = profile_runs(values, values, -1000, 0, 70, height);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size(), 2u);
    ASSERT_EQ(runs[1].size(), 2u) << "a lone sample gets a second vertex";
    EXPECT_DOUBLE_EQ(runs[1][0].x, 30);
    EXPECT_DOUBLE_EQ(runs[1][1].x, 35) << "half a step on, where the gap begins";
    EXPECT_DOUBLE_EQ(runs[1][1].y, 12);
    EXPECT_EQ(runs[2].size(), 3u);
    EXPECT_DOUBLE_EQ(runs[2].back().x, 70);
    // The fitted function follows the profile's gaps.
    const std::vector<double> model = {1, 2, 3, 4, 5, 6, 7, 8};
    // No model value is under -1000, so the three runs can only come from the second argument,
    // which decides the gaps.
    EXPECT_EQ(profile_runs(model, values, -1000, 0, 70, height).size(), 3u);
    // With a single sample there is no distance between neighbours to spread it by.
    EXPECT_TRUE(profile_runs({5.0}, {5.0}, -1000, 0, 70, height).empty()) << "one sample draws nothing";
    EXPECT_TRUE(profile_runs({}, {}, -1000, 0, 70, height).empty());
}

} // namespace
