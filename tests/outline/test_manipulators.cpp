// The trackball and the two grids on screen: their pictures read back from the back buffer,
// mouse drags and arrow keys that move a real reslice engine's plane, and RES_DYNAMIC_UPDATE
// true exactly while a drag lasts.
#include "gl_read_back.h"
#include "gui_test_support.h"
#include "mouse_events.h"

#include "app/gl_attributes.h"
#include "import/reader_flags.h"
#include "outline/grid_moves.h"
#include "outline/manipulator_row.h"
#include "outline/trackball.h"
#include "outline/trackgrid.h"
#include "outline/trackzgrid.h"
#include "reslice/reslice_geometry.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"
#include "tests/reslice/reslice_fixture.h"
#include "views/globcmap.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/panel.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Client side in pixels of the windows that show() opens. The expected numbers below are worked
// out from it: a 10 pixel drag is a tenth of the width, which is 0.8 units on a grid's 8-unit box,
// so another size would change the offsets and line positions.
constexpr int side = 100;
constexpr rgb clear_colour{224, 228, 224};
constexpr rgb grey{110, 110, 110};

// Compares one coordinate at a time, so a failure names the axis that is off. A tolerance of 0
// demands equality, which the tests use for a centre or plane that must not have been touched.
void expect_near(const point3& a, const point3& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The entry's plane as it stands, for comparing before and after a move.
struct plane_state {
    // `up` is a point above the centre and not a direction, so a move has to carry it along with
    // `centre`. `constant` is minus the dot product of centre and normal, the last term of the
    // plane equation.
    point3 normal, centre, up;
    double constant;

    point3 unit_up() const { return point3_unit(point3_sub(up, centre)); }
    // The unit up direction crossed with the normal: the in-plane grid's horizontal.
    point3 across() const
    {
        // The order of the factors fixes the sign: with up (0, 1, 0) and normal (0, 0, 1) the
        // result is (1, 0, 0). Swapping them would turn the expected sideways moves round.
        const point3 u = unit_up();
        return {u.y * normal.z - u.z * normal.y, u.z * normal.x - u.x * normal.z, u.x * normal.y - u.y * normal.x};
    }
};

// The reslice fixture's record, frame buffer and engine, with a colour map and a window.
class manipulators : public reslice_test {
protected:
    void SetUp() override
    {
        reslice_test::SetUp();
        gl_attributes = make_gl_attributes();
        // wxImage's handler list outlives one test and owns what is added to it. SetUp runs again
        // for the next test, so the handler is added just once and is not deleted in TearDown.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        global_cmap = new globcmap_t();
        analytic_sweep_options options;
        options.frames = 10;
        options.width = 40;
        options.height = 30;
        load_analytic_sweep(options);
        // With 0.01 cm per pixel, the 64 pixel engine made below spans 0.64 cm, and a cursor
        // movement of 5 pixels is 0.05 cm. The distances expected by the drag and key tests rest
        // on these values.
        res->xscale->write(0.01);
        res->yscale->write(0.01);
        res->cursor_movement->write(5);
        res->cursor_rotation->write(5);
        // An engine is made for entry 0 alone. Entry 1 stays without an owner, and later tests use
        // it as the entry that has no engine to move.
        make_engine(0, 64, 64);
        base_res_t::make_pending_writes_happen();
    }

    void TearDown() override
    {
        // Destroy() puts off deleting a frame until events are handled. The flush therefore comes
        // next, so that the widget is gone before the colour map, the GL attributes and the base
        // fixture's objects it may use are freed.
        if (window)
            window->Destroy();
        qv_test::flush_events();
        volume_regular_slices = false;
        volume_slice_spacing = 0.0;
        delete global_cmap;
        global_cmap = nullptr;
        delete[] gl_attributes;
        gl_attributes = nullptr;
        reslice_test::TearDown();
    }

    // Opens a frame whose sole child is the widget, so wx stretches the widget over the whole
    // client area. `window` holds one frame at a time: a test that shows a second widget must
    // destroy the first frame and clear the pointer. The wait uses EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    template <typename Widget>
    Widget* show(int entry)
    {
        window = new wxFrame(nullptr, wxID_ANY, "manipulator");
        auto* widget = new Widget(entry, window);
        window->SetClientSize(side, side);
        window->Show();
        EXPECT_TRUE(qv_test::wait_until_shown(widget));
        qv_test::flush_events();
        return widget;
    }

    // Copies the plane's values out of the live entry, so a state taken before a move keeps the
    // old plane after the engine or widget has changed the entry.
    plane_state state(int index) const
    {
        const reslice_info& e = plane(index);
        return {to_point3(e.normal), to_point3(e.centre), to_point3(e.up_point), e.plane_constant};
    }

    // Draws the widget, saves it as <name>.png in the build folder and returns its pixels.
    static read_back picture(manipulator_canvas* widget, const char* name)
    {
        // The drawing is read back at once, since the contents of a back buffer are undefined
        // after a swap.
        widget->render();
        const read_back back = read_back_buffer(widget->GetClientSize().x, widget->GetClientSize().y);
        wxImage image(back.width, back.height);
        for (int y = 0; y < back.height; ++y)
            for (int x = 0; x < back.width; ++x) {
                // The read-back has row 0 at the bottom and wxImage has it at the top. In a
                // picture 100 rows high, image row 0 takes buffer row 99.
                const rgb c = back.at(x, back.height - 1 - y);
                image.SetRGB(x, y, c.red, c.green, c.blue);
            }
        EXPECT_TRUE(image.SaveFile(wxString(name) + ".png", wxBITMAP_TYPE_PNG));
        return back;
    }

    static void mouse(wxWindow* widget, wxEventType type, int x, int y, bool left_down)
    {
        send_mouse(widget, type, x, y, left_down);
    }

    // Press at `from`, move to `to` with the button held, release; RES_DYNAMIC_UPDATE is
    // checked at each stage.
    static void drag(wxWindow* widget, wxPoint from, wxPoint to)
    {
        // The flag must be down before the press, so a drag left open by an earlier call fails
        // here. The whole travel arrives in a single motion event, which makes the distance moved
        // exactly `to` minus `from`.
        EXPECT_FALSE(res->dynamic_update->read());
        mouse(widget, wxEVT_LEFT_DOWN, from.x, from.y, true);
        EXPECT_TRUE(res->dynamic_update->read()) << "while the button is held";
        mouse(widget, wxEVT_MOTION, to.x, to.y, true);
        EXPECT_TRUE(res->dynamic_update->read()) << "while dragging";
        mouse(widget, wxEVT_LEFT_UP, to.x, to.y, false);
        EXPECT_FALSE(res->dynamic_update->read()) << "after the release";
    }

    // Calls the key handler directly, so no keyboard focus is needed. The result is true when the
    // handler skipped the event, which leaves the key to the parent window.
    static bool press(manipulator_canvas* widget, int key_code, bool shift = false)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key_code;
        event.m_shiftDown = shift;
        event.SetEventObject(widget);
        widget->OnKeyDown(event);
        return event.GetSkipped();
    }

    // Belongs to wx once created. It must be null after a test destroys the frame itself, or
    // TearDown would destroy it a second time.
    wxFrame* window = nullptr;
};

