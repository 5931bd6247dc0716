// Scroll bars of the outline view: which are needed, where they stand, how events move them.
#include "outline/outline_scrolling.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One row gives the inputs and the full expected layout. The initialisers are positional, so a new
// or reordered field in either struct shifts the meaning of each row.
struct layout_case {
    const char* name;
    scroll_inputs in;
    scroll_bar_layout expected;
};

class scroll_layout : public testing::TestWithParam<layout_case> {};

TEST_P(scroll_layout, shows_the_bars_the_zoomed_scene_needs)
{
    const layout_case& c = GetParam();
    const scroll_bar_layout out = lay_out_scroll_bars(c.in);
    // The scene's pixel size is zoom times scene size over pixel size: 1.0 * 10 / 0.01 gives 1000
    // in the first row, and 0.35 gives 350.
    EXPECT_EQ(out.scene_pixels, c.expected.scene_pixels);
    EXPECT_EQ(out.horizontal, c.expected.horizontal);
    EXPECT_EQ(out.vertical, c.expected.vertical);
    // A position has a meaning only for a bar that is shown. The zeros in rows without that bar
    // are fillers and are not checked.
    if (out.horizontal) {
        EXPECT_EQ(out.horizontal_position, c.expected.horizontal_position);
    }
    if (out.vertical) {
        EXPECT_EQ(out.vertical_position, c.expected.vertical_position);
    }
}

// A position is the fraction times the pixels that do not fit the client area. In "both" that is
// 0.5 * (1000 - 390) = 305 across and 0.5 * (1000 - 290) = 355 down. In "vertical_only" 350 pixels
// fit the width of 385 but not the height of 300, and the fraction 1.0 gives 50. In
// "vertical_forces_horizontal" 395 would fit the full 400, but not the 385 left beside the bar. In
// "huge" the size would be 1e10, beyond an int.
INSTANTIATE_TEST_SUITE_P(
    cases, scroll_layout,
    testing::Values(layout_case{"both", {1.0, 10, 0.01, 400, 300, 390, 290, 0.5, 0.5}, {1000, true, true, 305, 355}},
                    layout_case{"fits", {0.1, 10, 0.01, 400, 300, 400, 300, 0.5, 0.5}, {100, false, false, 0, 0}},
                    layout_case{"vertical_only", {0.35, 10, 0.01, 400, 300, 385, 300, 0.0, 1.0},
                                {350, false, true, 0, 50}},
                    // A vertical bar narrows the client so that the width needs one too.
                    layout_case{"vertical_forces_horizontal", {0.395, 10, 0.01, 400, 380, 385, 380, 0.0, 0.0},
                                {395, true, true, 0, 0}},
                    // Extreme zoom saturates instead of overflowing.
                    layout_case{"huge", {1e4, 1e4, 0.01, 400, 300, 400, 300, 0.0, 0.0},
                                {std::numeric_limits<int>::max(), true, true, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected position depends on the step and the current position; the range, the thumb and the
// tracked position are the same for all rows.
struct step_case {
    const char* name;
    scroll_step step;
    int position, expected;
};

class scroll_steps : public testing::TestWithParam<step_case> {};

// Range 1000, thumb 200; a thumb track reports position 321.
TEST_P(scroll_steps, move_within_the_range)
{
    const step_case& c = GetParam();
    // The highest position is range minus thumb, 1000 - 200 = 800, so that the thumb's far end
    // meets the end of the range.
    EXPECT_EQ(scrolled_position(c.step, c.position, 1000, 200, 321), c.expected);
}

// A page is one thumb length and a line is one unit. From 150 a page up would reach -50 and stops
// at 0; from 800 a line down stays at 800. The release row keeps 10 although 321 is passed in, so
// only tracking takes the reported position.
INSTANTIATE_TEST_SUITE_P(cases, scroll_steps,
                         testing::Values(step_case{"track", scroll_step::thumb_track, 10, 321},
                                         step_case{"release", scroll_step::thumb_release, 10, 10},
                                         step_case{"bottom", scroll_step::bottom, 10, 800},
                                         step_case{"top", scroll_step::top, 500, 0},
                                         step_case{"page_down", scroll_step::page_down, 100, 300},
                                         step_case{"page_down_to_end", scroll_step::page_down, 600, 800},
                                         step_case{"page_up", scroll_step::page_up, 500, 300},
                                         step_case{"page_up_to_top", scroll_step::page_up, 150, 0},
                                         step_case{"line_down", scroll_step::line_down, 100, 101},
                                         step_case{"line_down_at_end", scroll_step::line_down, 800, 800},
                                         step_case{"line_up", scroll_step::line_up, 100, 99},
                                         step_case{"line_up_at_top", scroll_step::line_up, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(scroll_fraction, is_the_share_of_the_scrollable_span_and_never_divides_by_zero)
{
    // The span is range minus thumb: 100 / (600 - 200) = 0.25.
    EXPECT_DOUBLE_EQ(scroll_fraction(100, 600, 200), 0.25);
    // With the thumb as long as the range the span is 0, and the middle is reported instead of a
    // quotient.
    EXPECT_DOUBLE_EQ(scroll_fraction(0, 200, 200), 0.5);
    // A thumb longer than the range makes the span negative, here -100, and gives the middle too.
    EXPECT_DOUBLE_EQ(scroll_fraction(5, 100, 200), 0.5);
}

} // namespace
