// The two-dimensional view frame as plain geometry: the fit, the scroll bars and their
// events, the zoom and image-size rules, through a fake window.
#include "tests/support/captured_log.h"
#include "resources/resource_record.h"
#include "views/view_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

// Stands in for the real window: the tests set its outer size directly, the frame's bar states are
// stored as given, and repaints and nudges are only counted. The client size is not modelled here,
// so each test passes it to update_viewport itself.
class fake_window final : public view_window_port {
public:
    std::pair<int, int> outer_size() const override { return {width, height}; }
    scroll_bar_state scroll_bar(scroll_orientation o) const override { return bars.at(o); }
    void set_scroll_bar(scroll_orientation o, const scroll_bar_state& state) override { bars[o] = state; }
    void request_repaint() override { ++repaints; }
    void nudge_width() override { ++nudges; }

    int width = 300, height = 300;
    // Both orientations are present from the start because scroll_bar() and the fixture read them
    // with at(), which throws for a missing key. A default state stands for a hidden bar.
    std::map<scroll_orientation, scroll_bar_state> bars{{scroll_orientation::horizontal, {}},
                                                         {scroll_orientation::vertical, {}}};
    int repaints = 0, nudges = 0;
};

// Every test gets a new resource record, so a locked zoom or a dual display written by one test
// cannot reach the next. The frames made by centre() and review() work on the one fake window,
// which a test may resize before or between calls.
class view_frame_test : public testing::Test {
protected:
    view_frame_test() { res = new resource_record(); }
    ~view_frame_test() override
    {
        delete res;
        res = nullptr;
    }

    // The two makers differ in the zoom setting the frame is tied to and in the flag that marks
    // the review view, on which rounding and the dual layout depend.
    view_frame centre(int image_width, int image_height) { return {window, {res->centre_zoom, false}, image_width, image_height}; }
    view_frame review(int image_width, int image_height) { return {window, {res->review_zoom, true}, image_width, image_height}; }
    scroll_bar_state horizontal() const { return window.bars.at(scroll_orientation::horizontal); }
    scroll_bar_state vertical() const { return window.bars.at(scroll_orientation::vertical); }

    fake_window window;
};

// The window sizes are outer sizes, and the zoomed sizes are those of the whole image rather than
// of the part in view.
struct fit_case {
    const char* what;
    bool review;
    int window_width, window_height, image_width, image_height;
    double zoom;
    int zoomed_width, zoomed_height;
};

TEST_F(view_frame_test, the_fit_fills_the_window_and_ties_take_the_width)
{
    // The smaller of the two ratios wins: a 300 x 100 window with a 99 x 40 image allows 3.03
    // across and 2.5 down, so 2.5 is taken. The width is then 99 * 2.5 = 247.5, which the centre
    // view turns into 247 and the review view into 248. An empty window gives a small positive
    // zoom, not zero.
    const fit_case cases[] = {
        {"tie", false, 200, 200, 100, 100, 2.0, 200, 200},
        {"wide window", false, 300, 200, 100, 100, 2.0, 200, 200},
        {"tall window", false, 200, 300, 100, 100, 2.0, 200, 200},
        {"centre rounds to nearest", false, 300, 100, 99, 40, 2.5, 247, 100},
        {"review rounds up", true, 300, 100, 99, 40, 2.5, 248, 100},
        {"review tie", true, 250, 100, 100, 40, 2.5, 250, 100},
        {"empty window", false, 0, 0, 100, 100, 0.0001, 0, 0},
    };
    for (const auto& c : cases) {
        window.width = c.window_width;
        window.height = c.window_height;
        view_frame frame = c.review ? review(c.image_width, c.image_height) : centre(c.image_width, c.image_height);
        // The client area is passed 20 pixels smaller each way, as if bars were showing. The
        // expected zooms still follow the outer size: a 200 pixel window gives 2.0, not 1.8, so
        // the fit does not depend on whether bars are visible.
        frame.update_viewport(c.window_width - 20, c.window_height - 20);
        EXPECT_DOUBLE_EQ(frame.zoom_x, c.zoom) << c.what;
        EXPECT_EQ(frame.zoomed_width, c.zoomed_width) << c.what;
        EXPECT_EQ(frame.zoomed_height, c.zoomed_height) << c.what;
        // The fitted zoom is also written back to the setting the frame was made with.
        EXPECT_DOUBLE_EQ((c.review ? res->review_zoom : res->centre_zoom)->read(), c.zoom) << c.what;
    }
}

