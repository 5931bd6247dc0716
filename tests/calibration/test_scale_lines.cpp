// The pixel scales from two marked lines of known length, and every refusal.
#include "calibration/scale_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Starts at (300, 300) so that lines in any direction used here keep positive coordinates: -45
// degrees and 100 pixels end near (371, 229). A negative end such as -10 is treated as unset.
scale_point_pos_t line_at(double degrees, double length)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return {300.0, 300.0, 300.0 + length * std::cos(a), 300.0 + length * std::sin(a)};
}

TEST(scale_lines, two_perpendicular_lines_give_both_scales)
{
    // 200 pixels across at 100.0 mm, 400 pixels down at 50.0 mm.
    const scale_lines_result r = scales_from_lines({10, 50, 210, 50}, {30, 20, 30, 420}, 10.0, 5.0);
    ASSERT_EQ(r.outcome, scale_lines_outcome::solved);
    // 10 cm over 200 pixels is 0.05 cm per pixel, and 5 cm over 400 pixels is 0.0125.
    EXPECT_NEAR(r.x_scale, 0.05, 1e-12);
    EXPECT_NEAR(r.y_scale, 0.0125, 1e-12);
    // Oblique lines: each scaled extent gives its length back.
    const scale_point_pos_t a{0, 0, 300, 50}, b{100, 10, 60, 410};
    // The true lengths are computed from these scales, about 6.18 and 12.03 cm. Each line has
    // extent in both directions, so both scales must be solved for together.
    const double sx = 0.02, sy = 0.03;
    const scale_lines_result o = scales_from_lines(a, b, std::hypot(300 * sx, 50 * sy), std::hypot(40 * sx, 400 * sy));
    ASSERT_EQ(o.outcome, scale_lines_outcome::solved);
    EXPECT_NEAR(o.x_scale, sx, 1e-12);
    EXPECT_NEAR(o.y_scale, sy, 1e-12);
}

TEST(scale_lines, refusals_name_what_to_repeat)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct refusal {
        const char* what;
        scale_point_pos_t first, second;
        scale_lines_outcome outcome;
    };
    // Lines never marked are all zeros and count as coincident ends, not unset ones. The 45 degree
    // pair is truly perpendicular but still refused, because directions are folded before the
    // angle is compared.
    const refusal cases[] = {
        {"never marked", {0, 0, 0, 0}, {0, 0, 0, 0}, scale_lines_outcome::coincident_ends},
        {"an unset end", {-10, -10, 100, 100}, {0, 0, 0, 50}, scale_lines_outcome::unset_end},
        {"not a number", {nan, 0, 100, 0}, {0, 0, 0, 50}, scale_lines_outcome::unset_end},
        {"a point for a line", {5, 5, 5, 5}, {0, 0, 0, 50}, scale_lines_outcome::coincident_ends},
        {"the same line twice", {0, 0, 100, 40}, {0, 0, 100, 40}, scale_lines_outcome::not_orthogonal},
        {"+45 and -45 fold together", line_at(45, 100), line_at(-45, 100), scale_lines_outcome::not_orthogonal},
        {"0 and 59 degrees", line_at(0, 100), line_at(59, 100), scale_lines_outcome::not_orthogonal},
        {"lengths that no scales give", {0, 0, 100, 0}, {0, 0, 30, 100}, scale_lines_outcome::lengths_do_not_fit},
    };
    for (const refusal& c : cases) {
        // The last case: 100 px across is 10 cm, so 30 px across alone already exceed the second's 2 cm.
        const double second_length = c.outcome == scale_lines_outcome::lengths_do_not_fit ? 2.0 : 10.0;
        const scale_lines_result r = scales_from_lines(c.first, c.second, 10.0, second_length);
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        // Each refusal needs a text, since that is how the user learns what to repeat.
        EXPECT_STRNE(scale_lines_message(c.outcome), "") << c.what;
    }
    // Just past the refused 59 degrees, 61 is accepted, which pins the angle limit between the
    // two.
    EXPECT_EQ(scales_from_lines(line_at(0, 100), line_at(61, 100), 10.0, 10.0).outcome, scale_lines_outcome::solved);
}

} // namespace