TEST_F(manipulators, the_engine_places_entry_0_and_leaves_entry_1_alone)
{
    EXPECT_TRUE(plane(0).placed);
    EXPECT_EQ(plane(0).owner, engine.get());
    EXPECT_EQ(plane(1).owner, nullptr);
}

TEST_F(manipulators, trackball_draws_a_grey_wire_ball_on_the_clear_colour)
{
    trackball* ball = show<trackball>(0);
    const read_back back = picture(ball, "trackball");
    EXPECT_EQ(back.at(1, 1), clear_colour) << "outside the ball";
    EXPECT_EQ(back.at(side - 2, side - 2), clear_colour);
    // The ball's view is 11 units from centre to edge, so the rim lies 10.2 / 11 * 50 = 46.4
    // pixels from the middle, in column 96. The corner points above are about 69 pixels out and
    // stay clear.
    EXPECT_TRUE(near(back, side / 2, side / 2, grey)) << "the meridians meet at the pole facing the viewer";
    // The rim of the line sphere, 10.2 of 11 half-widths out.
    EXPECT_TRUE(near(back, static_cast<int>(side / 2 + 10.2 / 11 * side / 2), side / 2, grey));
}

TEST_F(manipulators, grids_draw_grey_lines_at_their_offsets)
{
    trackgrid* grid = show<trackgrid>(0);
    read_back back = picture(grid, "trackgrid");
    // Lines at -4..4 of the 8-unit box: every 12.5 pixels.
    for (const int column : {25, 50, 75})
        EXPECT_TRUE(near(back, column, 6, grey)) << "vertical line at column " << column;
    for (const int row : {25, 50, 75})
        EXPECT_TRUE(near(back, 6, row, grey)) << "horizontal line at row " << row;
    // Lines run at columns 12.5 and 25 and at rows 37.5 and 50, so (18, 43) is about midway in
    // both directions, out of reach of a line's width.
    EXPECT_EQ(back.at(18, 43), clear_colour) << "between the lines";

    // An offset of 0.25 units moves the vertical lines 3.125 pixels right.
    press(grid, WXK_RIGHT);  // 5 pixels of 0.01 cm across 64 pixels: 16 * 0.05 / 0.64 = 1.25 units
    EXPECT_DOUBLE_EQ(grid->offset_x(), 1.25);
    back = picture(grid, "trackgrid");
    // The offset of 1.25 units is 15.625 pixels. A shift by one whole unit lays the pattern on
    // itself, so what shows is the remaining quarter: 25 becomes 28.125, 50 becomes 53.125 and 75
    // becomes 78.125.
    for (const int column : {28, 53, 78})
        EXPECT_TRUE(near(back, column, 6, grey)) << "moved line at column " << column;
    EXPECT_EQ(back.at(50, 6), clear_colour) << "no line left at the old column";

    window->Destroy();
    window = nullptr;
    qv_test::flush_events();
    trackzgrid* zgrid = show<trackzgrid>(0);
    back = picture(zgrid, "trackzgrid");
    for (const int column : {25, 50, 75})
        EXPECT_TRUE(near(back, column, 6, grey)) << "vertical line at column " << column;
    EXPECT_EQ(back.at(6, 43), clear_colour) << "no horizontal lines";
}