// The zoomed sizes cover both images together, so one dimension is twice that of a single image.
struct dual_case {
    int window_width, window_height;
    bool side_by_side;
    double zoom;
    int zoomed_width, zoomed_height;
};

TEST_F(view_frame_test, the_dual_rf_display_lays_its_two_images_out_to_fit)
{
    // The dual layout is set up by these three settings together with a review frame.
    res->buf_rf->write(true);
    res->rf_dual_display->write(true);
    res->rf_display->write(2);
    // Two 100 x 100 images side by side measure 200 x 100. In a 300 x 200 window the ratios are
    // 1.5 across and 2 down, so the zoom is 1.5 and the pair takes 300 x 150. Stacked in 200 x 300
    // the same sum applies with the sides exchanged.
    const dual_case cases[] = {
        {400, 100, true, 1.0, 200, 100},   // wide: side by side, the height limits
        {100, 400, false, 1.0, 100, 200},  // tall: stacked
        {300, 200, true, 1.5, 300, 150},   // wide, but two images side by side need the width
        {200, 300, false, 1.5, 150, 300},
    };
    for (const auto& c : cases) {
        window.width = c.window_width;
        window.height = c.window_height;
        view_frame frame = review(100, 100);
        frame.update_viewport(c.window_width, c.window_height);
        EXPECT_EQ(frame.side_by_side, c.side_by_side) << c.window_width << "x" << c.window_height;
        EXPECT_DOUBLE_EQ(frame.zoom_x, c.zoom) << c.window_width << "x" << c.window_height;
        EXPECT_EQ(frame.zoomed_width, c.zoomed_width) << c.window_width << "x" << c.window_height;
        EXPECT_EQ(frame.zoomed_height, c.zoomed_height) << c.window_width << "x" << c.window_height;
    }
}

TEST_F(view_frame_test, the_review_zoom_down_follows_the_pixel_aspect)
{
    // A pixel is twice as tall as it is wide, so the zoom down must be twice the zoom across. The
    // 100 x 100 image then counts as 100 x 200, and the fit is the smaller of 400 / 100 and 400 /
    // 200.
    res->xscale->write(0.01);
    res->yscale->write(0.02);
    window.width = 400;
    window.height = 400;
    view_frame frame = review(100, 100);
    frame.update_viewport(400, 400);
    EXPECT_DOUBLE_EQ(frame.zoom_x, 2.0);  // 100 rows show as 200 x-pixels high
    EXPECT_DOUBLE_EQ(frame.zoom_y, 4.0);
    EXPECT_EQ(frame.zoomed_width, 200);
    EXPECT_EQ(frame.zoomed_height, 400);
}

TEST_F(view_frame_test, bad_pixel_scales_show_square_pixels_with_one_warning)
{
    // Zero, negative and infinite scales would each give an aspect ratio that is useless as a zoom
    // factor.
    for (const double yscale : {0.0, -0.01, std::numeric_limits<double>::infinity()}) {
        // Log and frame are made anew for each scale, so the count below covers one frame only.
        captured_log log;
        res->yscale->write(yscale);
        view_frame frame = review(100, 50);
        frame.update_viewport(100, 100);
        EXPECT_DOUBLE_EQ(frame.zoom_y, frame.zoom_x) << yscale;
        EXPECT_TRUE(std::isfinite(frame.zoom_y));
        // A resize and a zoom change both need the aspect again, and neither may repeat the
        // warning.
        frame.update_viewport(120, 100);
        frame.apply_zoom_change();
        EXPECT_EQ(log.count(wxLOG_Warning), 1u) << yscale;  // one per view, not one per call
    }
}

