// The review view's mouse handler without a window: image points, the movement test, pan,
// drag and wheel zoom, zoom to fit, the lock-zoom copy, calipers and exclusive gestures.
#include "review_mouse_test.h"

#include <cmath>

namespace {

TEST_F(review_mouse_test, image_points_follow_zoom_scroll_and_inversion)
{
    // With no scroll, window pixel (10, 20) at zoom 2 is divided by the zoom and lands on image
    // point (5, 10).
    set_zoom(2.0);
    image_point p = mouse->image_point_of(10, 20);
    EXPECT_DOUBLE_EQ(p.x, 5.0);
    EXPECT_DOUBLE_EQ(p.y, 10.0);
    state->frame.scroll(scroll_orientation::horizontal, scroll_event_kind::thumb_track, 8);
    p = mouse->image_point_of(10, 20);
    // The expected value takes scroll_x from the frame itself, in window pixels, so the test does
    // not depend on how a thumb position of 8 becomes an offset. The check that scroll_x is above
    // zero keeps the comparison from passing when nothing scrolled.
    EXPECT_DOUBLE_EQ(p.x, 5.0 + state->frame.scroll_x / 2.0);
    EXPECT_GT(state->frame.scroll_x, 0);
    // Inversion counts rows from the bottom of the visible part. Window row 20 becomes row 179 of
    // 200, which is 89.5 image rows at zoom 2, with origin_y added.
    res->invert_bscan->write(true);
    p = mouse->image_point_of(10, 20);
    // rows mirrored in the visible height: min(client 200, zoomed 300) - 20 - 1
    EXPECT_DOUBLE_EQ(p.y, (200 - 20 - 1) / 2.0 + state->origin_y);
}

// The flag is a latch: a drag beyond the radius sets it and the next press clears it. The
// comparison is strict, so with a sensitivity of 5 the offset (3, 4), whose length is exactly 5,
// does not count, while (6, 0) does.
TEST_F(review_mouse_test, the_movement_test_needs_a_drag_beyond_the_sensitivity_radius)
{
    set_zoom(1.0);
    res->mouse_sensitivity->write(5);
    press(50, 50);
    drag(53, 54);  // exactly 5 away: not moved
    EXPECT_FALSE(state->gestures.moved);
    send(mouse_event_kind::motion, 80, 80);  // no button held: not a drag
    EXPECT_FALSE(state->gestures.moved);
    drag(56, 50);
    EXPECT_TRUE(state->gestures.moved);
    drag(50, 50);  // stays moved until the next press
    EXPECT_TRUE(state->gestures.moved);
    press(50, 50);
    EXPECT_FALSE(state->gestures.moved);
}

// To the right the factor is 1 + dx / 100, to the left it is the reciprocal of the same
// expression, so dragging 50 one way and 50 the other are inverse: 1.5 and 1 / 1.5. A plain 1 + dx
// / 100 would reach zero at -100.
TEST_F(review_mouse_test, drag_zoom_doubles_to_the_right_and_halves_to_the_left)
{
    struct drag_case {
        int dx;
        double factor;
    };
    res->tool->write(tool_drag_zoom);
    for (const drag_case& c : {drag_case{100, 2.0}, drag_case{-100, 0.5}, drag_case{50, 1.5}, drag_case{-50, 1 / 1.5}}) {
        // The drag scales the zoom it finds at the press, so each case has to start from 1.0 for
        // the result to equal the bare factor.
        set_zoom(1.0);
        press(150, 100);
        drag(150 + c.dx, 100);
        EXPECT_DOUBLE_EQ(res->review_zoom->read(), c.factor) << "drag by " << c.dx;
        release(150 + c.dx, 100);
        // The release has to leave the dragged zoom alone. Applying the factor once more here
        // would give 4 instead of 2 for the first case.
        EXPECT_DOUBLE_EQ(res->review_zoom->read(), c.factor) << "release after " << c.dx;
        EXPECT_FALSE(state->gestures.zoom_drag);
    }
}

// Scrolling has to make up for the zoom. Unscrolled, the press at column 120 is image column 60,
// which zoom 3 would put at window column 180 while the pointer is at 170. The view therefore
// scrolls by about 10 window pixels.
TEST_F(review_mouse_test, drag_zoom_keeps_the_pressed_image_point_under_the_pointer)
{
    res->tool->write(tool_drag_zoom);
    set_zoom(2.0);
    const image_point before = mouse->image_point_of(120, 90);
    press(120, 90);
    drag(170, 90);  // zoom 3
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), 3.0);
    const image_point after = mouse->image_point_of(170, 90);
    // The slack is one window pixel, a third of an image pixel at zoom 3.
    EXPECT_NEAR(after.x, before.x, 1.0 / 3.0);
    release(170, 90);
}

