// Wheel and drag arithmetic of the outline view, and the contour hits of selection mode.
#include "outline/mouse_zoom.h"
#include "outline/selection_hits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One wheel event and the zoom it must give. `rotation` over `delta` is the number of notches,
// positive for up, and `scroll_zoom` is the change per notch in percent.
struct wheel_case {
    const char* name;
    double zoom, scroll_zoom;
    int rotation, delta;
    double expected;
};

class wheel : public testing::TestWithParam<wheel_case> {};

TEST_P(wheel, scales_the_zoom_by_notches)
{
    const wheel_case& c = GetParam();
    const double z = wheel_zoom(c.zoom, c.scroll_zoom, c.rotation, c.delta);
    EXPECT_TRUE(std::isfinite(z) && z > 0);
    EXPECT_NEAR(z, c.expected, 1e-9);
}

// At 5 percent a notch down multiplies by 0.95 and a notch up divides by it, so the two undo each
// other. The factor of one event stays between 1/20 and 20: at 100 percent, 2.0 ends at 0.1 or 40
// whether one notch or five. The zoom itself stops at 1e4, as 5000 * 20 shows.
INSTANTIATE_TEST_SUITE_P(cases, wheel,
                         testing::Values(wheel_case{"notch_up", 2.0, 5, 120, 120, 2.0 / 0.95},
                                         wheel_case{"notch_down", 2.0, 5, -120, 120, 1.9},
                                         wheel_case{"no_rotation", 2.0, 5, 0, 120, 2.0},
                                         wheel_case{"no_delta", 2.0, 5, 120, 0, 2.0},
                                         // Settings that would give a zero, infinite or negative factor.
                                         wheel_case{"up_at_100", 2.0, 100, 120, 120, 40.0},
                                         wheel_case{"down_at_100", 2.0, 100, -120, 120, 0.1},
                                         wheel_case{"down_many_notches", 2.0, 100, -600, 120, 0.1},
                                         wheel_case{"up_many_notches", 2.0, 100, 600, 120, 40.0},
                                         wheel_case{"kept_below_the_bound", 5000, 100, 600, 120, 1e4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(wheel, shift_changes_the_perspective_angle_within_0_to_90)
{
    EXPECT_EQ(wheel_view_angle(0, 5, -120, 120), 5);
    EXPECT_EQ(wheel_view_angle(0, 5, 120, 120), 0);
    EXPECT_EQ(wheel_view_angle(88, 5, -120, 120), 90);
    EXPECT_EQ(wheel_view_angle(30, 5, 0, 120), 30);
    // An extreme setting and rotation must still end at the upper limit, without overflowing on
    // the way.
    EXPECT_EQ(wheel_view_angle(30, 100, -1200000, 1), 90);
}

TEST(drag, zoom_doubles_per_100_pixels_right_and_halves_per_100_left)
{
    EXPECT_DOUBLE_EQ(drag_zoom(1.5, 200, 300), 3.0);
    EXPECT_DOUBLE_EQ(drag_zoom(1.5, 200, 100), 0.75);
    EXPECT_DOUBLE_EQ(drag_zoom(1.5, 200, 200), 1.5);
    EXPECT_GT(drag_zoom(1.5, 200, -100000), 0);
    // Unlimited, the factor of about 100,001 would give a zoom near 150,000. It is held at the
    // same 1e4 as the wheel zoom.
    EXPECT_EQ(drag_zoom(1.5, 0, 10'000'000), 1e4);
}

TEST(drag, angle_follows_a_third_of_the_horizontal_travel)
{
    // 30 pixels to the right add 10 degrees. A drag of 100 to the left would take off 33 and 1000
    // to the right would add 333, so those two cases stop at 0 and 90.
    EXPECT_EQ(drag_view_angle(30, 100, 130), 40);
    EXPECT_EQ(drag_view_angle(30, 100, 98), 30);  // -2 / 3 truncates to 0
    EXPECT_EQ(drag_view_angle(30, 100, 0), 0);
    EXPECT_EQ(drag_view_angle(30, 0, 1000), 90);
}

TEST(drag, a_left_button_turn_is_one_degree_per_pixel_across_the_motion)
{
    // The angle is the length of the motion, sqrt(9 + 16) = 5. With y running down the window, (3,
    // -4) points right and up, and the axis (-4, 3) lies at right angles to it.
    const drag_turn turn = left_drag_turn(3, -4);
    EXPECT_DOUBLE_EQ(turn.degrees, 5);
    EXPECT_EQ(turn.axis_x, -4);
    EXPECT_EQ(turn.axis_y, 3);
}

TEST(selection_hits, reads_three_name_records_in_order)
{
    // An OpenGL selection record is a name count, the nearest and farthest depth, then the names.
    // The hit keeps the three names and the nearest depth. The one-name record is 4 words long and
    // must be stepped over by its own length, or the third would be read from the wrong place.
    const std::uint32_t buffer[] = {3, 10, 20, 4, 1, 7,   // frame 4, object 1, contour 7
                                    1, 5, 6, 99,          // not a contour record
                                    3, 2, 3, 0, 2, 0};
    const std::vector<contour_hit> hits = read_contour_hits(buffer, std::size(buffer), 3);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (contour_hit{4, 1, 7, 10}));
    EXPECT_EQ(hits[1], (contour_hit{0, 2, 0, 2}));
}

TEST(selection_hits, an_overflowed_count_reads_only_complete_records_in_the_buffer)
{
    // Two whole records and the start of a third, cut off by the buffer's end.
    const std::uint32_t buffer[] = {3, 1, 1, 0, 0, 1, 3, 2, 2, 0, 0, 2, 3, 3, 3, 0};
    // glRenderMode returns -1 when the selection buffer overflowed. The number of records is then
    // unknown, and the buffer's length is the limit.
    EXPECT_EQ(read_contour_hits(buffer, std::size(buffer), -1).size(), 2u);
    EXPECT_EQ(read_contour_hits(buffer, std::size(buffer), 1).size(), 1u);
    EXPECT_TRUE(read_contour_hits(buffer, 0, -1).empty());
}

TEST(selection_hits, no_more_than_10000_records_are_read)
{
    std::vector<std::uint32_t> buffer;
    for (int i = 0; i < 10005; ++i)
        buffer.insert(buffer.end(), {3, 0, 0, 0, 0, static_cast<std::uint32_t>(i)});
    // The cap must hold on both paths, for a count that is known and for an overflowed one where
    // the buffer alone would allow 10005.
    EXPECT_EQ(read_contour_hits(buffer.data(), buffer.size(), 10005).size(), 10000u);
    EXPECT_EQ(read_contour_hits(buffer.data(), buffer.size(), -1).size(), 10000u);
}

} // namespace