TEST_F(view_frame_test, the_first_call_fits_unless_the_zoom_is_locked)
{
    // With the zoom locked even the first call must leave the stored 2.5 alone, although the fit
    // would be 1.5.
    res->lock_zoom->write(true);
    res->centre_zoom->write(2.5);
    view_frame frame = centre(200, 100);
    frame.update_viewport(280, 280);
    EXPECT_DOUBLE_EQ(frame.zoom_x, 2.5);
    EXPECT_DOUBLE_EQ(res->centre_zoom->read(), 2.5);
    res->lock_zoom->write(false);
    frame.update_viewport(280, 280);  // unlocked, but nothing changed since
    EXPECT_DOUBLE_EQ(frame.zoom_x, 2.5);
    // The changed width is what brings on the new fit: the smaller of 200 / 200 and 300 / 100 is
    // 1.0.
    window.width = 200;
    frame.update_viewport(180, 280);
    EXPECT_DOUBLE_EQ(frame.zoom_x, 1.0);
}

TEST_F(view_frame_test, above_zoom_1_the_bars_count_image_pixels)
{
    res->lock_zoom->write(true);
    res->centre_zoom->write(2.5);
    view_frame frame = centre(200, 100);  // 500 x 250 in a 300 x 300 window
    frame.update_viewport(280, 280);
    frame.scroll_x = 250;
    frame.update_viewport(280, 280);
    // Position, page and range are all divided by the zoom: 250 / 2.5 = 100, 280 / 2.5 = 112 and
    // 500 / 2.5 = 200.
    EXPECT_EQ(horizontal(), (scroll_bar_state{100, 112, 200}));
    EXPECT_EQ(vertical(), scroll_bar_state{});  // 250 fits in 300 and in the client's 280
    // The earlier calls may have asked for repaints already, so only the increase is checked.
    const int repaints = window.repaints;
    frame.scroll(scroll_orientation::horizontal, scroll_event_kind::thumb_track, 101);
    // Going back to window pixels multiplies by the zoom and rounds: 101 * 2.5 = 252.5 becomes
    // 253.
    EXPECT_EQ(frame.scroll_x, 253);
    EXPECT_GT(window.repaints, repaints);
}

TEST_F(view_frame_test, at_or_below_zoom_1_the_bars_count_window_pixels)
{
    res->lock_zoom->write(true);
    res->centre_zoom->write(0.8);
    view_frame frame = centre(1000, 100);  // 800 x 80
    frame.update_viewport(280, 280);
    // The range is the zoomed width, 1000 * 0.8 = 800, and the page is the client width. Nothing
    // is divided, so a thumb at 123 is also a scroll of 123.
    EXPECT_EQ(horizontal(), (scroll_bar_state{0, 280, 800}));
    frame.scroll(scroll_orientation::horizontal, scroll_event_kind::thumb_track, 123);
    EXPECT_EQ(frame.scroll_x, 123);
    EXPECT_EQ(horizontal(), (scroll_bar_state{123, 280, 800}));
}

TEST_F(view_frame_test, a_window_exactly_as_large_as_the_content_shows_no_bars)
{
    res->lock_zoom->write(true);
    view_frame frame = centre(300, 300);
    frame.update_viewport(280, 280);
    // The content is 300 and the client area passed in only 280, yet no bar appears: the need for
    // a first bar is judged by the outer size. Judged by the client size, bars already showing
    // would keep themselves in place.
    EXPECT_EQ(horizontal(), scroll_bar_state{});
    EXPECT_EQ(vertical(), scroll_bar_state{});
    EXPECT_EQ(window.nudges, 0);
    // One pixel wider than the window: a horizontal bar, and then a vertical one since the
    // content is taller than the client area left.
    frame.set_image_size(301, 300);
    EXPECT_EQ(horizontal().range, 301);
    EXPECT_EQ(vertical().range, 300);
}

