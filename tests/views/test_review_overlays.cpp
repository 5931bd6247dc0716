// The review view's overlays and mouse on screen: colours at probe points read back from the
// back buffer right after the view has drawn, toolkit mouse events sent to the real window,
// and a saved picture of the view with its overlays.
#include "gl_read_back.h"
#include "review_screen_test.h"

#include "app/gl_attributes.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"
#include "views/review_page_values.h"

#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "surfaces/fit_model.h"
#include "surfaces/surface_cut.h"
#include "thickness/thickness.h"

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <GL/gl.h>

#include <cstdlib>

namespace {

constexpr int image_width = 64;
constexpr int image_height = 48;
constexpr double zoom = 2.0;

// Shows a grey 64 by 48 frame at zoom 2 and gives the tests a picture to probe. The probe helpers
// read the picture taken by the last draw(), so a test has to call draw() after changing state and
// before looking at colours.
class review_overlays_test : public review_screen_test {
protected:
    review_overlays_test() : review_screen_test(image_width, image_height)
    {
        show();
        record(grey_frame(image_width, image_height, 100));
        res->review_zoom->write(zoom);
    }
    void draw()
    {
        canvas->render();
        picture = read_back_buffer(canvas->state().frame.client_width, canvas->state().frame.client_height);
        // Kept for the helpers below, which need the height to turn image rows, counted downwards,
        // into picture rows, counted upwards.
        height = picture.height;
    }

    rgb at_window(int x, int gl_row) const { return picture.at(x, gl_row); }
    // The pixel over an image point (y downwards) at the test's zoom, without scrolling.
    rgb at_image(double x, double y) const
    {
        // In a picture 240 rows high, image point (12, 10) is read at column 24 and row 239 - 20 =
        // 219.
        return at_window(static_cast<int>(x * zoom), height - 1 - static_cast<int>(y * zoom));
    }
    bool colour_near(double x, double y, rgb colour, int reach = 3) const
    {
        // Searches a square of 2 * reach + 1 window pixels a side for an exact match. Marks and
        // dotted lines may miss the very pixel asked for, and a small reach keeps neighbouring
        // overlays from being found instead.
        const int cx = static_cast<int>(x * zoom), cy = height - 1 - static_cast<int>(y * zoom);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (at_window(cx + dx, cy + dy) == colour)
                    return true;
        return false;
    }

    void send_mouse(wxEventType type, int x, int y, bool left_held = false)
    {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = y;
        // A motion event counts as a drag by the button state it carries, so the caller has to
        // pass left_held for the motion as well as for the press.
        event.m_leftDown = left_held;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    }

    read_back picture;
    int height = 0;
};

constexpr rgb cyan{0, 255, 255};
constexpr rgb green{0, 255, 0};

// A closed square contour in image pixels.
contour square(double x0, double y0, double x1, double y1)
{
    contour c;
    c.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    c.closed = true;
    return c;
}

// The reddest pixel within a few window pixels of an image point.
int reddest_near(const read_back& picture, int x, int gl_row, int reach = 1)
{
    int best = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const rgb c = picture.at(x + dx, gl_row + dy);
            // Red minus green is 0 for any grey, so the score measures how strongly a red line
            // covers the grey image and not how bright the spot is.
            best = std::max(best, c.red - c.green);
        }
    return best;
}