// With the drag zoom tool a press and release without movement counts as a click and fits the
// image into the 300 by 200 client area. The smaller of the two ratios is used, since the larger
// would push the other dimension out of view.
TEST_F(review_mouse_test, a_still_drag_zoom_click_fits_the_image)
{
    res->tool->write(tool_drag_zoom);
    set_zoom(3.0);
    press(40, 30);
    release(40, 30);
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), std::min(300.0 / frame_width, 200.0 / frame_height));
    set_zoom(3.0);
    press(40, 30);
    send(mouse_event_kind::leave, 40, 30);  // leaving unmoved fits as well
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), std::min(300.0 / frame_width, 200.0 / frame_height));
}

// One notch down multiplies the zoom by 0.95 and one notch up divides by it, so from 2.0 the
// results are 1.9 and about 2.105. The two directions undo one another exactly, which adding and
// subtracting 5 percent would not.
TEST_F(review_mouse_test, the_wheel_zooms_about_the_pointer_one_notch_by_five_centiles)
{
    struct wheel_case {
        int x, y, rotation;
        double factor;
    };
    for (const wheel_case& c : {wheel_case{150, 100, -120, 0.95}, wheel_case{150, 100, 120, 1 / 0.95},
                                wheel_case{30, 170, 120, 1 / 0.95}, wheel_case{280, 20, -120, 0.95}}) {
        set_zoom(2.0);
        // Both scroll bars start away from zero, which leaves room to move back as well as
        // forward. At the start position a zoom out could be stopped by the limit and the point
        // under the pointer would drift.
        state->frame.scroll(scroll_orientation::horizontal, scroll_event_kind::thumb_track, 20);
        state->frame.scroll(scroll_orientation::vertical, scroll_event_kind::thumb_track, 20);
        const image_point before = mouse->image_point_of(c.x, c.y);
        wheel(c.x, c.y, c.rotation, 120);
        const double zoom = res->review_zoom->read();
        EXPECT_NEAR(zoom, 2.0 * c.factor, 1e-12) << c.x << ", " << c.y << " by " << c.rotation;
        const image_point after = mouse->image_point_of(c.x, c.y);
        // The point may shift by one window pixel, which is 1 / zoom in image pixels.
        EXPECT_NEAR(after.x, before.x, 1.0 / zoom) << c.x << ", " << c.y << " by " << c.rotation;
        EXPECT_NEAR(after.y, before.y, 1.0 / zoom) << c.x << ", " << c.y << " by " << c.rotation;
    }
}