TEST_F(view_frame_test, one_nudge_per_change_of_bar_visibility_and_a_bar_that_goes_resets_its_offset)
{
    res->lock_zoom->write(true);
    view_frame frame = centre(500, 100);
    frame.update_viewport(280, 280);
    // The horizontal bar has just appeared, since 500 is wider than the window, while a height of
    // 100 needs no vertical one.
    EXPECT_EQ(window.nudges, 1);
    frame.scroll(scroll_orientation::horizontal, scroll_event_kind::thumb_track, 150);
    frame.update_viewport(280, 280);
    // The bar was visible before and still is, so the second update must not nudge again. A nudge
    // on every update could set off an endless chain of resizes.
    EXPECT_EQ(window.nudges, 1);
    EXPECT_EQ(frame.scroll_x, 150);
    frame.set_image_size(200, 100);
    EXPECT_EQ(window.nudges, 2);
    // Without a bar the user could not scroll back, so an offset of 150 left in place would hide
    // part of the image for good.
    EXPECT_EQ(frame.scroll_x, 0);
}

TEST_F(view_frame_test, the_inverted_review_bar_counts_from_the_bottom)
{
    res->lock_zoom->write(true);
    res->invert_bscan->write(true);
    // The height is the client's 400 plus the 20 that separate outer and client sizes in these
    // tests.
    window.height = 420;
    view_frame frame = review(100, 1000);
    frame.update_viewport(280, 400);
    // The largest offset is 1000 - 400 = 600, and the bar shows 600 minus scroll_y. An offset of 0
    // therefore puts the thumb at the bottom, and moving it to the top gives 600.
    EXPECT_EQ(vertical().position, 600);
    frame.scroll(scroll_orientation::vertical, scroll_event_kind::thumb_track, 600);
    EXPECT_EQ(frame.scroll_y, 0);
    frame.scroll(scroll_orientation::vertical, scroll_event_kind::top, 0);
    EXPECT_EQ(frame.scroll_y, 600);
}

// A bar is written as position, page and range, in that order.
struct scroll_case {
    scroll_event_kind kind;
    int event_position;
    scroll_bar_state bar;
    int expected;
};

// The highest position is range minus page, here 65 - 20 = 45. A page down from 30 would reach 50
// and stops at 45, and a line up from 0 stays at 0. Releasing the thumb keeps the bar's position
// and ignores the event's, because the tracking events have already moved it.
TEST(scroll_target, each_event_kind_moves_the_bar)
{
    const scroll_case cases[] = {
        {scroll_event_kind::thumb_track, 17, {30, 20, 65}, 17},
        {scroll_event_kind::thumb_release, 17, {30, 20, 65}, 30},
        {scroll_event_kind::other, 17, {30, 20, 65}, 30},
        {scroll_event_kind::top, 0, {30, 20, 65}, 0},
        {scroll_event_kind::bottom, 0, {30, 20, 65}, 45},
        {scroll_event_kind::line_up, 0, {30, 20, 65}, 29},
        {scroll_event_kind::line_up, 0, {0, 20, 65}, 0},
        {scroll_event_kind::line_down, 0, {30, 20, 65}, 31},
        {scroll_event_kind::line_down, 0, {45, 20, 65}, 45},
        {scroll_event_kind::page_up, 0, {30, 20, 65}, 10},
        {scroll_event_kind::page_up, 0, {20, 20, 65}, 0},
        {scroll_event_kind::page_down, 0, {30, 20, 65}, 45},
        {scroll_event_kind::page_down, 0, {20, 20, 65}, 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scroll_target(c.kind, c.event_position, c.bar), c.expected)
            << static_cast<int>(c.kind) << " from " << c.bar.position;
}

TEST_F(view_frame_test, the_zoom_change_rule_resizes_and_clamps_the_scroll)
{
    res->lock_zoom->write(true);
    view_frame frame = centre(1000, 1000);
    frame.update_viewport(280, 280);
    // The offsets are set directly, without the clamping a scroll event would bring; 900 is
    // already more than the 720 allowed at zoom 1.
    frame.scroll_x = 900;
    frame.scroll_y = 50;
    res->centre_zoom->write(0.5);
    // Writing the setting does not alter the frame by itself; this call takes the new zoom over.
    frame.apply_zoom_change();
    EXPECT_EQ(frame.zoomed_width, 500);
    EXPECT_EQ(frame.scroll_x, 220);  // at most 500 - 280
    EXPECT_EQ(frame.scroll_y, 50);
    EXPECT_EQ(frame.viewport_width, 280);
    // The buffer follows the viewport with three bytes a pixel, and not the size of the zoomed
    // image.
    EXPECT_EQ(frame.pixel_buffer.size(), 280u * 280u * 3u);
    // Which zoom replaces a bad one is left open here; it only has to be positive and finite,
    // since the scroll bars divide by it.
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        res->centre_zoom->write(bad);
        frame.apply_zoom_change();
        EXPECT_GT(frame.zoom_x, 0.0) << bad;
        EXPECT_TRUE(std::isfinite(frame.zoom_x)) << bad;
    }
}