TEST_F(review_overlays_test, calipers_are_cyan_with_the_distance_in_the_status_line)
{
    res->tool->write(tool_measure);
    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 10.0, true, true, 0});
    draw();
    EXPECT_TRUE(colour_near(10.0, 10.0, cyan));
    EXPECT_TRUE(colour_near(40.0, 10.0, cyan));
    // The search reaches one pixel here because the exact centre may fall into a gap of the dotted
    // line.
    EXPECT_TRUE(colour_near(25.0, 10.0, cyan, 1));  // the dotted line between them
    EXPECT_FALSE(colour_near(25.0, 30.0, cyan));
    EXPECT_EQ(res->alert_string->read(), "Distance measurement is 3.0 mm");

    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 10.0, true, false, 0});
    draw();
    EXPECT_TRUE(colour_near(10.0, 10.0, cyan));
    EXPECT_FALSE(colour_near(40.0, 10.0, cyan));
    // Going from two ends to one has to empty the status line, or the 3.0 mm of the drawing before
    // would remain.
    EXPECT_EQ(res->alert_string->read(), "");

    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 10.0, true, true, 1});  // another view's
    draw();
    EXPECT_FALSE(colour_near(10.0, 10.0, cyan));
}

// The calipers stay in their resource when another tool is chosen; it is the drawing that depends
// on the tool.
TEST_F(review_overlays_test, calipers_show_only_with_the_measure_tool)
{
    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 10.0, true, true, 0});
    res->tool->write(tool_drag);
    draw();
    EXPECT_FALSE(colour_near(10.0, 10.0, cyan));
}

TEST_F(review_overlays_test, the_region_is_a_pale_white_rectangle_clamped_to_the_image)
{
    draw();
    // The bare image is sampled before the region is switched on, so the expected blend rests on
    // the colour really drawn.
    const rgb plain = at_image(12.0, 10.0);
    review_gestures& gestures = canvas->state().gestures;
    gestures.region_select = true;
    gestures.region_corner_a = {20.0, 15.0};
    gestures.region_corner_b = {5.0, 5.0};  // dragged up and left
    draw();
    const rgb inside = at_image(12.0, 10.0);
    // White at 0.8 opacity over the image: for a grey of 100 that is 204 + 20 = 224. The 0.5
    // rounds, and the check allows 2 for rounding in the blend.
    const int want = static_cast<int>(0.8 * 255 + 0.2 * plain.red + 0.5);
    EXPECT_NEAR(inside.red, want, 2);
    EXPECT_EQ(inside.red, inside.green);
    EXPECT_EQ(at_image(30.0, 10.0), plain);
    EXPECT_EQ(at_image(12.0, 25.0), plain);

    // Both corners lie far outside. The fill has to reach the last pixels of the image but stop
    // there: the image ends at window column 128, and column 132 must keep its background.
    gestures.region_corner_a = {-30.0, -30.0};
    gestures.region_corner_b = {200.0, 200.0};
    draw();
    EXPECT_EQ(at_image(image_width - 2.0, image_height - 2.0), inside);
    EXPECT_NE(at_window(static_cast<int>(image_width * zoom) + 4, height - 10), inside);  // right of the image

    gestures.mask_mode = true;
    gestures.region_select = false;
    draw();
    EXPECT_EQ(at_image(12.0, 10.0), plain);
}

TEST_F(review_overlays_test, the_paired_pointer_is_a_green_disc_while_near_the_plane)
{
    struct pointer_case {
        int mode;
        std::int32_t status;
        double distance;
        bool shown;
    };
    review_state& state = canvas->state();
    state.pointer.pixel_x = 30.0;
    state.pointer.pixel_y = 20.0;
    // The disc needs the paired live mode, a status of 0 and a distance of at most 100 to either
    // side; -100 still shows and 100.5 does not.
    for (const pointer_case& c : {pointer_case{review_live_paired, 0, 5.0, true},
                                  pointer_case{review_live_paired, 0, -100.0, true},
                                  pointer_case{review_live_paired, 0, 100.5, false},
                                  pointer_case{review_live_paired, 3, 5.0, false},
                                  pointer_case{review_recorded, 0, 5.0, false}}) {
        state.review_display_mode = c.mode;
        state.pointer_status = c.status;
        state.pointer.distance = c.distance;
        draw();
        EXPECT_EQ(at_image(30.0, 20.0) == green, c.shown)
            << "mode " << c.mode << ", status " << c.status << ", distance " << c.distance;
    }
    state.review_display_mode = review_live_paired;
    state.pointer_status = 0;
    state.pointer.distance = 5.0;  // circle of 10 window pixels
    draw();
    // below the disc, away from the label at its right
    EXPECT_TRUE(colour_near(30.0, 20.0 + 10.0 / zoom, green, 1));
    // Halfway between the centre and the circle nothing green may appear, which shows that the
    // circle is an outline around a small disc.
    EXPECT_FALSE(colour_near(30.0, 20.0 + 5.0 / zoom, green, 1));
    EXPECT_TRUE(colour_near(30.0 + 10.0 / zoom, 20.0 - 4.0 / zoom, green, 2));  // the label
    state.review_display_mode = review_recorded;
}