// The notch count is rotation / delta, so a delta of 0 has to leave the zoom unchanged. At five
// hundredths a notch, 2000 / 100 = 20 notches use up the whole factor and would divide by zero,
// and larger turns would make it negative. One event is therefore held between a tenth and ten
// times.
TEST_F(review_mouse_test, wheel_turns_that_would_divide_by_zero_or_flip_the_zoom_are_bounded)
{
    struct bound_case {
        int rotation, delta;
        double factor;
    };
    for (const bound_case& c : {bound_case{120, 0, 1.0}, bound_case{-120, 0, 1.0}, bound_case{100000, 1, 10.0},
                                bound_case{-100000, 1, 0.1}, bound_case{2000, 100, 10.0}}) {
        set_zoom(1.0);
        wheel(150, 100, c.rotation, c.delta);
        EXPECT_NEAR(res->review_zoom->read(), c.factor, 1e-9) << c.rotation << " / " << c.delta;
    }
    // The limit on a single turn does not replace the floor on the zoom itself: a tenth of 0.00011
    // would be 0.000011, and the result has to stay at 0.0001 or above.
    set_zoom(0.00011);
    wheel(150, 100, -100000, 1);
    EXPECT_GE(res->review_zoom->read(), 0.0001);
}

TEST_F(review_mouse_test, locked_zooms_follow_the_review_zoom_after_each_zoom_gesture)
{
    // The three other zooms start at a value the gestures here do not produce, so a copy made
    // while the lock is off would show.
    set_zoom(1.0);
    res->centre_zoom->write(0.7);
    res->corner_zoom->write(0.7);
    res->outline_zoom->write(0.7);
    wheel(150, 100, 120, 120);
    EXPECT_DOUBLE_EQ(res->centre_zoom->read(), 0.7);

    res->lock_zoom->write(true);
    // A second notch makes the zoom 1 / 0.95 squared, about 1.108, and this time the gesture has
    // to hand that same value on to the three others.
    wheel(150, 100, 120, 120);
    const double locked = res->review_zoom->read();
    for (double_res_t* other : {res->centre_zoom, res->corner_zoom, res->outline_zoom})
        EXPECT_DOUBLE_EQ(other->read(), locked);

    // The drag ends through a different path than the wheel, so the copy is checked again after a
    // press, drag and release that double the zoom.
    res->tool->write(tool_drag_zoom);
    press(100, 100);
    drag(200, 100);
    release(200, 100);
    for (double_res_t* other : {res->centre_zoom, res->corner_zoom, res->outline_zoom})
        EXPECT_DOUBLE_EQ(other->read(), res->review_zoom->read());
}

TEST_F(review_mouse_test, the_right_button_pans_by_whole_image_pixels_until_released)
{
    set_zoom(2.0);
    res->tool->write(tool_drag);
    // A pan moves the scroll bars, so both need a range to move in. Without it the positions would
    // stay at 0 and the checks below would fail for a reason that has nothing to do with the
    // mouse.
    ASSERT_GT(window.horizontal.range, 1);
    ASSERT_GT(window.vertical.range, 1);
    press(100, 100, right_button);
    EXPECT_TRUE(state->gestures.scroll_drag);
    drag(90, 94, right_button);  // 10 and 6 window pixels: 5 and 3 image pixels
    EXPECT_EQ(window.horizontal.position, 5);
    EXPECT_EQ(window.vertical.position, 3);
    drag(89, 94, right_button);  // half an image pixel rounds away
    EXPECT_EQ(window.horizontal.position, 6);
    // The pointer goes more than 100 window pixels back, over 50 image pixels, while the bars
    // stand at only 6 and 3. The positions have to stop at 0 and not turn negative.
    drag(200, 200, right_button);  // far back: stops at the start
    EXPECT_EQ(window.horizontal.position, 0);
    EXPECT_EQ(window.vertical.position, 0);
    release(200, 200, right_button);
    EXPECT_FALSE(state->gestures.scroll_drag);
    drag(100, 100, right_button);
    EXPECT_EQ(window.horizontal.position, 0);
}

// With this tool panning belongs to the right button. The left one reads the pixel or starts a
// window level drag, as later tests show, so it must not scroll as well.
TEST_F(review_mouse_test, a_left_press_with_the_drag_tool_does_not_pan)
{
    set_zoom(2.0);
    res->tool->write(tool_drag);
    press(100, 100, left_button);
    EXPECT_FALSE(state->gestures.scroll_drag);
}