TEST_F(manipulators, trackgrid_drag_slides_the_plane_across_and_against_its_up)
{
    trackgrid* grid = show<trackgrid>(0);
    const plane_state before = state(0);
    const point3 up = before.unit_up();
    const point3 across = before.across();
    // The 8-unit box stands for 0.32 cm of travel, half of the plane's 0.64 cm. A tenth of the
    // width is then 0.8 units on screen and 0.032 cm in space, the same 0.04 cm per unit that the
    // keys use.
    drag(grid, {40, 40}, {50, 40});  // a tenth of the width to the right
    EXPECT_DOUBLE_EQ(grid->offset_x(), 0.8);
    plane_state after = state(0);
    expect_near(after.centre, point3_add(before.centre, point3_scale(0.1 * 0.32, across)));
    expect_near(after.normal, before.normal);
    // A slide within the plane leaves the normal alone, and the constant must still agree with the
    // new centre, or the entry would describe two different planes.
    EXPECT_NEAR(after.constant, -point3_dot(after.centre, after.normal), 1e-12);

    drag(grid, {50, 40}, {50, 20});  // a fifth of the height upwards: against the up direction
    EXPECT_DOUBLE_EQ(grid->offset_y(), 1.6);
    const plane_state last = state(0);
    expect_near(last.centre, point3_sub(after.centre, point3_scale(0.2 * 0.32, up)));
}

TEST_F(manipulators, grid_keys_step_by_the_cursor_movement)
{
    trackgrid* grid = show<trackgrid>(0);
    const plane_state before = state(0);
    const point3 up = before.unit_up();
    const point3 across = before.across();
    press(grid, WXK_LEFT);
    // Five pixels of 0.01 cm make the 0.05 cm step. On the grid this is 16 * 0.05 / 0.64 = 1.25
    // units, negative for a step to the left.
    expect_near(state(0).centre, point3_add(before.centre, point3_scale(-0.05, across)));
    EXPECT_DOUBLE_EQ(grid->offset_x(), -16 * 0.05 / 0.64);
    press(grid, WXK_UP);
    expect_near(state(0).centre, point3_sub(point3_add(before.centre, point3_scale(-0.05, across)),
                                            point3_scale(0.05, up)));
    EXPECT_DOUBLE_EQ(grid->offset_y(), 16 * 0.05 / 0.64);
    EXPECT_FALSE(res->dynamic_update->read()) << "keys do not signal a drag";
    EXPECT_TRUE(press(grid, 'A')) << "other keys go on to the parent";
}