// Sends events through the canvas's own handler, which covers the translation from toolkit events
// that the windowless mouse tests skip. Window columns 20 and 80 at zoom 2 become 10 and 40, so
// the distance is 30 pixels, or 3.0 mm.
TEST_F(review_overlays_test, toolkit_mouse_events_measure_and_zoom_the_real_view)
{
    res->tool->write(tool_measure);
    send_mouse(wxEVT_LEFT_DOWN, 20, 40, true);
    send_mouse(wxEVT_LEFT_UP, 20, 40);
    send_mouse(wxEVT_LEFT_DOWN, 80, 40, true);
    send_mouse(wxEVT_LEFT_UP, 80, 40);
    const calipers_t c = res->calipers->read();
    EXPECT_DOUBLE_EQ(c.first_x, 10.0);
    EXPECT_DOUBLE_EQ(c.first_y, 20.0);
    EXPECT_DOUBLE_EQ(c.second_x, 40.0);
    EXPECT_TRUE(c.second_set);
    draw();
    EXPECT_EQ(res->alert_string->read(), "Distance measurement is 3.0 mm");

    // The script's zoom command: rotation 100 of delta 100 at the window centre.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_x = 160;
    wheel.m_y = 120;
    // Rotation and delta matter as a ratio: 100 of 100 is one notch, just as 120 of 120 is, and
    // divides the zoom by 0.95.
    wheel.m_wheelRotation = 100;
    wheel.m_wheelDelta = 100;
    canvas->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), zoom / 0.95);

    res->tool->write(tool_drag_zoom);
    res->review_zoom->write(zoom);
    send_mouse(wxEVT_LEFT_DOWN, 50, 50, true);
    send_mouse(wxEVT_MOTION, 150, 50, true);
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), 2 * zoom);
    send_mouse(wxEVT_LEFT_UP, 150, 50);
    // A press and release at one spot fits the image: 320 / 64 and 240 / 48 are both 5.
    send_mouse(wxEVT_LEFT_DOWN, 50, 50, true);
    send_mouse(wxEVT_LEFT_UP, 50, 50);
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), std::min(320.0 / image_width, 240.0 / image_height));
}

// Without inversion the row is 240 - 1 - v at either zoom. With it, v is added to the rows left
// over by the image, 240 - 96 = 144 at zoom 2. At zoom 10 the image is taller than the window, so
// nothing is left over and v = 50 stays 50.
TEST_F(review_overlays_test, window_rows_count_from_the_top_unless_the_bscan_is_inverted)
{
    struct row_case {
        bool inverted;
        double zoom, v, row;
    };
    // The client area is 240 rows high; at zoom 2 the image is 96 rows, at zoom 10 480.
    for (const row_case& c : {row_case{false, 2.0, 0.0, 239.0}, row_case{false, 2.0, 50.5, 188.5},
                              row_case{true, 2.0, 0.0, 144.0}, row_case{true, 2.0, 50.0, 194.0},
                              row_case{true, 10.0, 50.0, 50.0}, row_case{false, 10.0, 50.0, 189.0}}) {
        res->invert_bscan->write(c.inverted);
        res->review_zoom->write(c.zoom);
        // The events are worked off first so that the canvas has taken in the new zoom and
        // inversion before it is asked.
        qv_test::flush_events();
        EXPECT_DOUBLE_EQ(canvas->window_row(c.v), c.row) << c.inverted << " at zoom " << c.zoom << ", " << c.v;
    }
    res->invert_bscan->write(false);
}

