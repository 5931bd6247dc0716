// The review view's overlays and mouse on screen: colours at probe points read back from the
// back buffer right after the view has drawn, toolkit mouse events sent to the real window,
// and a saved picture of the view with its overlays.
#include "gl_read_back.h"
#include "review_screen_test.h"

#include "app/gl_attributes.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"

#include <wx/frame.h>

#include <GL/gl.h>

#include <cstdlib>

namespace {

constexpr int image_width = 64;
constexpr int image_height = 48;
constexpr double zoom = 2.0;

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
        height = picture.height;
    }

    rgb at_window(int x, int gl_row) const { return picture.at(x, gl_row); }
    // The pixel over an image point (y downwards) at the test's zoom, without scrolling.
    rgb at_image(double x, double y) const
    {
        return at_window(static_cast<int>(x * zoom), height - 1 - static_cast<int>(y * zoom));
    }
    bool colour_near(double x, double y, rgb colour, int reach = 3) const
    {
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
        event.m_leftDown = left_held;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    }

    read_back picture;
    int height = 0;
};

constexpr rgb cyan{0, 255, 255};
constexpr rgb green{0, 255, 0};

TEST_F(review_overlays_test, calipers_are_cyan_with_the_distance_in_the_status_line)
{
    res->tool->write(tool_measure);
    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 10.0, true, true, 0});
    draw();
    EXPECT_TRUE(colour_near(10.0, 10.0, cyan));
    EXPECT_TRUE(colour_near(40.0, 10.0, cyan));
    EXPECT_TRUE(colour_near(25.0, 10.0, cyan, 1));  // the dotted line between them
    EXPECT_FALSE(colour_near(25.0, 30.0, cyan));
    EXPECT_EQ(res->alert_string->read(), "Distance measurement is 3.0 mm");

    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 10.0, true, false, 0});
    draw();
    EXPECT_TRUE(colour_near(10.0, 10.0, cyan));
    EXPECT_FALSE(colour_near(40.0, 10.0, cyan));
    EXPECT_EQ(res->alert_string->read(), "");

    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 10.0, true, true, 1});  // another view's
    draw();
    EXPECT_FALSE(colour_near(10.0, 10.0, cyan));
}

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
    const rgb plain = at_image(12.0, 10.0);
    review_gestures& gestures = canvas->state().gestures;
    gestures.region_select = true;
    gestures.region_corner_a = {20.0, 15.0};
    gestures.region_corner_b = {5.0, 5.0};  // dragged up and left
    draw();
    const rgb inside = at_image(12.0, 10.0);
    const int want = static_cast<int>(0.8 * 255 + 0.2 * plain.red + 0.5);
    EXPECT_NEAR(inside.red, want, 2);
    EXPECT_EQ(inside.red, inside.green);
    EXPECT_EQ(at_image(30.0, 10.0), plain);
    EXPECT_EQ(at_image(12.0, 25.0), plain);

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
    EXPECT_FALSE(colour_near(30.0, 20.0 + 5.0 / zoom, green, 1));
    EXPECT_TRUE(colour_near(30.0 + 10.0 / zoom, 20.0 - 4.0 / zoom, green, 2));  // the label
    state.review_display_mode = review_recorded;
}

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
    send_mouse(wxEVT_LEFT_DOWN, 50, 50, true);
    send_mouse(wxEVT_LEFT_UP, 50, 50);
    EXPECT_DOUBLE_EQ(res->review_zoom->read(), std::min(320.0 / image_width, 240.0 / image_height));
}

TEST_F(review_overlays_test, a_picture_of_the_view_with_its_overlays_is_saved)
{
    res->tool->write(tool_measure);
    res->calipers->write(calipers_t{10.0, 10.0, 40.0, 30.0, true, true, 0});
    review_gestures& gestures = canvas->state().gestures;
    gestures.region_select = true;
    gestures.region_corner_a = {45.0, 5.0};
    gestures.region_corner_b = {60.0, 15.0};
    canvas->dump_window("review_view_overlays.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileExists("review_view_overlays.png"));
}

} // namespace
