// The centre and corner views on screen: reslice images and the panorama read back from the
// back buffer at probe points, their borders and current-frame lines, the zoom texts, and the
// keys driven by events.
#include "reslice_screen_test.h"

#include "import/reader_flags.h"

#include <wx/filename.h>

#include <cmath>
#include <numbers>

namespace {

// The four probes fall in the four quarters of the test image, whose levels are 10, 90, 50 and
// 130, so a flipped or shifted picture gives wrong colours. The last probe lies near the window's
// right edge, beyond the image, and must show the background.
TEST_F(centre_canvas_test, a_reslice_shows_in_the_colour_maps_colours_at_its_zoom_and_scroll)
{
    place(2, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice2);
    ASSERT_TRUE(canvas->image_shown());
    EXPECT_EQ(canvas->frame().zoomed_width, 2 * image_width);
    read_back got = draw();
    EXPECT_EQ(at_image(got, 10, 10), colour_of(10));
    EXPECT_EQ(at_image(got, 50, 10), colour_of(90));
    EXPECT_EQ(at_image(got, 10, 40), colour_of(50));
    EXPECT_EQ(at_image(got, 50, 40), colour_of(130));
    EXPECT_EQ(got.at(client_width - 5, 5), default_background);

    // Zoom 8 needs scroll bars; scrolled 10 and 5 bar steps (80 and 40 window pixels) the view
    // starts at image point (10, 5).
    res->centre_zoom->write(8.0);
    base_res_t::make_pending_writes_happen();
    // Lets the window react to the new zoom before its size is checked and the scroll events are
    // sent.
    qv_test::flush_events();
    EXPECT_EQ(canvas->frame().zoomed_width, 8 * image_width);
    wxScrollWinEvent across(wxEVT_SCROLLWIN_THUMBTRACK, 10, wxHORIZONTAL);
    wxScrollWinEvent down(wxEVT_SCROLLWIN_THUMBTRACK, 5, wxVERTICAL);
    canvas->GetEventHandler()->ProcessEvent(across);
    canvas->GetEventHandler()->ProcessEvent(down);
    ASSERT_EQ(canvas->frame().scroll_x, 80);
    ASSERT_EQ(canvas->frame().scroll_y, 40);
    got = draw();
    // OpenGL rows count from the bottom, so client_height - 1 is the window's top row. The probes
    // go 2 pixels into a magnified image pixel to keep off its edge: image column 33 starts at (33
    // - 10) * 8 = 184, and the probe is at 186.
    const int top = canvas->frame().client_height - 1;
    // The resampler's fixed-point weights may round a uniform area one level down.
    EXPECT_PRED2(close_colours, got.at(2, top - 2), colour_of(10));                  // image (10, 5)
    EXPECT_PRED2(close_colours, got.at((33 - 10) * 8 + 2, top - 2), colour_of(90));  // image (33, 5)
    EXPECT_PRED2(close_colours, got.at(2, top - (25 - 5) * 8 - 2), colour_of(50));   // image (10, 25)
}

// The second argument of place is added to the image's level, so the colour at (10, 10) tells
// which entry was drawn: 10 for entry 0, 12 for entry 2 and 13 for entry 3.
TEST_F(centre_canvas_test, entry_0_is_shown_before_2_and_3_before_2)
{
    place(2, 2);
    place(0, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    EXPECT_EQ(canvas->shown_entry(), 0);
    EXPECT_EQ(at_image(draw(), 10, 10), colour_of(10));
    // Clearing the owner takes entry 0 out of the choice, leaving 2 against the newly placed 3.
    entries()[0].owner = nullptr;
    place(3, 3);
    redisplay(res->redisplay_reslice3);
    EXPECT_EQ(canvas->shown_entry(), 3);
    EXPECT_EQ(at_image(draw(), 10, 10), colour_of(13));
}

TEST_F(centre_canvas_test, the_border_is_grey_on_light_backgrounds_and_white_otherwise)
{
    place(0, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    // At the zoom of 2 the image ends at column 2 * image_width. The row image_height pixels below
    // the top is halfway down, away from the corners.
    const int right = 2 * image_width;
    const int middle_row = client_height - 1 - image_height;
    struct border_case {
        const char* background;
        rgb border;
    };
    // The last background has full green and blue but a red of only 220, and its border stays
    // white: two bright channels are not enough.
    for (const border_case& c : {border_case{"#323232", white}, border_case{"#FFFFFF", light_grey},
                                 border_case{"#DCFFFF", white}}) {
        res->background->write(c.background);
        base_res_t::make_pending_writes_happen();
        const read_back got = draw();
        EXPECT_TRUE(row_has(got, middle_row, right - 2, right + 2, c.border)) << c.background;
    }
}

TEST_F(centre_canvas_test, the_current_frame_line_is_red_where_the_engine_puts_it_and_display_frame_hides_it)
{
    place(0, 0);
    engines.has_frame_line = true;
    // Image column 20 is window column 40 at zoom 2. The line runs from image row 4 to 44, so the
    // row tested, image row 24, lies well inside it.
    engines.frame_line = {point3{20, 4, 0}, point3{20, 44, 0}};
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    const int row = client_height - 1 - 2 * 24;
    read_back got = draw();
    EXPECT_TRUE(row_has(got, row, 38, 42, red));
    EXPECT_FALSE(row_has(got, row, 0, 30, red));
    EXPECT_TRUE(row_has(got, row, 2 * image_width - 2, 2 * image_width + 2, white));

    wxKeyEvent space(wxEVT_KEY_DOWN);
    space.m_keyCode = WXK_SPACE;
    // Space clears display_frame, which hides the image's border as well as the red line; the
    // image itself stays.
    canvas->OnKeyDown(space);
    EXPECT_FALSE(res->display_frame->read());
    got = draw();
    EXPECT_FALSE(row_has(got, row, 0, client_width - 1, red));
    EXPECT_FALSE(row_has(got, row, 2 * image_width - 2, 2 * image_width + 2, white));
    EXPECT_EQ(at_image(got, 10, 10), colour_of(10));
}

TEST_F(centre_canvas_test, while_live_reslices_show_only_the_background)
{
    place(0, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    res->toggle_live->write(true);
    base_res_t::make_pending_writes_happen();
    // The entry is still placed here; the live flag alone keeps it from being shown.
    EXPECT_FALSE(canvas->image_shown());
    EXPECT_EQ(at_image(draw(), 10, 10), default_background);
}

TEST_F(centre_canvas_test, the_panorama_is_shown_when_panoramic_or_alone_with_its_border_one_row_higher)
{
    place(4, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice4);
    const int column = image_width;  // the border's lower edge, halfway along
    // This position of the reslice's border is what the panorama's is measured against, so it has
    // to be found before the comparison means anything.
    const int reslice_row = border_row(draw(), column, white);
    ASSERT_GE(reslice_row, 0);

    engines.panorama = true;
    redisplay(res->redisplay_panorama);
    // Having a panorama is not enough while entry 4 is placed; the engine must also be panoramic.
    EXPECT_FALSE(canvas->panorama_shown());
    engines.panoramic = true;
    redisplay(res->redisplay_panorama);
    ASSERT_TRUE(canvas->panorama_shown());
    read_back got = draw();
    // Level 110 belongs to the panorama and 10 to the reslice at the same point, so the colour
    // shows which was drawn.
    EXPECT_EQ(at_image(got, 10, 10), colour_of(110));
    EXPECT_EQ(border_row(got, column, white), reslice_row + 2);  // one image row at zoom 2

    // Its border stays without RES_DISPLAY_FRAME, and it is drawn while live.
    res->display_frame->write(false);
    res->toggle_live->write(true);
    base_res_t::make_pending_writes_happen();
    got = draw();
    EXPECT_EQ(border_row(got, column, white), reslice_row + 2);
    EXPECT_EQ(at_image(got, 10, 10), colour_of(110));

    // With the entry gone the panorama is the only image left, and it is shown although the engine
    // is no longer panoramic.
    entries()[4].owner = nullptr;
    engines.panoramic = false;
    redisplay(res->redisplay_panorama);
    EXPECT_TRUE(canvas->panorama_shown());
}

TEST_F(centre_canvas_test, a_zoom_change_writes_the_status_text_once)
{
    // Starting from 1.0 makes 2.0 a real change; the zoom would otherwise be 2.0 already.
    res->centre_zoom->write(1.0);
    show("centre_canvas");
    for (const auto& [zoom, text] : {std::pair{2.0, "Centre zoom factor 2.00"}, std::pair{3.0, "Centre zoom factor 3.00"}}) {
        // A marker text, so that the check sees a text written for this change and not one left
        // from before.
        res->alert_string->write("unchanged");
        res->centre_zoom->write(zoom);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(res->alert_string->read(), text);
    }
    res->alert_string->write("unchanged");
    base_res_t::make_pending_writes_happen();
    // Writing 3.0 over 3.0 is no change, so the marker text must survive it.
    res->centre_zoom->write(3.0);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->alert_string->read(), "unchanged");
}

TEST_F(centre_canvas_test, finding_the_location_centres_content_larger_than_the_window)
{
    place(0, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    // Zoom 20 makes the image larger than the window both ways; without that there is nothing to
    // scroll.
    res->centre_zoom->write(20.0);
    base_res_t::make_pending_writes_happen();
    res->finding_location->write();
    base_res_t::make_pending_writes_happen();
    const view_frame& frame = canvas->frame();
    // Centred means that half of the excess is scrolled away: a zoomed width of 1000 in a client
    // width of 400 would give 300.
    EXPECT_EQ(frame.scroll_x, (frame.zoomed_width - frame.client_width) / 2);
    EXPECT_EQ(frame.scroll_y, (frame.zoomed_height - frame.client_height) / 2);
}

TEST_F(centre_canvas_test, keys_toggle_displays_turn_and_move_planes_step_frames_and_skip_the_rest)
{
    show("centre_canvas");
    struct toggle_case {
        int code;
        bool_res_t* resource;
    };
    // Each letter is tried in both cases, and the second press turns its display back to where it
    // began.
    for (const toggle_case& c : {toggle_case{WXK_SPACE, res->display_frame}, toggle_case{'C', res->display_cog},
                                 toggle_case{'c', res->display_cog}, toggle_case{'P', res->display_pixels},
                                 toggle_case{'p', res->display_pixels}}) {
        const bool before = c.resource->read();
        wxKeyEvent event = key(c.code);
        canvas->OnKeyDown(event);
        EXPECT_NE(c.resource->read(), before) << c.code;
    }

    // No entry: the arrows step frames within the recording.
    res->buf_frames->write(3);
    res->buf_current_frame->write(0);
    base_res_t::make_pending_writes_happen();
    // Left at frame 0 and right at frame 2, the last of three, stay where they are. Up steps
    // forward like right, and down steps back like left.
    for (const auto& [code, want] : {std::pair{WXK_LEFT, 0L}, std::pair{WXK_RIGHT, 1L}, std::pair{WXK_UP, 2L},
                                     std::pair{WXK_RIGHT, 2L}, std::pair{WXK_DOWN, 1L}}) {
        wxKeyEvent event = key(code);
        canvas->OnKeyDown(event);
        EXPECT_EQ(res->buf_current_frame->read(), want) << code;
    }

    // Entry 0 turns 5 degrees about its up direction.
    place(0, 0);
    entries()[0].normal = {0, 0, 1};
    entries()[0].up_point = {0, 1, 0};
    wxKeyEvent left = key(WXK_LEFT);
    canvas->OnKeyDown(left);
    EXPECT_EQ(engines.moved_entry, 0);
    // Turning the normal (0, 0, 1) by 5 degrees about (0, 1, 0) leaves a z part of cos 5 degrees,
    // about 0.996, so the arc cosine gives the angle back whichever way it turned.
    EXPECT_NEAR(std::acos(engines.moved_plane.normal[2]), 5 * std::numbers::pi / 180, 1e-9);
    EXPECT_NEAR(engines.moved_plane.up_point[1], 1.0, 1e-12);
    wxKeyEvent shift_left = key(WXK_LEFT, true);
    canvas->OnKeyDown(shift_left);
    // With shift the plane turns within itself: the normal stays and the up direction moves. The
    // normal is upright again because the entry keeps its own plane, and each key starts from that
    // and not from the last plane sent to the engine.
    EXPECT_NEAR(engines.moved_plane.normal[2], 1.0, 1e-12);
    EXPECT_LT(engines.moved_plane.up_point[1], 1.0);

    // Entry 2 (Ortho) moves 5 pixel sizes.
    entries()[0].owner = nullptr;
    place(2, 0);
    entries()[2].normal = {1, 0, 0};
    entries()[2].up_point = {0, 1, 0};
    wxKeyEvent right = key(WXK_RIGHT);
    canvas->OnKeyDown(right);
    EXPECT_EQ(engines.moved_entry, 2);
    // A pixel is 0.01 here, so 5 of them move the centre along the normal (1, 0, 0) by 0.05.
    EXPECT_NEAR(engines.moved_plane.centre[0], 0.05, 1e-12);
    // Over an imported volume with regular slices, up and down step by the slice spacing.
    res->buf_dicom->write(true);
    base_res_t::make_pending_writes_happen();
    volume_regular_slices = true;
    volume_slice_spacing = 0.2;
    wxKeyEvent up = key(WXK_UP);
    canvas->OnKeyDown(up);
    EXPECT_NEAR(engines.moved_plane.centre[0], 0.2, 1e-12);
    // Without regular slices the spacing of 0.2 is ignored and the step is 5 pixels again. The
    // result is 0.05 and not 0.25, as the move starts from the entry's own centre.
    volume_regular_slices = false;
    canvas->OnKeyDown(up);
    EXPECT_NEAR(engines.moved_plane.centre[0], 0.05, 1e-12);
    // The volume settings are globals that outlast the fixture, so both are put back.
    volume_slice_spacing = 0.0;

    wxKeyEvent other = key('X');
    // Clears the flag first, so that a skipped event afterwards can only be the handler's doing.
    other.Skip(false);
    canvas->OnKeyDown(other);
    EXPECT_TRUE(other.GetSkipped());
}

TEST_F(centre_canvas_test, dump_window_keeps_a_picture_of_the_view)
{
    place(0, 0);
    engines.has_frame_line = true;
    engines.frame_line = {point3{20, 4, 0}, point3{20, 44, 0}};
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    // Removes a picture left by an earlier run, which would let the check below pass without
    // anything being written.
    wxRemoveFile("centre_view.png");
    canvas->dump_window("centre_view.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileName::FileExists("centre_view.png"));
}

TEST_F(centre_canvas_test, landmarks_near_the_plane_are_drawn_and_far_ones_not)
{
    // Positions map to image pixels at 0.01 each, so (0.20, 0.10) is image point (20, 10). The
    // third coordinate is the distance from the plane: 0.01 already hides an ordinary landmark,
    // while one on a surface is still drawn at 0.03.
    place(0, 0);
    res->see_mark->write(1);
    landmarks& list = *res->landmarks->read();
    list.add({0.20, 0.10, 0.0}, "in plane", landmark_3d);
    list.add({0.40, 0.10, 0.01}, "off plane", landmark_3d);
    list.add_surface({0.30, 0.30, 0.03}, {0, 0, 1}, 0, "on a surface");
    list.add({0.10, 0.30, 0.03}, "as far, not on a surface", landmark_3d);
    res->object->read()[0].colour = object_colour{255, 0, 0, 255};
    show("centre_canvas");
    redisplay(res->landmark);
    const read_back got = draw();
    EXPECT_EQ(at_image(got, 20, 10), cyan);
    EXPECT_EQ(at_image(got, 40, 10), colour_of(90));
    EXPECT_NE(at_image(got, 30, 30), colour_of(50));   // the surface landmark's point
    EXPECT_EQ(at_image(got, 10, 30), colour_of(50));
    // Its dashed circle of 3 image pixels (0.03 cm), 6 window pixels at zoom 2, around it, in
    // the pale colour of its object.
    EXPECT_GT(pixels_on_ring(got, 60, client_height - 1 - 60, 5.0, 7.5, rgb{255, 170, 170}), 4);
    res->see_mark->write(0);
    base_res_t::make_pending_writes_happen();
    // With the marks off, the pixel that was cyan shows the image's own level again.
    EXPECT_EQ(at_image(draw(), 20, 10), colour_of(10));
}

TEST_F(centre_canvas_test, sweep_walls_are_blue_where_they_cross_the_plane)
{
    place(0, 0);
    entries()[0].normal = {0, 0, 1};
    multi_sweeps& sweeps = *res->sweeps->read();
    sweeps.add_sweep(10);
    sweeps.add_sweep(20);
    sweeps.sweeps.front().direction = {0, 0, 1};
    // The ends lie on either side of the plane z = 0, so the wall crosses it. Their shared x of
    // 0.10 is image column 10, window column 20; the row tested is image row 20, or y = 0.20,
    // between the ends' 0.02 and 0.40.
    sweeps.dividing_segments = {point3{0.10, 0.02, 0.5}, point3{0.10, 0.40, -0.5}};
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    read_back got = draw();
    EXPECT_TRUE(row_has(got, client_height - 1 - 40, 18, 22, blue));
    res->use_partitioning->write(false);
    base_res_t::make_pending_writes_happen();
    got = draw();
    EXPECT_FALSE(row_has(got, client_height - 1 - 40, 18, 22, blue));
}

TEST_F(centre_canvas_test, calipers_of_this_view_show_crosses_and_the_distance)
{
    place(0, 0);
    res->xscale->write(0.01);
    res->tool->write(tool_measure);
    calipers_t calipers;
    // View 1 stands for the centre view and 2 for the corner view.
    calipers.view = 1;
    calipers.first_set = true;
    calipers.first_x = 10;
    calipers.first_y = 10;
    res->calipers->write(calipers);
    res->alert_string->write("before");
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    read_back got = draw();
    // With only one end set there is no distance yet, and the old message is cleared.
    EXPECT_EQ(res->alert_string->read(), "");
    // Image point (10, 10) is 20 window pixels from the left and the top; the row tested is 2
    // above that, so it meets an arm of the cross and not just its middle.
    EXPECT_TRUE(row_has(got, client_height - 1 - 20 + 2, 20 - 4, 20 + 4, cyan));

    calipers.second_set = true;
    calipers.second_x = 110;
    calipers.second_y = 10;
    res->calipers->write(calipers);
    base_res_t::make_pending_writes_happen();
    draw();
    // From 10 to 110 is 100 pixels, at 0.01 cm each 1 cm, shown as 10.0 mm.
    EXPECT_EQ(res->alert_string->read(), "Reslice distance measurement 10.0 mm");

    // Calipers of the corner view are not drawn here.
    calipers.view = 2;
    res->calipers->write(calipers);
    // The other view's calipers must neither clear this text nor replace it, and no cross may be
    // left behind.
    res->alert_string->write("kept");
    base_res_t::make_pending_writes_happen();
    got = draw();
    EXPECT_EQ(res->alert_string->read(), "kept");
    EXPECT_FALSE(row_has(got, client_height - 1 - 20 + 2, 20 - 4, 20 + 4, cyan));
}

TEST_F(centre_canvas_test, the_mouse_does_nothing_while_no_image_is_shown)
{
    show("centre_canvas");
    // The same notch takes the zoom down by 0.95 when an image is shown, so an unchanged 2.0
    // proves that it was ignored.
    wxMouseEvent notch = wheel(-120, 120);
    canvas->OnMouse(notch);
    EXPECT_EQ(res->centre_zoom->read(), 2.0);
    res->tool->write(tool_measure);
    base_res_t::make_pending_writes_happen();
    wxMouseEvent press = mouse(wxEVT_LEFT_DOWN, 10, 10);
    canvas->OnMouse(press);
    EXPECT_FALSE(res->calipers->read().first_set);
}

TEST_F(centre_canvas_test, a_drag_zoom_click_fits_and_drags_zoom_by_the_distance)
{
    place(0, 0, 200, 200);
    show("centre_canvas");
    // The fit depends on the client size, so it is fixed here: a 200 by 200 image in 400 by 300
    // allows 2.0 across but only 1.5 down, and the smaller one wins.
    resize_client(400, 300);
    redisplay(res->redisplay_reslice0);
    res->centre_zoom->write(1.0);
    res->tool->write(tool_drag_zoom);
    base_res_t::make_pending_writes_happen();
    ASSERT_EQ(canvas->frame().client_width, 400);
    ASSERT_EQ(canvas->frame().client_height, 300);
    // A press and release at the same point, with no motion between them, is a click and not a
    // drag.
    for (wxMouseEvent event : {mouse(wxEVT_LEFT_DOWN, 50, 50), mouse(wxEVT_LEFT_UP, 50, 50)})
        canvas->OnMouse(event);
    EXPECT_DOUBLE_EQ(res->centre_zoom->read(), 1.5);
    EXPECT_DOUBLE_EQ(res->corner_zoom->read(), 1.5);  // copied while the zooms are locked

    struct drag_case {
        int to_x;
        double factor;
    };
    // Dragging 50 pixels to the right multiplies the zoom by 1.5, from 2.0 to 3.0; the same
    // distance to the left divides by 1.5, giving about 1.33.
    for (const drag_case& c : {drag_case{100, 1.5}, drag_case{0, 1 / 1.5}}) {
        res->centre_zoom->write(2.0);
        base_res_t::make_pending_writes_happen();
        for (wxMouseEvent event : {mouse(wxEVT_LEFT_DOWN, 50, 50), mouse(wxEVT_MOTION, c.to_x, 50, true),
                                   mouse(wxEVT_LEFT_UP, c.to_x, 50)})
            canvas->OnMouse(event);
        EXPECT_DOUBLE_EQ(res->centre_zoom->read(), 2.0 * c.factor) << c.to_x;
    }
}

TEST_F(centre_canvas_test, a_wheel_notch_zooms_by_0_95_and_a_delta_of_zero_is_ignored)
{
    place(0, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    res->centre_zoom->write(1.0);
    base_res_t::make_pending_writes_happen();
    // The arguments are the rotation and the rotation that makes one notch: -120 over 120 is one
    // notch, while a delta of 0 gives no usable count, so the zoom must stay.
    wxMouseEvent no_delta = wheel(-120, 0);
    canvas->OnMouse(no_delta);
    EXPECT_EQ(res->centre_zoom->read(), 1.0);
    wxMouseEvent notch = wheel(-120, 120);
    canvas->OnMouse(notch);
    EXPECT_DOUBLE_EQ(res->centre_zoom->read(), 0.95);
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), 0.95);
    EXPECT_DOUBLE_EQ(res->outline_zoom->read(), 0.95);
}

TEST_F(centre_canvas_test, three_measure_presses_set_both_ends_then_start_again)
{
    place(0, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    res->tool->write(tool_measure);
    // Calipers left by the corner view already have a first end. A press here must start a new
    // pair for view 1, not complete the other view's.
    calipers_t other;
    other.view = 2;
    other.first_set = true;
    res->calipers->write(other);
    base_res_t::make_pending_writes_happen();
    struct press_case {
        int x;
        bool first_set, second_set;
        double first_x;
    };
    // Window column 20 is image column 10 at zoom 2. The press at 60 sets the second end and
    // leaves the first at 10; the press at 40 drops both and starts again at 20.
    for (const press_case& c : {press_case{20, true, false, 10}, press_case{60, true, true, 10},
                                press_case{40, true, false, 20}}) {
        wxMouseEvent press = mouse(wxEVT_LEFT_DOWN, c.x, 20);
        canvas->OnMouse(press);
        const calipers_t got = res->calipers->read();
        EXPECT_EQ(got.view, 1);
        EXPECT_EQ(got.first_set, c.first_set) << c.x;
        EXPECT_EQ(got.second_set, c.second_set) << c.x;
        EXPECT_DOUBLE_EQ(got.first_x, c.first_x) << c.x;
    }
}

TEST_F(centre_canvas_test, a_tilt_drag_shows_slices_of_the_stack_and_the_release_the_plain_image)
{
    place(2, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice2);
    res->tool->write(tool_drag);
    base_res_t::make_pending_writes_happen();
    wxMouseEvent press = mouse(wxEVT_LEFT_DOWN, 100, 100);
    canvas->OnMouse(press);
    // 9 pixels each way is too short a move to count as a tilt; -1 means that no slice is shown
    // and the plain image stays.
    wxMouseEvent little = mouse(wxEVT_MOTION, 109, 109, true);
    canvas->OnMouse(little);
    EXPECT_EQ(canvas->tilted_slice(), -1);
    wxMouseEvent left = mouse(wxEVT_MOTION, 64, 100, true);
    canvas->OnMouse(left);
    EXPECT_EQ(canvas->tilted_slice(), 6);
    // The drag from 100 to 64 is 36 pixels and gives 18 degrees, half a degree for each pixel.
    EXPECT_NEAR(canvas->tilted_angle(), 18 * std::numbers::pi / 180, 1e-6);
    wxMouseEvent right = mouse(wxEVT_MOTION, 136, 100, true);
    canvas->OnMouse(right);
    // The same 36 pixels to the other side of the press choose another slice, so the direction
    // counts as well as the distance.
    EXPECT_EQ(canvas->tilted_slice(), 3);
    wxMouseEvent release = mouse(wxEVT_LEFT_UP, 136, 100);
    canvas->OnMouse(release);
    EXPECT_EQ(canvas->tilted_slice(), -1);
    EXPECT_EQ(canvas->tilted_angle(), 0.0);
}

TEST_F(corner_canvas_test, a_wheel_notch_here_copies_the_corner_zoom_to_the_other_views)
{
    place(1, 1);
    show("corner_canvas");
    redisplay(res->redisplay_reslice1);
    res->corner_zoom->write(1.0);
    base_res_t::make_pending_writes_happen();
    // A turn the other way divides by 0.95, so 1.0 becomes about 1.053.
    wxMouseEvent notch = wheel(120, 120);
    canvas->OnMouse(notch);
    for (double_res_t* zoom : {res->corner_zoom, res->centre_zoom, res->review_zoom, res->outline_zoom})
        EXPECT_DOUBLE_EQ(zoom->read(), 1.0 / 0.95);
}

TEST_F(corner_canvas_test, the_corner_shows_entry_1_only_and_moves_it_by_one_pixel_size)
{
    // Entry 2 is one the centre view would show; here it must leave the background.
    place(2, 2);
    show("corner_canvas");
    redisplay(res->redisplay_reslice1);
    EXPECT_FALSE(canvas->image_shown());
    EXPECT_EQ(at_image(draw(), 10, 10), default_background);

    place(1, 1);
    entries()[1].normal = {1, 0, 0};
    entries()[1].up_point = {0, 1, 0};
    redisplay(res->redisplay_reslice1);
    ASSERT_TRUE(canvas->image_shown());
    EXPECT_EQ(at_image(draw(), 10, 10), colour_of(11));

    // Five steps are asked for, yet the corner still moves by one pixel size of 0.01: this setting
    // has no say here.
    res->cursor_movement->write(5);
    wxKeyEvent right = key(WXK_RIGHT);
    canvas->OnKeyDown(right);
    EXPECT_EQ(engines.moved_entry, 1);
    EXPECT_NEAR(engines.moved_plane.centre[0], 0.01, 1e-12);
    wxKeyEvent shift_left = key(WXK_LEFT, true);
    canvas->OnKeyDown(shift_left);
    // Shift does not turn the plane in this view. The move goes the other way along an unchanged
    // normal, and reaches -0.01 because it starts from the entry's own centre at 0.
    EXPECT_NEAR(engines.moved_plane.centre[0], -0.01, 1e-12);
    EXPECT_NEAR(engines.moved_plane.normal[0], 1.0, 1e-12);

    res->corner_zoom->write(3.0);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->alert_string->read(), "Corner zoom factor 3.00");
}

TEST_F(corner_canvas_test, a_placed_entry_without_pixels_shows_nothing_and_divides_by_nothing)
{
    // An entry with a width of 0 and a height of 48 is placed but has no pixels.
    place(1, 1, 0, 48);
    show("corner_canvas");
    redisplay(res->redisplay_reslice1);
    EXPECT_FALSE(canvas->image_shown());
    // The empty width counts as 1 in the frame, which keeps the zoom finite and above 0.
    EXPECT_EQ(canvas->frame().image_width, 1);
    EXPECT_EQ(at_image(draw(), 10, 10), default_background);
    EXPECT_GT(canvas->frame().zoom_x, 0.0);
}

TEST_F(corner_canvas_test, a_zoom_setting_that_is_not_usable_counts_as_one)
{
    // Zero, a negative number and NaN are each tried twice: present when the canvas is built, and
    // written to a canvas that is already on screen.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        res->corner_zoom->write(bad);
        base_res_t::make_pending_writes_happen();
        show("corner_canvas");
        EXPECT_EQ(canvas->frame().zoom_x, 1.0) << "at construction " << bad;
        // Building the canvas also writes the corrected 1.0 back to the resource.
        EXPECT_EQ(res->corner_zoom->read(), 1.0) << "at construction " << bad;
        // A bad value written later counts as 1 too.
        res->corner_zoom->write(2.0);
        base_res_t::make_pending_writes_happen();
        res->corner_zoom->write(bad);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(canvas->frame().zoom_x, 1.0) << "written " << bad;
        window->Destroy();
        // Drops the pointer to the destroyed window, and the flushed events let its deletion
        // finish before the next round builds another.
        window = nullptr;
        qv_test::flush_events();
    }
}

} // namespace