TEST_F(manipulators, trackzgrid_moves_the_plane_along_its_normal)
{
    trackzgrid* zgrid = show<trackzgrid>(0);
    const plane_state before = state(0);
    drag(zgrid, {30, 50}, {40, 50});  // a tenth of the widget: (64 + 64) * 0.01 / 2 * 0.1 cm
    EXPECT_DOUBLE_EQ(zgrid->offset(), 0.8);
    plane_state after = state(0);
    expect_near(after.centre, point3_add(before.centre, point3_scale(0.064, before.normal)));
    // The up point has to travel with the centre. Were it left behind, the difference would change
    // and the plane would turn within itself.
    expect_near(point3_sub(after.up, after.centre), point3_sub(before.up, before.centre));
    EXPECT_NEAR(after.constant, -point3_dot(after.centre, before.normal), 1e-12);

    // One key press with the signed distance along the normal that it must cause. `dicom` sets
    // both the resource and the global flag for a regular volume.
    struct row {
        const char* name;
        int key;
        bool dicom;
        double distance;
    };
    const row rows[] = {
        {"Right", WXK_RIGHT, false, 0.05},
        {"Left", WXK_LEFT, false, -0.05},
        {"Up, slices of a regular volume", WXK_UP, true, 0.1},
        {"Down, slices of a regular volume", WXK_DOWN, true, -0.1},
        {"Right, a regular volume", WXK_RIGHT, true, 0.05},
        {"Up, a recording", WXK_UP, false, 0.05},
    };
    // The spacing stays set for the whole table. The last row shows that Up falls back to the 0.05
    // cm cursor step when the data is a recording, although a slice spacing of 0.1 is known.
    volume_slice_spacing = 0.1;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        res->buf_dicom->write(r.dicom);
        volume_regular_slices = r.dicom;
        // Read afresh for each row, because the plane and the offset keep what the earlier presses
        // did to them. The full 8 units stand for 0.64 cm here, so 16 units are 1.28 cm, and a
        // 0.05 cm step adds 0.625.
        const plane_state from = state(0);
        const double offset = zgrid->offset();
        press(zgrid, r.key);
        expect_near(state(0).centre, point3_add(from.centre, point3_scale(r.distance, from.normal)));
        EXPECT_NEAR(zgrid->offset(), offset + 16 * r.distance / 1.28, 1e-12);
    }
}

TEST_F(manipulators, an_entry_without_an_engine_moves_only_the_drawn_grid)
{
    trackzgrid* zgrid = show<trackzgrid>(1);
    const plane_state before = state(1);
    drag(zgrid, {30, 50}, {40, 50});
    EXPECT_DOUBLE_EQ(zgrid->offset(), 0.8);
    press(zgrid, WXK_RIGHT);
    EXPECT_DOUBLE_EQ(zgrid->offset(), 0.8) << "keys do nothing, not even to the grid";
    expect_near(state(1).centre, before.centre, 0);
    expect_near(state(1).normal, before.normal, 0);
}

TEST_F(manipulators, trackball_drag_turns_the_plane_about_its_fixed_centre)
{
    trackball* ball = show<trackball>(0);
    const plane_state before = state(0);
    const long builds = engine->builds_started();
    drag(ball, {50, 50}, {60, 45});
    const plane_state after = state(0);
    // Without a 3-D view the eye frame is the world's.
    const quaternion q = quaternion_from_drag(0, 0, 2.2, 1.1);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::optional<plane_values> expected = turn_plane(q, identity, before.normal, before.centre, before.up);
    ASSERT_TRUE(expected);
    expect_near(after.normal, expected->normal);
    expect_near(after.centre, before.centre, 0);
    EXPECT_NEAR(after.constant, -point3_dot(before.centre, after.normal), 1e-12);
    // Guards against an expected turn that is itself no turn: the normals must differ by more than
    // 0.01 radian.
    EXPECT_GT(std::acos(point3_dot(after.normal, before.normal)), 0.01);
    EXPECT_GT(engine->builds_started(), builds) << "the engine rebuilt for the new plane";
    EXPECT_NEAR(ball->orientation().w, q.w, 1e-12);
}

TEST_F(manipulators, trackball_keys_turn_by_the_cursor_rotation_only_on_a_placed_entry)
{
    trackball* ball = show<trackball>(0);
    const plane_state before = state(0);
    press(ball, WXK_LEFT);
    // A turn about the vertical: y stays, the horizontal part turns by 5 degrees.
    const point3 after = state(0).normal;
    EXPECT_NEAR(after.y, before.normal.y, 1e-12);
    const double turned = std::atan2(after.x, after.z) - std::atan2(before.normal.x, before.normal.z);
    // The difference of two atan2 angles can be off by a full circle. remainder() brings it back
    // to the nearest turn, so -355 degrees counts as 5.
    EXPECT_NEAR(std::abs(std::remainder(turned, 2 * std::numbers::pi)) * 180 / std::numbers::pi, 5, 1e-9);
    const double w = ball->orientation().w;
    // A unit quaternion holds the cosine of half its angle in w, hence pi / 360 and not pi / 180:
    // a 5 degree turn gives cos(2.5 degrees).
    EXPECT_NEAR(w, std::cos(5 * std::numbers::pi / 360), 1e-12);
    EXPECT_FALSE(res->dynamic_update->read());

    window->Destroy();
    window = nullptr;
    qv_test::flush_events();
    trackball* idle = show<trackball>(1);
    press(idle, WXK_LEFT);
    EXPECT_EQ(idle->orientation().w, 1) << "not even the ball turns";
    drag(idle, {50, 50}, {60, 50});
    EXPECT_LT(idle->orientation().w, 1) << "a drag turns the ball alone";
}

