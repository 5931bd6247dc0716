// The live redraw limit and the status texts of zoom and perspective.
#include "outline/outline_alerts.h"
#include "outline/redraw_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(redraw_limiter, at_25_per_second_needs_more_than_400000_ticks)
{
    // The limiter remembers when it last allowed a draw, so the calls below build on one another
    // and their order matters.
    redraw_limiter limit;
    EXPECT_TRUE(limit.allow(1'000'000, 25));
    // At 25 per second the gap is 400'000 ticks, and a gap of exactly that length is still
    // refused.
    EXPECT_FALSE(limit.allow(1'000'000 + 400'000, 25));
    EXPECT_FALSE(limit.allow(1'000'000 + 200'000, 25));
    // Refused calls leave the remembered time at 1'000'000. Had the call at 1'400'000 moved it,
    // this one would come a single tick later and be refused.
    EXPECT_TRUE(limit.allow(1'000'000 + 400'001, 25));
    EXPECT_FALSE(limit.allow(1'400'001 + 399'999, 25));
}

TEST(redraw_limiter, rate_zero_draws_every_change)
{
    redraw_limiter limit;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limit.allow(5, 0));
}

TEST(outline_alerts, zoom_and_angle_texts)
{
    EXPECT_EQ(zoom_alert_text(2.0), "Outline zoom factor 2.00");
    // 0.125 is exact in binary and lies halfway between 0.12 and 0.13, so the formatting rounds it
    // to the even digit.
    EXPECT_EQ(zoom_alert_text(0.125), "Outline zoom factor 0.12");
    EXPECT_EQ(view_angle_alert_text(0), "Outline view is orthographic");
    EXPECT_EQ(view_angle_alert_text(30), "Outline perspective is 30 degrees");
}

TEST(outline_alerts, zoom_stays_positive_and_finite)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double z : {0.0, -1.0, inf, -inf, std::nan("")}) {
        const double b = bounded_zoom(z);
        // The value is streamed on failure because the loop mixes zero, negative, infinite and NaN
        // inputs.
        EXPECT_TRUE(std::isfinite(b) && b > 0) << z;
    }
    EXPECT_EQ(bounded_zoom(1e9), 1e4);
    EXPECT_EQ(bounded_zoom(2.5), 2.5);
}

} // namespace