TEST_F(review_overlays_test, contours_of_other_objects_fade_to_opacity_80_beside_the_one_being_drawn)
{
    contour_object* objects = res->object->read();
    objects[0].colour = object_colour{255, 0, 0, 255};
    objects[0].add_contour(0, square(5.0, 20.0, 60.0, 40.0));
    res->see_draw->write(1);
    draw();
    const int row = height - 1 - static_cast<int>(20.0 * zoom);
    // Measured with nothing being drawn, this gives the full strength of the outline, against
    // which the faded value can be judged.
    const int opaque = reddest_near(picture, static_cast<int>(30 * zoom), row);
    EXPECT_GE(opaque, 200) << "an opaque red outline over grey 100";

    const contour drawn = square(10.0, 5.0, 50.0, 12.0);
    review_gestures& gestures = canvas->state().gestures;
    gestures.drawing = true;
    gestures.working_contour = &drawn;
    draw();
    const int faded = reddest_near(picture, static_cast<int>(30 * zoom), row);
    // 80 of 255 red over grey 100: red about 149, green about 69.
    EXPECT_NEAR(faded, 80, 12);
    EXPECT_GE(reddest_near(picture, static_cast<int>(30 * zoom), height - 1 - static_cast<int>(5.0 * zoom)), 200)
        << "the contour being drawn stays opaque";
    // The gesture holds a plain pointer to a local contour, so it is cleared before that contour
    // goes out of scope.
    gestures.drawing = false;
    gestures.working_contour = nullptr;
}

TEST_F(review_overlays_test, a_surface_cut_is_a_dotted_line_in_the_objects_colour)
{
    // Replaces the cutting of a surface by a fixed square, so the test covers how the cut is drawn
    // and not how it is computed. The tolerance is checked whenever the view asks for a cut.
    installed_surface_cut_services().plane_contour = [](surface_interp*, double tolerance) {
        EXPECT_DOUBLE_EQ(tolerance, 0.1);
        auto cut = std::make_unique<frame_contours>();
        cut->contours.push_back(square(10.0, 10.0, 50.0, 30.0));
        return cut;
    };
    res->object->read()[3].colour = object_colour{0, 255, 0, 255};
    res->surface(3)->write(reinterpret_cast<surface_interp*>(0x10));  // a stand-in surface
    res->see_draw->write(1);
    draw();
    const int row = height - 1 - static_cast<int>(30.0 * zoom);
    int lit = 0, dark = 0;
    // Walks along the lower edge of the square, clear of its corners. Having both lit and dark
    // columns among the 60 tells a dotted line from a solid or an absent one.
    for (int x = static_cast<int>(15 * zoom); x < static_cast<int>(45 * zoom); ++x) {
        const rgb c = at_window(x, row);
        (c.green > c.red + 60 ? lit : dark) += 1;
    }
    EXPECT_GT(lit, 10) << "the cut is drawn along its lower edge";
    EXPECT_GT(dark, 10) << "and dotted";
    EXPECT_EQ(at_image(30.0, 20.0), at_image(30.0, 45.0)) << "nothing inside the cut";

    res->object->read()[3].opacity = 0.0;  // a hidden object shows no cut
    draw();
    EXPECT_FALSE(colour_near(30.0, 30.0, green));
    // An empty contour is enough: the entry on the frame counts, not its points. The opacity goes
    // back to 1 so that the entry alone explains the missing cut.
    res->object->read()[3].add_contour(0, contour{});  // nor one with an entry on the frame
    res->object->read()[3].opacity = 1.0;
    draw();
    EXPECT_FALSE(colour_near(30.0, 30.0, green));
    // The address is not a real surface and is harmless only while the hook ignores it, so it has
    // to leave the resource before the services are reset.
    res->surface(3)->write(nullptr);
    installed_surface_cut_services() = {};
}

