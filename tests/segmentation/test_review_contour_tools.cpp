// The review view's contour tools on screen: toolkit mouse events sent to the real canvas draw,
// drag, split and erase contours with the questions answered through the modal-dialog hook,
// and a recording of two sweeps shows the blue band where the frame's sweep cell ends.
#include "../views/review_screen_test.h"
#include "gl_read_back.h"

#include "reslice/multi_sweeps.h"
#include "resources/late_bound_delete.h"
#include "segmentation/review_contour_tools.h"


// A stand-in for the surface, whose library sits above this one.
class surface_interp {
public:
    int object = 0;
};

namespace {

constexpr int image_width = 64;
constexpr int image_height = 48;
// Tests give positions in image pixels; one image pixel covers two canvas pixels each way.
constexpr double zoom = 2.0;

class review_contour_tools_test : public review_screen_test {
protected:
    review_contour_tools_test() : review_screen_test(image_width, image_height)
    {
        late_bound_delete<surface_interp>::install([](surface_interp* s) { delete s; });
        show();
        record(grey_frame(image_width, image_height, 100), pose(0, 0, 0, 0, 0, 0));
        res->review_zoom->write(zoom);
        res->see_draw->write(1);
        res->mouse_sensitivity->write(4);
        res->object->read()[0].colour = object_colour{255, 0, 0, 255};
        install_review_contour_tools(*canvas);
        // Events left over from the set-up are handled now, so they cannot mix with the mouse
        // events of a test.
        qv_test::flush_events();
    }
    // A surface still stored at the end is freed here. The slot is cleared first so that nothing
    // can read a dangling pointer; it is already null when an edit has dropped the surface.
    ~review_contour_tools_test() override
    {
        if (surface_interp* s = res->surface(0)->read()) {
            res->surface(0)->write(nullptr);
            delete s;
        }
    }