// The set flags decide what a press does, not the coordinates. With one end set the press places
// the second; with both set it starts over by placing end one and clearing second_set, while the
// old second_x of 30 stays in the record.
TEST_F(review_mouse_test, measure_clicks_place_end_one_then_end_two_then_start_again)
{
    set_zoom(2.0);
    res->tool->write(tool_measure);
    press(20, 40);
    calipers_t c = res->calipers->read();
    EXPECT_TRUE(c.first_set);
    EXPECT_FALSE(c.second_set);
    EXPECT_DOUBLE_EQ(c.first_x, 10.0);
    EXPECT_DOUBLE_EQ(c.first_y, 20.0);
    press(60, 40);
    c = res->calipers->read();
    EXPECT_TRUE(c.second_set);
    EXPECT_DOUBLE_EQ(c.second_x, 30.0);
    EXPECT_DOUBLE_EQ(c.first_x, 10.0);
    press(100, 100);
    c = res->calipers->read();
    EXPECT_TRUE(c.first_set);
    EXPECT_FALSE(c.second_set);
    EXPECT_DOUBLE_EQ(c.first_x, 50.0);
    EXPECT_DOUBLE_EQ(c.second_x, 30.0);  // kept, not shown
}

TEST_F(review_mouse_test, a_review_click_takes_over_calipers_of_another_view)
{
    res->tool->write(tool_measure);
    // End one is already set, but for view 1. Were the view number ignored, the press below would
    // complete that pair as end two; instead it has to begin a new pair for view 0.
    res->calipers->write(calipers_t{1.0, 2.0, 0.0, 0.0, true, false, 1});
    set_zoom(1.0);
    press(20, 30);
    const calipers_t c = res->calipers->read();
    EXPECT_EQ(c.view, 0);
    EXPECT_DOUBLE_EQ(c.first_x, 20.0);
    EXPECT_FALSE(c.second_set);
}

TEST_F(review_mouse_test, the_measure_tool_places_no_calipers_on_the_thickness_page)
{
    res->tool->write(tool_measure);
    // Same tool and press as in the tests above, so the page number is the one thing that can hold
    // back the first end.
    res->current_task_page->write(10);
    press(20, 30);
    EXPECT_FALSE(res->calipers->read().first_set);
}

// While a gesture runs, events go to it before the selected tool or the wheel is considered.
// Otherwise a second button or a wheel turn could change the zoom or the calipers under the drag.
TEST_F(review_mouse_test, a_running_gesture_takes_every_event_from_tools_and_wheel)
{
    set_zoom(1.0);
    res->tool->write(tool_drag_zoom);
    press(100, 100);
    // The tool changes in the middle of the drag so that the next press would place calipers if it
    // were dispatched by tool. The wheel turn after it would likewise give 1 / 0.95 instead of
    // 1.0.
    res->tool->write(tool_measure);
    press(20, 30, right_button);  // a second button during the zoom drag
    EXPECT_FALSE(res->calipers->read().first_set);
    wheel(150, 100, 120, 120);
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), 1.0);
    release(100, 100);
    EXPECT_FALSE(state->gestures.zoom_drag);
}

// The override switches the tool before the press is dispatched, so the same press already places
// the first caliper end at 20. The release selects the former tool again, and the toolbar sees two
// selections: 5 for the override, then 1 for the drag tool.
TEST_F(review_mouse_test, a_middle_button_override_acts_with_its_tool_until_the_release)
{
    install_toolbar();
    set_zoom(1.0);
    res->tool->write(tool_drag);
    res->mouse_middle_override->write(5);  // measure
    press(20, 30, middle_button);
    EXPECT_EQ(res->tool->read(), tool_measure);
    EXPECT_TRUE(res->calipers->read().first_set);
    EXPECT_DOUBLE_EQ(res->calipers->read().first_x, 20.0);
    release(20, 30, middle_button);
    EXPECT_EQ(res->tool->read(), tool_drag);
    EXPECT_EQ(selections, (std::vector<int>{5, 1}));
}