TEST_F(review_overlays_test, an_in_frame_landmark_shows_on_its_own_frame_only)
{
    res->see_mark->write(1);
    // The first two coordinates are lengths, 0.30 being column 30 at 0.01 per pixel, while the
    // third is a frame number for this type.
    res->landmarks->read()->add_landmark({0.30, 0.20, 0.0}, landmark_in_frame);
    draw();
    EXPECT_TRUE(colour_near(30.0, 20.0, cyan, 1));
    review_gestures& gestures = canvas->state().gestures;
    gestures.landmark_drag = true;  // while dragged it shows at the pointer
    gestures.dragged_landmark = 0;
    // The drag keeps a copy of the record beside the index. When the entry at that index no longer
    // equals the copy, the index may point to another landmark, so the drag position is ignored
    // and the entry appears at its stored place.
    gestures.dragged_record = res->landmarks->read()->entries[0];
    gestures.landmark_drag_point = {50.0, 35.0};
    draw();
    EXPECT_TRUE(colour_near(50.0, 35.0, cyan, 1));
    EXPECT_FALSE(colour_near(30.0, 20.0, cyan, 2));
    gestures.dragged_record.name = "Landmark 9";  // the list changed under the drag
    draw();
    EXPECT_TRUE(colour_near(30.0, 20.0, cyan, 1));
    gestures.landmark_drag = false;
    res->landmarks->read()->entries[0].position[2] = 1.0;
    draw();
    EXPECT_FALSE(colour_near(30.0, 20.0, cyan, 2));
    // -0.4 rounds to frame 0, the one shown, so the landmark would be visible again if see_mark
    // were not switched off.
    res->landmarks->read()->entries[0].position[2] = -0.4;
    res->see_mark->write(0);
    draw();
    EXPECT_FALSE(colour_near(30.0, 20.0, cyan, 2)) << "hidden landmarks";
}

TEST_F(review_overlays_test, the_thickness_probe_shows_its_lines_and_fitted_edges_on_its_frame)
{
    thickness& measurement = *res->thickness->read();
    measurement.valid = true;
    measurement.fit_ok = true;
    measurement.frame = 0;
    measurement.lines = {thickness_sampling_line{{10.0, 20.0}, {50.0, 20.0}}, thickness_sampling_line{{10.0, 35.0}, {50.0, 35.0}}};
    measurement.line_length = 1.0;
    // The edges are placed along the central line, which runs from column 10 to 50: 10 + 0.25 x 40
    // = 20 and 10 + 0.75 x 40 = 40.
    measurement.positions.first_edge = 0.25;
    measurement.positions.second_edge = 0.75;
    res->current_visual_page->write(6);
    draw();
    int solid = 0;
    // The scan stays between columns 22 and 38 to keep clear of the red edge marks at 20 and 40.
    for (int x = static_cast<int>(22 * zoom); x < static_cast<int>(38 * zoom); ++x)
        solid += colour_near(x / zoom, 20.0, cyan, 1) ? 1 : 0;
    EXPECT_EQ(solid, static_cast<int>(16 * zoom)) << "the central line is solid";
    EXPECT_TRUE(colour_near(20.0, 20.0, rgb{255, 0, 0}, 1)) << "the first edge";
    EXPECT_TRUE(colour_near(40.0, 20.0, rgb{255, 0, 0}, 1)) << "the second edge";
    int lit = 0;
    for (int x = static_cast<int>(15 * zoom); x < static_cast<int>(45 * zoom); ++x)
        for (int row = -1; row <= 1; ++row)
            lit += at_window(x, height - 1 - static_cast<int>(35 * zoom) + row) == cyan ? 1 : 0;
    EXPECT_GT(lit, 5);
    // The upper bound matters as much as the lower: a solid line would light about all 60 columns.
    EXPECT_LT(lit, static_cast<int>(30 * zoom) - 5) << "the other sampling lines are dotted";

    res->buf_current_frame->write(1);  // another frame's measurement
    draw();
    EXPECT_FALSE(colour_near(30.0, 20.0, cyan, 1));
    res->buf_current_frame->write(0);
    res->current_visual_page->write(0);
    draw();
    EXPECT_FALSE(colour_near(30.0, 20.0, cyan, 1)) << "only on the Thickness view page";
}