TEST_F(view_frame_test, the_dual_zoom_change_doubles_the_side_of_the_layout)
{
    res->lock_zoom->write(true);
    res->buf_rf->write(true);
    res->rf_dual_display->write(true);
    res->rf_display->write(3);
    view_frame frame = review(100, 80);
    frame.update_viewport(280, 280);
    res->review_zoom->write(2.0);
    frame.apply_zoom_change();
    // Side by side the width counts twice, 2 * 100 * 2.0 = 400, and the height once, 80 * 2.0 =
    // 160.
    EXPECT_EQ(frame.zoomed_width, 400);
    EXPECT_EQ(frame.zoomed_height, 160);
    // A zoom change keeps the layout it finds instead of choosing one anew, so setting the flag by
    // hand is enough to get the stacked sizes.
    frame.side_by_side = false;
    frame.apply_zoom_change();
    EXPECT_EQ(frame.zoomed_width, 200);
    EXPECT_EQ(frame.zoomed_height, 320);
}

TEST_F(view_frame_test, the_image_size_rule_keeps_sizes_at_least_1_and_the_viewport_within_the_image)
{
    res->lock_zoom->write(true);
    res->centre_zoom->write(2.0);
    view_frame frame = centre(10, 10);
    frame.update_viewport(280, 280);
    // The zoomed image measures 10 * 2 = 20, less than the client's 280, so the viewport shrinks
    // to the image.
    EXPECT_EQ(frame.viewport_width, 20);
    // Zero and negative sizes are both raised to 1, which keeps the zoomed size and the buffer
    // from becoming empty.
    frame.set_image_size(0, -4);
    EXPECT_EQ(frame.image_width, 1);
    EXPECT_EQ(frame.image_height, 1);
    EXPECT_EQ(frame.zoomed_width, 2);
    EXPECT_EQ(frame.viewport_height, 2);
}

TEST_F(view_frame_test, content_smaller_than_the_window_sits_at_its_top)
{
    res->lock_zoom->write(true);
    view_frame frame = centre(100, 100);
    frame.update_viewport(280, 280);
    // Raster positions count from the bottom of the window, so the image has to start 280 - 100 =
    // 180 rows up to touch the top. Once the image is taller than the client area only the 0.1 is
    // left.
    EXPECT_DOUBLE_EQ(frame.raster_y(), 180.1);
    frame.set_image_size(100, 400);
    EXPECT_DOUBLE_EQ(frame.raster_y(), 0.1);
}

} // namespace