TEST_F(review_mouse_test, overrides_end_on_leaving_and_none_happen_for_none_or_the_selected_tool)
{
    install_toolbar();
    set_zoom(2.0);
    res->tool->write(tool_drag);
    res->mouse_right_override->write(5);
    press(20, 30, right_button);
    EXPECT_EQ(res->tool->read(), tool_measure);
    // Leaving has to restore the tool too, since the release may happen outside the window and not
    // be delivered here.
    send(mouse_event_kind::leave, 20, 30, no_button);
    EXPECT_EQ(res->tool->read(), tool_drag);

    res->mouse_right_override->write(0);  // none: the right button pans with the Drag tool
    press(100, 100, right_button);
    EXPECT_TRUE(state->gestures.scroll_drag);
    release(100, 100, right_button);
    res->mouse_right_override->write(1);  // the selected tool: nothing to restore
    press(100, 100, right_button);
    release(100, 100, right_button);
    // The list still holds just the two selections of the first part: neither the override of 0
    // nor the one equal to the current tool went through the toolbar. The restore value of -1
    // means no tool is waiting to come back.
    EXPECT_EQ(selections, (std::vector<int>{5, 1}));
    EXPECT_EQ(override_restore_tool, -1);
}

TEST_F(review_mouse_test, calibration_region_clicks_go_to_the_calibration_on_release_only)
{
    struct click {
        int x, y, button;
    };
    std::vector<click> clicks;
    // The hook records the click and reports the region complete at the third one. That return
    // value is what makes the handler clear calib_defining_roi at the end of the test.
    installed_review_calibration_hooks().add_roi_point = [&](calib_internals*, int x, int y, int button) {
        clicks.push_back({x, y, button});
        return clicks.size() == 3;
    };
    int calibration = 0;
    set_zoom(2.0);
    res->tool->write(tool_measure);
    res->calib_defining_roi->write(true);
    press(21, 41);
    release(21, 41);  // no calibration object: dropped
    EXPECT_TRUE(clicks.empty());
    // The hook above ignores its first argument, so the address of an int is enough to provide a
    // calibration that is not null.
    res->calib_active->write(reinterpret_cast<calib_internals*>(&calibration));
    // Press and release together have to yield one click. Column 21 / 2 = 10.5 is truncated to 10,
    // whereas the pixel reading of the drag tool rounds the same position to 11.
    press(21, 41);
    release(21, 41);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].x, 10);
    EXPECT_EQ(clicks[0].y, 128);  // rows from the bottom: 149 - 20.5, truncated
    EXPECT_EQ(clicks[0].button, left_button);
    EXPECT_FALSE(res->calipers->read().first_set);  // no tool acts meanwhile
    release(60, 10, right_button);
    EXPECT_EQ(clicks[1].button, right_button);
    EXPECT_TRUE(res->calib_defining_roi->read());
    release(60, 60);
    EXPECT_FALSE(res->calib_defining_roi->read());  // complete
}

TEST_F(review_mouse_test, a_region_click_is_dropped_when_the_window_cannot_be_drawn)
{
    int calls = 0;
    // The hook would report completion at its first call, so a click that got through would show
    // twice: in the counter and in a cleared calib_defining_roi.
    installed_review_calibration_hooks().add_roi_point = [&](calib_internals*, int, int, int) { return ++calls > 0; };
    int calibration = 0;
    res->calib_active->write(reinterpret_cast<calib_internals*>(&calibration));
    res->calib_defining_roi->write(true);
    mouse->hooks.begin_front_drawing = [] { return false; };
    release(20, 20);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(res->calib_defining_roi->read());
}