TEST_F(review_overlays_test, target_points_near_the_posed_frame_are_dark_red_until_gathered)
{
    frame_buffer->push_position(pose(0, 0, 0, 0, 0, 0));  // the frame lies in the world's x-y plane
    res->im->write();
    pose_handle shown;
    ASSERT_TRUE(canvas->displayed_image(shown));
    fit_model& model = *res->fit_model->read();
    // At 0.1 mm a pixel the targets lie at columns 30, 50 and 40. The third is 1 mm from the
    // plane, ten pixel widths, and so belongs to no frame shown here.
    for (const point3& p : {point3{3.0, 2.0, 0.0}, point3{5.0, 2.0, 0.0},
                            point3{4.0, 3.5, 1.0}})  // millimetres; the last 1 mm off
        model.add_target(p, {0.0, 0.0, 0.0});
    // Index 1 is the second target added, at column 50. While gathered it is left out of the dark
    // red points.
    canvas->state().gestures.selected_targets = {1};
    res->see_ssm->write(1);
    draw();
    constexpr rgb dark_red{128, 0, 0};
    EXPECT_TRUE(colour_near(30.0, 20.0, dark_red, 1));
    EXPECT_FALSE(colour_near(50.0, 20.0, dark_red, 2)) << "a gathered target waits for the release";
    EXPECT_FALSE(colour_near(40.0, 35.0, dark_red, 2)) << "a target off the frame";
    res->see_ssm->write(0);
    draw();
    EXPECT_FALSE(colour_near(30.0, 20.0, dark_red, 2));
}

TEST_F(review_overlays_test, targets_matched_within_the_search_range_are_red)
{
    frame_buffer->push_position(pose(0, 0, 0, 0, 0, 0));
    res->im->write();
    fit_model& model = *res->fit_model->read();
    for (const point3& p : {point3{3.0, 2.0, 0.0}, point3{5.0, 2.0, 0.0}})
        model.add_target(p, {0.0, 0.0, 0.0});
    // Two model vertices: the first matched 0.5 mm from target 1, the second 2 mm from target 0.
    model.model.count = 2;
    model.model.closest_index = {1, 0};
    // Squared distances, 0.5 mm and 2 mm. The range set below is 10 steps at 10 steps per mm, so 1
    // mm: target 1 is matched within it and target 0 is not. The searched radius of 3 mm covers
    // that range.
    model.model.closest_distance2 = {0.25, 4.0};
    model.model.searched_radius2 = 9.0;
    model.search_steps_per_mm = 10;
    page_values.search_range = 10;  // 1 mm
    res->see_ssm->write(1);
    draw();
    constexpr rgb red{255, 0, 0}, dark_red{128, 0, 0};
    EXPECT_TRUE(colour_near(50.0, 20.0, red, 1)) << "matched within the range";
    EXPECT_TRUE(colour_near(30.0, 20.0, dark_red, 1)) << "its match lies beyond the range";
    // A negative radius marks the matches as out of date. The indices and distances are still
    // there, but must no longer turn a target red.
    model.model.searched_radius2 = -1.0;  // the matches went stale
    draw();
    EXPECT_FALSE(colour_near(50.0, 20.0, red, 2));
    page_values.search_range = 0;
    res->see_ssm->write(0);
}

