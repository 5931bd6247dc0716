// The centre and corner views' mouse arithmetic: fit, drag and wheel zoom, the scroll that
// follows the pointer and the tilted slice a drag picks.
#include "views/reslice_mouse_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(reslice_mouse_rules, fit_takes_the_smaller_ratio_and_never_divides_by_zero)
{
    EXPECT_DOUBLE_EQ(fit_zoom(400, 300, 200, 200), 1.5);
    EXPECT_DOUBLE_EQ(fit_zoom(400, 300, 100, 300), 1.0);
    for (const auto& [cw, ch, iw, ih] : {std::array{400, 300, 0, 200}, std::array{400, 300, 200, 0},
                                         std::array{0, 300, 200, 200}, std::array{400, -1, 200, 200}})
        EXPECT_EQ(fit_zoom(cw, ch, iw, ih), 1.0) << cw << " " << ch << " " << iw << " " << ih;
}

TEST(reslice_mouse_rules, drag_zoom_grows_to_the_right_and_shrinks_to_the_left)
{
    EXPECT_DOUBLE_EQ(view_drag_zoom(2.0, 100, 150), 3.0);
    EXPECT_DOUBLE_EQ(view_drag_zoom(2.0, 100, 50), 2.0 / 1.5);
    EXPECT_DOUBLE_EQ(view_drag_zoom(2.0, 100, 200), 4.0);
    EXPECT_DOUBLE_EQ(view_drag_zoom(2.0, 100, 100), 2.0);
    EXPECT_GT(view_drag_zoom(2.0, 5000, 0), 0.0);
}

TEST(reslice_mouse_rules, one_wheel_notch_zooms_by_0_95_and_extreme_steps_stay_positive)
{
    EXPECT_DOUBLE_EQ(*view_wheel_zoom(1.0, 5, -120, 120), 0.95);
    EXPECT_DOUBLE_EQ(*view_wheel_zoom(1.0, 5, 120, 120), 1.0 / 0.95);
    EXPECT_FALSE(view_wheel_zoom(1.0, 5, 120, 0).has_value());
    EXPECT_FALSE(view_wheel_zoom(1.0, 5, 0, 120).has_value());
    // A step of 100 % or more is held below 0.9 either way.
    EXPECT_NEAR(*view_wheel_zoom(1.0, 100, -240, 120), 0.1, 1e-12);
    EXPECT_NEAR(*view_wheel_zoom(1.0, 100, 240, 120), 10.0, 1e-9);
    EXPECT_GT(*view_wheel_zoom(1.0, 500, -120, 120), 0.0);
    EXPECT_TRUE(std::isfinite(*view_wheel_zoom(1.0, 500, 120, 120)));
}

TEST(reslice_mouse_rules, the_zoom_scroll_keeps_the_point_under_the_pointer_within_the_range)
{
    // Press at 100 unscrolled, zoom doubled, pointer still at 100: the point moves to 200.
    EXPECT_EQ(zoom_scroll(0, 100, 2.0, 1.0, 100, 1000, 400), 100);
    EXPECT_EQ(zoom_scroll(0, 100, 2.0, 1.0, 300, 1000, 400), 0);     // never below 0
    EXPECT_EQ(zoom_scroll(500, 300, 2.0, 1.0, 0, 1000, 400), 600);   // never past the end
    EXPECT_EQ(zoom_scroll(0, 100, 2.0, 1.0, 100, 300, 400), 0);      // content narrower than the window
}

TEST(reslice_mouse_rules, tilt_drags_pick_slices_in_9_degree_steps)
{
    const double step = static_cast<float>(std::numbers::pi / 20.0);
    struct tilt_case {
        bool horizontal;
        int moved;
        int slice;
        int steps;
    };
    for (const tilt_case& c : {tilt_case{true, 36, 6, 2}, tilt_case{true, -36, 3, 2}, tilt_case{true, 9, -1, 0},
                               tilt_case{true, 1000, 9, 5}, tilt_case{true, -1000, 0, 5}, tilt_case{false, 36, 16, 2},
                               tilt_case{false, -36, 13, 2}, tilt_case{false, 1000, 19, 5},
                               tilt_case{false, -1000, 10, 5}}) {
        const tilt_choice got = tilt_for(c.horizontal, c.moved);
        EXPECT_EQ(got.slice, c.slice) << c.horizontal << " " << c.moved;
        EXPECT_DOUBLE_EQ(got.angle, c.steps * step) << c.horizontal << " " << c.moved;
    }
}

} // namespace