// Here the button chooses the end, unlike the calipers, where the order of the clicks does. Rows
// count from the bottom, so window row 40 at zoom 2 gives frame_height - 1 - 20. The second end
// keeps reading -10 until its own click.
TEST_F(review_mouse_test, scale_line_clicks_set_the_first_end_with_the_left_button_and_the_second_otherwise)
{
    set_zoom(2.0);
    res->calib_defining_scaleline->write(true);
    release(20, 40);
    scale_point_pos_t ends = res->calib_scale_points->read();
    EXPECT_DOUBLE_EQ(ends.x1, 10.0);
    EXPECT_DOUBLE_EQ(ends.y1, frame_height - 1 - 20.0);
    EXPECT_DOUBLE_EQ(ends.x2, -10.0);
    release(61, 40, middle_button);
    ends = res->calib_scale_points->read();
    EXPECT_DOUBLE_EQ(ends.x1, 10.0);
    // Scale line ends keep their fraction, 61 / 2 = 30.5, while region clicks are cut to whole
    // pixels.
    EXPECT_DOUBLE_EQ(ends.x2, 30.5);
    EXPECT_DOUBLE_EQ(ends.y2, frame_height - 1 - 20.0);
}

TEST_F(review_mouse_test, a_drag_press_on_an_eight_bit_frame_reads_the_pixel)
{
    set_zoom(2.0);
    res->tool->write(tool_drag);
    press(21, 41);
    // The position is rounded to the nearest pixel, halves upwards: (10.5, 20.5) reads pixel (11,
    // 21). With no 16 bit samples behind the frame there is no window to adjust, so no drag
    // starts.
    EXPECT_EQ(res->alert_string->read(), "Pixel (11,21) value 100");
    EXPECT_FALSE(state->gestures.dicom_window_drag);
}

// One pixel of movement changes the centre or the width by 4. For (10, -5) that is 1024 + 40 =
// 1064 and 2048 - 20 = 2028. Moving up by 512 would bring the width to 0 and by 600 below it, so
// both stop at 1.
TEST_F(review_mouse_test, window_level_drags_move_centre_and_width_keeping_the_width_positive)
{
    struct level_case {
        int dx, dy;
        double centre, width;
    };
    auto samples = std::make_unique<std::uint16_t[]>(frame_width * frame_height);
    // With the offset of -1024 in dicom_hub a stored sample of 1124 reads as 100 HU, the value
    // expected in the status text.
    std::fill_n(samples.get(), frame_width * frame_height, 1124);
    auto image = std::make_unique<std::uint8_t[]>(frame_width * frame_height);
    frame_buffer->images.front() = make_16bit_image_handle(std::move(samples), frame_width * frame_height, std::move(image));
    // The mouse works on the shown image, so replacing the handle in the buffer alone would leave
    // it reading the former 8 bit frame.
    state->shown_image = frame_buffer->images.front();
    res->buf_dicom->write(true);
    res->dicom_hub->write(-1024.0);
    res->tool->write(tool_drag);
    set_zoom(1.0);
    for (const level_case& c : {level_case{10, -5, 1064.0, 2028.0}, level_case{-3, 7, 1012.0, 2076.0},
                                level_case{0, -512, 1024.0, 1.0}, level_case{0, -600, 1024.0, 1.0}}) {
        res->dicom_win_centre->write(1024.0);
        res->dicom_win_width->write(2048.0);
        // The text is seeded with a blank so that the cases ending above the image, at rows -412
        // and -500, can prove that nothing was written.
        res->alert_string->write(" ");
        const std::uint32_t redraws = res->dicom_redraw->raise_count_value();
        press(100, 100);
        EXPECT_TRUE(state->gestures.dicom_window_drag);
        drag(100 + c.dx, 100 + c.dy);
        EXPECT_DOUBLE_EQ(res->dicom_win_centre->read(), c.centre) << c.dx << ", " << c.dy;
        EXPECT_DOUBLE_EQ(res->dicom_win_width->read(), c.width) << c.dx << ", " << c.dy;
        const bool inside = 100 + c.dy >= 0;  // a pointer above the image reads nothing
        EXPECT_EQ(res->alert_string->read(),
                  inside ? wxString::Format("Window %.0lf+/-%.0lf, pixel (%i,%i) value 100 (HU)", c.centre,
                                            c.width / 2, 100 + c.dx, 100 + c.dy)
                         : wxString(" "));
        release(100 + c.dx, 100 + c.dy);
        EXPECT_FALSE(state->gestures.dicom_window_drag);
        // The counter is taken before the press, so press, drag and release together may raise the
        // redraw once.
        EXPECT_EQ(res->dicom_redraw->raise_count_value(), redraws + 1);
    }
}