TEST_F(review_overlays_test, curves_near_the_posed_frame_show_in_the_pale_colour_of_their_object)
{
    frame_buffer->push_position(pose(0, 0, 0, 0, 0, 0));
    res->im->write();
    res->object->read()[2].colour = object_colour{0, 0, 255, 255};
    res->see_mark->write(1);
    // Builds a level curve from column 10 to 50. The object number picks the colour, and z is the
    // distance from the frame's plane: 0.2 is 20 pixel widths of 0.01, too far to be drawn.
    const auto curve_at = [](double y, double z) {
        surface_curve curve;
        curve.object = 2;
        curve.name = "Curve";
        for (const double x : {0.10, 0.50})
            curve.vertices.push_back(curve_vertex{{x, y, z}});
        return curve;
    };
    res->curve->read()->curves = {curve_at(0.30, 0.0), curve_at(0.10, 0.2)};  // in the plane; 20 widths off
    draw();
    // Pure blue made pale: red and green become (0 + 2) / 3 of 255 = 170, and blue stays (1 + 2) /
    // 3 of 255.
    constexpr rgb pale_blue{170, 170, 255};
    EXPECT_TRUE(colour_near(30.0, 30.0, pale_blue, 1));
    EXPECT_FALSE(colour_near(30.0, 10.0, pale_blue, 2));
    res->see_mark->write(0);
    draw();
    EXPECT_FALSE(colour_near(30.0, 30.0, pale_blue, 2));
}

TEST_F(review_overlays_test, masking_asks_in_a_box_and_blanks_the_frames_outside_the_region)
{
    const contour region = square(10.0, 10.0, 30.0, 30.0);
    review_gestures& gestures = canvas->state().gestures;
    gestures.mask_mode = true;
    gestures.working_contour = &region;
    {
        // The block ends the life of this answer before the next is created, so the two do not
        // both respond to one box.
        question_answer no(wxID_NO);
        canvas->mask_recorded_data();
        ASSERT_EQ(no.questions.size(), 1u);
        EXPECT_TRUE(no.questions[0].StartsWith("Mask data|Mask all recorded data using displayed region?"));
    }
    // Pixel (2, 2) lies outside the region from 10 to 30. Refusing must leave it at 100; after
    // consent it becomes 0 while pixel (20, 20) inside keeps its value.
    EXPECT_EQ(frame_buffer->images[0].image()[2 + 2 * image_width], 100);
    question_answer yes(wxID_YES);
    canvas->mask_recorded_data();
    qv_test::flush_events();
    ASSERT_EQ(yes.questions.size(), 1u);
    EXPECT_EQ(frame_buffer->images[0].image()[2 + 2 * image_width], 0);
    EXPECT_EQ(frame_buffer->images[0].image()[20 + 20 * image_width], 100);
    EXPECT_EQ(res->masked_data->read(), 1);
    gestures.mask_mode = false;
    gestures.working_contour = nullptr;
}

TEST_F(review_overlays_test, a_picture_of_the_view_with_its_overlays_is_saved)
{
    res->tool->write(tool_measure);
    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 30.0, true, true, 0});
    review_gestures& gestures = canvas->state().gestures;
    gestures.region_select = true;
    gestures.region_corner_a = {45.0, 5.0};
    gestures.region_corner_b = {60.0, 15.0};
    res->object->read()[0].colour = object_colour{255, 0, 0, 255};
    res->object->read()[0].add_contour(0, square(5.0, 25.0, 35.0, 44.0));
    res->see_draw->write(1);
    res->see_mark->write(1);
    res->landmarks->read()->add_landmark({0.50, 0.35, 0.0}, landmark_in_frame);
    // No draw() comes first, so dump_window has to produce the picture by itself. The test checks
    // that the file exists; its content is there to be looked at.
    canvas->dump_window("review_view_overlays.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileExists("review_view_overlays.png"));
}

} // namespace