    // Positions are scaled by the zoom and cut to whole canvas pixels. ProcessEvent runs the
    // handlers before it returns, so results can be checked at once. left_held must be true on
    // motion events for them to count as a drag.
    void send_mouse(wxEventType type, double image_x, double image_y, bool left_held = false)
    {
        wxMouseEvent event(type);
        event.m_x = static_cast<int>(image_x * zoom);
        event.m_y = static_cast<int>(image_y * zoom);
        event.m_leftDown = left_held;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    void click(double x, double y)
    {
        send_mouse(wxEVT_LEFT_DOWN, x, y, true);
        send_mouse(wxEVT_LEFT_UP, x, y);
    }
    // Looks only at object 0's first frame entry. The static empty list gives the reference
    // something to refer to when no entry is left. Call it again after each edit rather than
    // keeping the reference.
    const std::vector<contour>& contours() const
    {
        static const std::vector<contour> none;
        const auto& frames = res->object->read()[0].frames;
        return frames.empty() ? none : frames.front().contours;
    }
    void add_closed(std::vector<point2> points)
    {
        res->object->read()[0].add_contour(0, contour{std::move(points), true, {}});
    }
    // The buffer is read straight after rendering, at the client size the canvas itself used.
    read_back draw()
    {
        canvas->render();
        return read_back_buffer(canvas->state().frame.client_width, canvas->state().frame.client_height);
    }
};

TEST_F(review_contour_tools_test, toolkit_events_draw_a_polygon_a_circle_and_a_freehand_outline)
{
    res->tool->write(tool_draw);
    // The surface belongs to the contours as they were, so the first finished contour must remove
    // it and leave the slot null.
    res->surface(0)->write(new surface_interp);
    const std::uint32_t before = res->cont->raise_count_value();
    // The fifth click lands beside the first vertex and closes the polygon instead of adding a
    // point, which leaves four.
    for (const point2& p : {point2{5, 5}, point2{25, 5}, point2{25, 20}, point2{5, 20}, point2{6, 6}})
        click(p.x, p.y);
    ASSERT_EQ(contours().size(), 1u);
    EXPECT_EQ(contours()[0].points.size(), 4u);
    EXPECT_GT(res->cont->raise_count_value(), before);
    EXPECT_EQ(res->surface(0)->read(), nullptr);

    // Closing after only two vertices makes a circle of 32 points, not a polygon.
    for (const point2& p : {point2{45, 30}, point2{45, 38}, point2{46, 31}})
        click(p.x, p.y);
    ASSERT_EQ(contours().size(), 2u);
    EXPECT_EQ(contours()[1].points.size(), 32u);

    // The outline is drawn with the button held and released one pixel from its start, which
    // closes it.
    send_mouse(wxEVT_LEFT_DOWN, 30, 25, true);
    for (const point2& p : {point2{40, 25}, point2{40, 40}, point2{30, 40}, point2{30, 26}})
        send_mouse(wxEVT_MOTION, p.x, p.y, true);
    send_mouse(wxEVT_LEFT_UP, 30, 26);
    ASSERT_EQ(contours().size(), 3u);
    EXPECT_TRUE(contours()[2].closed);

    const read_back picture = draw();
    // Rows read back count from the bottom, so y is flipped. The sample is the middle of the top
    // edge, x 15 between 5 and 25.
    const rgb edge = picture.at(static_cast<int>(15 * zoom), picture.height - 1 - static_cast<int>(5 * zoom));
    // The image is grey 100, so a red above 150 can only come from the drawn line.
    EXPECT_GT(edge.red, 150) << "the polygon's top edge in the object's red";
    canvas->dump_window("review_view_contours.png", wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileExists("review_view_contours.png"));
}

TEST_F(review_contour_tools_test, a_dragged_vertex_splits_its_contour_after_a_yes)
{
    res->tool->write(tool_draw);
    add_closed({{10, 10}, {20, 10}, {30, 10}, {30, 20}, {30, 30}, {20, 30}, {10, 30}, {10, 20}});
    // The answer must be in place before the events, since the question opens as a modal dialog
    // while they are processed.
    question_answer yes(wxID_YES);
    send_mouse(wxEVT_LEFT_DOWN, 20, 10, true);
    // The top middle vertex is dropped on the bottom middle one, pinching the square into halves,
    // x 10 to 20 and 20 to 30.
    send_mouse(wxEVT_MOTION, 20, 30, true);
    send_mouse(wxEVT_LEFT_UP, 20, 30);
    ASSERT_EQ(yes.questions.size(), 1u);
    EXPECT_EQ(yes.questions[0], "Contour split|Split the contour at this point ?");
    EXPECT_EQ(contours().size(), 2u);
}

TEST_F(review_contour_tools_test, brushing_with_the_erase_tool_deletes_through_the_group_dialog_or_cancels)
{
    res->tool->write(tool_erase);
    add_closed({{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    // Cancel goes first because it must leave the contour for the second pass to delete. Each pass
    // has its own hook, so one question is expected each time.
    for (const int answer : {wxID_CANCEL, wxID_OK}) {
        question_answer dialog(answer);
        send_mouse(wxEVT_LEFT_DOWN, 10, 15, true);
        send_mouse(wxEVT_MOTION, 10, 25, true);
        send_mouse(wxEVT_LEFT_UP, 10, 25);
        ASSERT_EQ(dialog.questions.size(), 1u);
        EXPECT_EQ(dialog.questions[0], "Contour group operation");
        EXPECT_EQ(contours().size(), answer == wxID_OK ? 0u : 1u);
    }
    // Deleting the last contour also removes the frame's entry, not just the contour in it.
    EXPECT_TRUE(res->object->read()[0].frames.empty());
}

TEST_F(review_contour_tools_test, two_sweeps_show_a_blue_band_beyond_the_cell_edge)
{
    // A second frame makes two sweeps; the first frame's cell is the half of its plane left of x = 32.
    record(grey_frame(image_width, image_height, 100), pose(0, 0, 0, 0, 0, 0));
    multi_sweeps& sweeps = *res->sweeps->read();
    // Each sweep holds one frame, so frame 0 and frame 1 fall in different sweeps.
    sweeps.add_sweep(0);
    sweeps.add_sweep(1);
    const auto world = [this](double x, double y) {
        point3 w;
        EXPECT_TRUE(canvas->frame_to_world(x, y, w));
        return w;
    };
    const point3 o = world(0, 0), u = point3_sub(world(10, 0), o), v = point3_sub(world(0, 10), o);
    // The cross product of the image's two axes is the normal of its plane. Both frames share one
    // pose, so their motion could not give a direction.
    sweeps.sweeps[0].direction = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    // The limits of 1000 lie far outside the 64 x 48 image, so x = 32 is the only cell edge that
    // crosses it.
    sweeps.sweeps[0].cell = {world(-1000, -1000), world(32, -1000), world(32, 1000), world(-1000, 1000)};
    sweeps.dividing_segments = {world(32, 1000), world(32, -1000)};
    res->buf_current_frame->write(0);
    // The frame change is handled before drawing, so the picture shows frame 0 with its cell.
    qv_test::flush_events();

    const read_back picture = draw();
    const int row = picture.height - 1 - static_cast<int>(20 * zoom);
    // Half a pixel past the edge is canvas column 65, just inside the band that starts at 64.
    const rgb band = picture.at(static_cast<int>(32.5 * zoom), row);
    EXPECT_GT(band.blue, 200) << band;
    EXPECT_LT(band.red, 60) << band;
    const rgb inside = picture.at(static_cast<int>(10 * zoom), row);
    EXPECT_EQ(inside.red, inside.blue) << "grey inside the cell";
    // Only the band is tinted: further out the image keeps the same grey as inside the cell.
    EXPECT_EQ(picture.at(static_cast<int>(50 * zoom), row), inside) << "beyond the band";
    canvas->dump_window("review_view_sweep_boundary.png", wxBITMAP_TYPE_PNG);

    // A contour drawn across the edge keeps only its part in the cell.
    res->tool->write(tool_draw);
    for (const point2& p : {point2{20, 10}, point2{44, 10}, point2{44, 30}, point2{20, 30}, point2{21, 11}})
        click(p.x, p.y);
    ASSERT_EQ(contours().size(), 1u);
    // The outline spans x 20 to 44, and the cut at 32 leaves 12 x 20 = 240 of its 480 square
    // pixels. The absolute value makes the check independent of the winding.
    EXPECT_NEAR(std::fabs(contours()[0].signed_area()), 12.0 * 20.0, 1e-6);
}

} // namespace