// Corners are widened outwards to whole pixels: columns 100.2 to 300.9 become 100 to 301, which is
// 202, and rows 50.7 to 200.1 become 50 to 201, which is 152. The crop's start is added to the
// present origin, 7 + 100 = 107. A side of 10 pixels resets to the largest size at (0, 0), while
// 11 is accepted.
TEST_F(review_mouse_test, a_select_drag_over_live_images_crops_them_or_resets_small_crops)
{
    struct crop_case {
        image_point a, b;
        long width, height;
        int origin_x, origin_y;
    };
    std::vector<std::pair<int, int>> origins;
    mouse->hooks.move_image_origin = [&](int x, int y) {  // commits, as the real one does
        origins.emplace_back(x, y);
        base_res_t::make_pending_writes_happen();
    };
    res->vid_xpos->write(7);
    res->vid_ypos->write(3);
    res->max_video_width->write(1000);
    res->max_video_height->write(800);
    res->tool->write(tool_select);
    for (const crop_case& c : {crop_case{{100.2, 50.7}, {300.9, 200.1}, 202, 152, 107, 53},
                               crop_case{{300.9, 200.1}, {100.2, 50.7}, 202, 152, 107, 53},
                               crop_case{{-20.0, -20.0}, {900.0, 700.0}, 768, 576, 7, 3},
                               crop_case{{100.0, 50.0}, {109.0, 200.0}, 1000, 800, 0, 0},
                               crop_case{{100.0, 50.0}, {300.0, 59.5}, 201, 11, 107, 53}}) {
        // Cropping needs live images and no recorded frames. The buffer size is set again as well,
        // because the case before has overwritten it.
        res->buf_frames->write(0);
        res->toggle_live->write(true);
        res->buf_width->write(768);
        res->buf_height->write(576);
        // Mouse positions are whole window pixels, so a zoom of 10 is what allows corners in
        // tenths of an image pixel: 100.2 is window column 1002.
        set_zoom(10.0);
        state->have_image = true;  // a live frame is shown
        origins.clear();
        press(static_cast<int>(std::lround(c.a.x * 10)), static_cast<int>(std::lround(c.a.y * 10)));
        ASSERT_TRUE(state->gestures.region_select);
        drag(static_cast<int>(std::lround(c.b.x * 10)), static_cast<int>(std::lround(c.b.y * 10)));
        EXPECT_DOUBLE_EQ(state->gestures.region_corner_b.x, c.b.x);
        // The release comes at (0, 0) on purpose: the region has to end at the last drag position,
        // or the sizes below would come out different.
        release(0, 0);
        EXPECT_FALSE(state->gestures.region_select);
        EXPECT_EQ(res->buf_width->read(), c.width) << c.a.x << ", " << c.a.y << " to " << c.b.x << ", " << c.b.y;
        EXPECT_EQ(res->buf_height->read(), c.height) << c.a.x << ", " << c.a.y << " to " << c.b.x << ", " << c.b.y;
        EXPECT_EQ(origins, (std::vector<std::pair<int, int>>{{c.origin_x, c.origin_y}}));
    }
}