TEST_F(manipulators, entering_with_the_button_held_starts_a_drag_and_leaving_ends_it)
{
    trackgrid* grid = show<trackgrid>(0);
    // The press happened outside the widget, so the drag has to start from the point of entry.
    // Entering at x = 0 and moving to x = 10 is a tenth of the width, the 0.8 expected below.
    mouse(grid, wxEVT_ENTER_WINDOW, 0, 50, true);
    EXPECT_TRUE(res->dynamic_update->read());
    mouse(grid, wxEVT_MOTION, 10, 50, true);
    EXPECT_DOUBLE_EQ(grid->offset_x(), 0.8);
    mouse(grid, wxEVT_LEFT_UP, 10, 50, false);
    EXPECT_FALSE(res->dynamic_update->read());

    mouse(grid, wxEVT_ENTER_WINDOW, 0, 50, true);
    EXPECT_TRUE(res->dynamic_update->read());
    // The button is still reported as held, so leaving the window must end the drag by itself. No
    // release may reach the widget afterwards to lower the flag.
    mouse(grid, wxEVT_LEAVE_WINDOW, -1, 50, true);
    EXPECT_FALSE(res->dynamic_update->read());
    mouse(grid, wxEVT_ENTER_WINDOW, 0, 50, false);
    EXPECT_FALSE(res->dynamic_update->read()) << "entering without the button is no drag";
}

} // namespace

namespace {

TEST_F(manipulators, tab_moves_the_focus_along_the_row_and_shift_tab_back)
{
    window = new wxFrame(nullptr, wxID_ANY, "manipulators");
    auto* page = new wxPanel(window);
    place_manipulators(page, 0);
    window->SetClientSize(340, 120);
    window->Show();
    // The cast gives null both when no window has the name and when the one found is not a
    // manipulator canvas. The assertions below stop the test before either pointer is used.
    auto* ball = dynamic_cast<manipulator_canvas*>(wxWindow::FindWindowByName("trackball", page));
    auto* grid = dynamic_cast<manipulator_canvas*>(wxWindow::FindWindowByName("trackgrid", page));
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(qv_test::wait_until_shown(grid));
    ball->SetFocus();
    // The toolkit may hand over the focus through events, so they are flushed before the focus is
    // checked, here and after each Tab.
    qv_test::flush_events();
    ASSERT_EQ(wxWindow::FindFocus(), ball);
    press(ball, WXK_TAB);
    qv_test::flush_events();
    EXPECT_EQ(wxWindow::FindFocus(), grid);
    press(grid, WXK_TAB, true);
    qv_test::flush_events();
    EXPECT_EQ(wxWindow::FindFocus(), ball);
}

} // namespace

namespace {

TEST_F(manipulators, the_normal_step_is_fixed_when_the_drag_starts)
{
    trackzgrid* zgrid = show<trackzgrid>(0);
    const plane_state before = state(0);
    mouse(zgrid, wxEVT_LEFT_DOWN, 30, 50, true);
    // At this width a tenth of the widget would stand for 0.128 cm. The 0.064 expected below is
    // still the value for (64 + 64) pixels, taken at the press.
    engine->set_width(192);  // the plane grows while the drag lasts
    mouse(zgrid, wxEVT_MOTION, 40, 50, true);
    expect_near(state(0).centre, point3_add(before.centre, point3_scale(0.064, before.normal)));
    mouse(zgrid, wxEVT_LEFT_UP, 40, 50, false);

    const plane_state middle = state(0);
    mouse(zgrid, wxEVT_LEFT_DOWN, 40, 50, true);  // a new drag takes the new size: (192 + 64) * 0.01 / 2
    mouse(zgrid, wxEVT_MOTION, 50, 50, true);
    mouse(zgrid, wxEVT_LEFT_UP, 50, 50, false);
    expect_near(state(0).centre, point3_add(middle.centre, point3_scale(0.128, middle.normal)));
}

} // namespace