// The counterpart of the crop test, with neither the recorded frames removed nor live images
// switched on.
TEST_F(review_mouse_test, a_select_press_on_recorded_frames_starts_no_region)
{
    res->tool->write(tool_select);
    press(10, 10);
    EXPECT_FALSE(state->gestures.region_select);
}

// Sets by hand the state in which two images count as displayed, without drawing them: the
// resources that select the double display, a zeroed B-scan with one element per pixel, and the
// side by side layout. At zoom 1 the second image starts at window column frame_width.
class dual_review_mouse_test : public review_mouse_test {
protected:
    dual_review_mouse_test()
    {
        res->lock_zoom->write(true);
        res->buf_rf->write(true);
        res->rf_dual_display->write(true);
        res->rf_display->write(2);
        set_zoom(1.0);
        state->have_image = true;
        state->bscan_buffer.assign(static_cast<std::size_t>(frame_width) * frame_height, 0);
        state->frame.side_by_side = true;
    }
};

// The offset of the second image is taken off before the point is stored, so frame_width + 30
// becomes 30. Which coordinate is reduced depends on the layout: the column side by side, the row
// when stacked. The flag second_image is set anew at each press.
TEST_F(dual_review_mouse_test, a_press_on_the_second_image_is_placed_on_the_first)
{
    res->tool->write(tool_mark);
    press(frame_width + 30, 40);
    EXPECT_TRUE(state->gestures.second_image);
    EXPECT_DOUBLE_EQ(state->gestures.press_point.x, 30.0);
    EXPECT_DOUBLE_EQ(state->gestures.press_point.y, 40.0);
    state->frame.side_by_side = false;  // stacked: the second image lies below
    press(30, frame_height + 40);
    EXPECT_TRUE(state->gestures.second_image);
    EXPECT_DOUBLE_EQ(state->gestures.press_point.y, 40.0);
    press(30, 40);
    EXPECT_FALSE(state->gestures.second_image);
}

// Crossing the border counts as leaving, which ends a pan. A zoom drag is exempt because it
// measures the horizontal distance and may need to run past the border; it lasts until the
// release.
TEST_F(dual_review_mouse_test, crossing_into_the_other_image_leaves_except_for_a_zoom_drag)
{
    res->tool->write(tool_measure);
    press(frame_width + 10, 40);  // a tool that is not placed on the second image: a leave
    EXPECT_FALSE(res->calipers->read().first_set);

    res->tool->write(tool_drag);
    press(frame_width - 20, 40, right_button);
    EXPECT_TRUE(state->gestures.scroll_drag);
    drag(frame_width + 5, 40, right_button);
    EXPECT_FALSE(state->gestures.scroll_drag);

    res->tool->write(tool_drag_zoom);
    press(frame_width - 20, 40);
    drag(frame_width + 5, 40);
    EXPECT_TRUE(state->gestures.zoom_drag);
    release(frame_width + 5, 40);
    EXPECT_FALSE(state->gestures.zoom_drag);
}

// Derives from the plain fixture and not from the mouse one, because the latter supplies a frame
// and these tests need a view that has none.
class review_mouse_without_image : public review_test {};

TEST_F(review_mouse_without_image, every_event_is_ignored)
{
    scrolling_review_window window;
    review_state state(window, nullptr);
    review_mouse mouse(state, window);
    // Stops here if an image turned up after all, since the checks below are about events that
    // arrive without one.
    ASSERT_FALSE(state.have_image);
    res->tool->write(tool_measure);
    mouse_input input;
    input.kind = mouse_event_kind::press;
    input.button = left_button;
    mouse.handle(input);
    EXPECT_FALSE(res->calipers->read().first_set);
    input.kind = mouse_event_kind::wheel;
    input.wheel_rotation = 120;
    input.wheel_delta = 120;
    mouse.handle(input);
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), 1.0);
}

} // namespace
