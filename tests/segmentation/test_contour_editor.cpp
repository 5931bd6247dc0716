// The Draw tool's contour gestures in the review view, driven through the real mouse handler
// without a window: polygons and circles, freehand outlines, vertex drags with their trail,
// closing, splitting, merging and tracing, and the mask outline of the Select tool.
#include "contour_tools_test.h"

#include "segmentation/contour_editor.h"
#include "reslice/multi_sweeps.h"
#include "segmentation/sweep_boundary.h"

#include <numbers>

namespace {

// Joins a contour_editor to the mouse handler of the base fixture and replaces its dialogs and
// masking by recorders, so tests send mouse events and then inspect the objects, the gesture state
// and these records.
class contour_editor_test : public contour_tools_test {
protected:
    // The base class is constructed before the members, so state already exists when the editor is
    // bound to it.
    contour_editor_test() : editor(*state)
    {
        res->tool->write(tool_draw);
        // Simplification at 0 leaves a contour as it is, which lets the tests compare vertices one
        // by one with the places clicked.
        res->simplify_thresh->write(0);
        editor.hooks.ask_yes_no = [this](const wxString& caption, const wxString& text) {
            questions.push_back(caption + "|" + text);
            return answer;
        };
        // Stores a copy, since the working contour is gone once the gesture has ended. A missing
        // contour is recorded as an empty one, so the call itself still counts.
        editor.hooks.mask_region = [this] {
            masked.push_back(state->gestures.working_contour ? *state->gestures.working_contour : contour{});
        };
        // The radius is asked for at each event rather than captured once, so the editor works
        // with the handler's current value.
        mouse->contour_hooks.draw_press = [this](const mouse_input& e, const image_point& p, bool leave) {
            editor.press(e, p, leave, mouse->sensitivity_radius());
        };
        // Both tools enter the editor through the same function; whether a press draws or masks
        // follows from the state, not from the hook. The assignment copies, so replacing
        // draw_press later would not affect mask_press.
        mouse->contour_hooks.mask_press = mouse->contour_hooks.draw_press;
        mouse->contour_hooks.drawing_event = [this](const mouse_input& e, const image_point& p, bool leave) {
            editor.drawing_event(e, p, leave, mouse->sensitivity_radius());
        };
        editor.hooks.clip_to_sweep = [this](contour& outline) { clip_to_sweep(outline, *state); };
        // Gives the tests something to lose: an edit that is kept must leave this pointer null.
        res->surface(0)->write(new surface_interp);
    }
    contour_editor editor;
    // Each question as "caption|text", in the order asked.
    std::vector<wxString> questions;
    std::vector<contour> masked;
    // The reply given to every question; tests change it to decline.
    bool answer = true;
};

// A failed ASSERT leaves only this helper, not the calling test. It is needed before the loop,
// which would otherwise index past the shorter list.
void expect_points(const contour& c, const std::vector<point2>& want)
{
    ASSERT_EQ(c.points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(c.points[i].x, want[i].x, 1e-9) << "vertex " << i;
        EXPECT_NEAR(c.points[i].y, want[i].y, 1e-9) << "vertex " << i;
    }
}

// In image coordinates, with sides of 40 and an area of 1600.
const std::vector<point2> square{{40, 40}, {80, 40}, {80, 80}, {40, 80}};

TEST_F(contour_editor_test, clicks_make_a_polygon_or_a_circle_closed_by_a_click_near_the_first_vertex)
{
    struct polygon_case {
        std::vector<point2> clicks;
        // Vertices of the contour kept, 0 when the gesture should leave none.
        std::size_t vertices;
    };
    // Four clicks make the polygon itself, two make a circle with its centre at the first click
    // and its rim through the second, and one is too little to keep.
    for (const polygon_case& c : {polygon_case{square, 4}, polygon_case{{{60, 60}, {80, 60}}, 32},
                                  polygon_case{{{60, 60}}, 0}}) {
        res->object->read()[0].clear();
        // A case that keeps its contour removes the surface, so the following case needs a new one
        // for its check to mean anything.
        if (res->surface(0)->read() == nullptr)  // the fixture's first surface serves the first case
            res->surface(0)->write(new surface_interp);
        const std::uint32_t before = cont_count();
        for (const point2& p : c.clicks)
            click_at(p.x, p.y);
        EXPECT_TRUE(state->gestures.click_polygon);
        // About 1.4 from the first vertex, which is near enough to close. The click ends the
        // polygon and adds no vertex of its own: four clicks plus this one still give 4.
        click_at(c.clicks.front().x + 1, c.clicks.front().y + 1);
        EXPECT_FALSE(state->gestures.click_polygon);
        EXPECT_EQ(state->gestures.working_contour, nullptr);
        if (c.vertices == 0) {
            EXPECT_TRUE(frames(0).empty());
            EXPECT_EQ(cont_count(), before);
            EXPECT_NE(res->surface(0)->read(), nullptr) << "nothing kept, the surface stays";
            // Nothing was kept, so the surface is still here and the test frees it. The pointer is
            // then cleared so that nothing reads the freed object.
            delete res->surface(0)->read();
            res->surface(0)->write(nullptr);
            continue;
        }
        ASSERT_EQ(contours(0).size(), 1u);
        const contour& kept = contours(0).front();
        EXPECT_TRUE(kept.closed);
        ASSERT_EQ(kept.points.size(), c.vertices);
        EXPECT_GT(cont_count(), before);
        EXPECT_EQ(res->surface(0)->read(), nullptr);
        if (c.vertices == 4)
            expect_points(kept, square);
        else
            for (std::size_t k = 0; k < 32; ++k) {
                // Vertex 0 lies to the right of the centre and each step is 11.25 degrees. With
                // centre (60, 60) and radius 20, vertex 8 comes out at (60, 80).
                const double angle = k * 2.0 * std::numbers::pi / 32;
                EXPECT_NEAR(kept.points[k].x, 60 + 20 * std::cos(angle), 1e-9);
                EXPECT_NEAR(kept.points[k].y, 60 + 20 * std::sin(angle), 1e-9);
            }
    }
}

TEST_F(contour_editor_test, a_freehand_loop_is_kept_closed_and_a_leave_ends_it_too)
{
    // Ten points per side, 4 apart. Each side stops one step short of its end because the next
    // side starts there, so no corner appears twice.
    std::vector<point2> path;
    for (const auto& [a, b] : {std::pair{square[0], square[1]}, std::pair{square[1], square[2]},
                               std::pair{square[2], square[3]}, std::pair{square[3], square[0]}})
        for (int k = 0; k < 10; ++k)
            path.push_back({a.x + (b.x - a.x) * k / 10.0, a.y + (b.y - a.y) * k / 10.0});
    // Ends about 1.4 from the starting point, which makes this a loop.
    path.push_back({41, 41});
    drag_path(path);
    EXPECT_FALSE(state->gestures.drawing);
    ASSERT_EQ(contours(0).size(), 1u);
    EXPECT_TRUE(contours(0).front().closed);
    // The tolerance is 5% of the square's area; the absolute value ignores the drawing direction.
    EXPECT_NEAR(std::fabs(contours(0).front().signed_area()), 1600.0, 80.0);
    EXPECT_EQ(res->surface(0)->read(), nullptr);

    // A leave ends a freehand line as a release does.
    const auto [wx, wy] = window_of(100, 100);
    // A zigzag moving steadily to the right, which never comes back to its start as the loop above
    // did. The leave arrives where the last drag ended and adds no new distance.
    press(wx, wy);
    for (int k = 1; k <= 20; ++k)
        drag(wx + k * 2, wy + (k % 2) * 30);
    send(mouse_event_kind::leave, wx + 40, wy);
    EXPECT_FALSE(state->gestures.drawing);
    EXPECT_EQ(contours(0).size(), 2u);
}

TEST_F(contour_editor_test, a_vertex_drag_moves_only_that_vertex_and_an_edge_press_inserts_one)
{
    // Both cases work on this one contour in turn, so the second expects the vertex that the first
    // moved to (90, 95).
    add(0, square);
    struct drag_case {
        point2 press, release;
        std::vector<point2> want;
    };
    // The first press is on vertex 2. The second is midway along edge 0-1, 20 from either end, so
    // it inserts a vertex at index 1 and drags that one.
    const std::vector<drag_case> cases{
        {{80, 80}, {90, 95}, {{40, 40}, {80, 40}, {90, 95}, {40, 80}}},
        {{60, 40}, {60, 30}, {{40, 40}, {60, 30}, {80, 40}, {90, 95}, {40, 80}}},
    };
    for (const drag_case& c : cases) {
        const std::uint32_t before = cont_count();
        const auto [ax, ay] = window_of(c.press.x, c.press.y);
        const auto [bx, by] = window_of(c.release.x, c.release.y);
        press(ax, ay);
        EXPECT_TRUE(state->gestures.vertex_drag);
        // The drag edits the stored contour in place through this pointer rather than a copy.
        EXPECT_EQ(state->gestures.working_contour, &contours(0).front());
        drag(bx, by);
        release(bx, by);
        EXPECT_FALSE(state->gestures.vertex_drag);
        EXPECT_EQ(state->gestures.working_contour, nullptr);
        expect_points(contours(0).front(), c.want);
        // One step for the whole gesture, however many drag events it contained.
        EXPECT_EQ(cont_count(), before + 1);
        EXPECT_EQ(res->surface(0)->read(), nullptr);
    }
}

TEST_F(contour_editor_test, dragging_an_end_of_an_open_contour_onto_the_other_closes_it_without_that_vertex)
{
    // Vertex 4 at (42, 50) is the loose end that gets dragged.
    add(0, {{40, 40}, {80, 40}, {80, 80}, {40, 80}, {42, 50}}, false);
    const auto [ax, ay] = window_of(42, 50);
    const auto [bx, by] = window_of(41, 41);
    press(ax, ay);
    drag(bx, by);
    // Dropped about 1.4 from vertex 0. The two ends become one and the vertex that was not moved
    // keeps its place, so five vertices become four and the corner stays at (40, 40).
    release(bx, by);
    expect_points(contours(0).front(), square);
    EXPECT_TRUE(contours(0).front().closed);
    // Joining a contour's own ends needs no consent, unlike a drop on an inner vertex, which is a
    // split.
    EXPECT_TRUE(questions.empty());
}

TEST_F(contour_editor_test, buttons_pressed_during_a_drag_leave_a_trail_on_the_straighter_side)
{
    // The edge before vertex 2 continues the edge before it; the one after turns back.
    add(0, {{0, 50}, {50, 50}, {100, 50}, {100, 100}, {60, 60}});
    const auto [ax, ay] = window_of(100, 50);
    press(ax, ay);
    for (int k = 1; k <= 3; ++k) {
        const auto [wx, wy] = window_of(100 + 10 * k, 40);
        drag(wx, wy);
        // Each press of the second button leaves a vertex at the current position while the
        // dragged vertex moves on.
        send(mouse_event_kind::press, wx, wy, right_button);
        mouse_input up;
        up.kind = mouse_event_kind::release;
        up.button = right_button;
        // Tells the handler that this release belongs to a second button while the first is still
        // down; the drag has to survive it.
        up.other_button_held = true;
        up.window_x = wx;
        up.window_y = wy;
        mouse->handle(up);
        EXPECT_TRUE(state->gestures.vertex_drag) << "the left button still holds the drag";
    }
    const auto [ex, ey] = window_of(150, 40);
    // The trail at x = 110, 120 and 130 stands before the dragged vertex, which ends at (150, 40).
    // Five vertices plus three make the eight expected.
    release(ex, ey);
    expect_points(contours(0).front(),
                  {{0, 50}, {50, 50}, {110, 40}, {120, 40}, {130, 40}, {150, 40}, {100, 100}, {60, 60}});
}

TEST_F(contour_editor_test, a_vertex_dropped_on_its_own_contour_splits_it_when_allowed)
{
    // A square with a vertex at the middle of every side, so the split line from (60, 40) to (60,
    // 80) runs between two existing vertices.
    const std::vector<point2> eight{{40, 40}, {60, 40}, {80, 40}, {80, 60}, {80, 80}, {60, 80}, {40, 80}, {40, 60}};
    struct split_case {
        bool expert, answer;
        std::size_t contours, questions;
    };
    // The expert case sets the answer to no and still expects two contours, which proves that the
    // mode skips the question instead of assuming a yes.
    for (const split_case& c : {split_case{false, true, 2, 1}, split_case{false, false, 1, 1},
                                split_case{true, false, 2, 0}}) {
        res->object->read()[0].clear();
        add(0, eight);
        questions.clear();
        res->expert_mode->write(c.expert);
        answer = c.answer;
        // Vertex 1 (60, 40) dropped on vertex 5 (60, 80).
        const auto [ax, ay] = window_of(60, 40);
        // One pixel short of vertex 5, so the exact (60, 80) in the results shows a snap to that
        // vertex, while the declined case keeps y = 79.
        const auto [bx, by] = window_of(60, 79);
        press(ax, ay);
        drag(bx, by);
        release(bx, by);
        ASSERT_EQ(contours(0).size(), c.contours);
        ASSERT_EQ(questions.size(), c.questions);
        if (c.questions)
            EXPECT_EQ(questions.front(), "Contour split|Split the contour at this point ?");
        if (c.contours == 2) {
            // Both halves contain the position of vertex 5: the first is made of vertices 0, 5, 6,
            // 7 and the second of 5, 2, 3, 4. The dragged vertex's own place disappears.
            expect_points(contours(0)[0], {{40, 40}, {60, 80}, {40, 80}, {40, 60}});
            expect_points(contours(0)[1], {{60, 80}, {80, 40}, {80, 60}, {80, 80}});
        } else {
            EXPECT_NEAR(contours(0)[0].points[1].y, 79, 1e-9) << "declined: the vertex stays where dropped";
        }
    }
}

TEST_F(contour_editor_test, a_vertex_dropped_on_another_contour_merges_them_unless_declined)
{
    struct merge_case {
        bool answer;
        std::size_t contours, vertices;
    };
    // Declining leaves two contours of 4 vertices; accepting leaves one with 4 + 4 = 8. The
    // accepted case runs last because the outline is examined after the loop.
    for (const merge_case& c : {merge_case{false, 2, 4}, merge_case{true, 1, 8}}) {
        res->object->read()[0].clear();
        add(0, square);
        add(0, {{100, 40}, {140, 40}, {140, 80}, {100, 80}});
        answer = c.answer;
        questions.clear();
        const auto [ax, ay] = window_of(80, 40);
        // One pixel from vertex 0 of the second square, which is the target of the merge.
        const auto [bx, by] = window_of(100, 41);
        press(ax, ay);
        drag(bx, by);
        release(bx, by);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions.front(), "Contour merge|Merge contours at this point ?");
        ASSERT_EQ(contours(0).size(), c.contours);
        EXPECT_EQ(contours(0).back().points.size(), c.vertices);
    }
    // The joined outline runs round both squares without crossing itself.
    expect_points(contours(0).front(),
                  {{100, 40}, {80, 80}, {40, 80}, {40, 40}, {100, 40}, {140, 40}, {140, 80}, {100, 80}});
}

TEST_F(contour_editor_test, merging_picks_the_orientation_with_the_larger_joining_quadrilateral)
{
    contour p, q;
    p.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    q.points = {{20, 0}, {30, 0}, {30, 10}, {20, 10}};
    // The result is written into q: the target (20, 0), then p from the vertex after the joined
    // one (2, 3, 0), then q from its target vertex. Vertex 1 of p takes the target's position, so
    // (20, 0) occurs twice.
    merge_contours(p, 1, q, 0);
    expect_points(q, {{20, 0}, {10, 10}, {0, 10}, {0, 0}, {20, 0}, {30, 0}, {30, 10}, {20, 10}});
}

TEST_F(contour_editor_test, a_click_on_a_contour_vertex_traces_it_in_the_direction_of_approach)
{
    // Vertices 0 and 2 are opposite corners, two edges apart either way round, so only the
    // direction of approach can decide which corner lies between them.
    add(0, square);
    struct trace_case {
        point2 start, end;
        std::vector<point2> want;
    };
    // Arriving from the left continues to the right through (80, 40); arriving from above
    // continues down through (40, 80).
    for (const trace_case& c : {trace_case{{20, 40}, {80, 80}, {{20, 40}, {40, 40}, {80, 40}, {80, 80}}},
                                trace_case{{40, 20}, {80, 80}, {{40, 20}, {40, 40}, {40, 80}, {80, 80}}}}) {
        click_at(c.start.x, c.start.y);
        // The click on vertex 0 adds that vertex and grabs the contour, so that the next click on
        // it can fill in the vertices passed on the way.
        click_at(40, 40);
        EXPECT_EQ(state->gestures.grabbed_object, 0);
        EXPECT_EQ(state->gestures.grabbed_contour, &contours(0).front());
        click_at(c.end.x, c.end.y);
        // -1 means no contour is grabbed. The trace is over but the outline is still being drawn,
        // which is why a working contour remains.
        EXPECT_EQ(state->gestures.grabbed_object, -1);
        ASSERT_NE(state->gestures.working_contour, nullptr);
        expect_points(*state->gestures.working_contour, c.want);
        click_at(c.start.x, c.start.y);
        ASSERT_EQ(contours(0).size(), 2u);
        // Takes the traced outline away again so that the next case finds just the square to grab.
        res->object->read()[0].remove_last_contour(0);
    }
}

TEST_F(contour_editor_test, a_mask_outline_goes_to_the_masking_and_never_to_an_object)
{
    res->tool->write(tool_select);
    add(0, square);
    const std::uint32_t before = cont_count();
    // The first click is on vertex 0 of the object's contour, where the Draw tool would begin a
    // trace. The last is about 1.4 from the first and closes the outline, leaving three vertices.
    for (const point2& p : {point2{40, 40}, point2{90, 20}, point2{90, 90}, point2{41, 41}})
        click_at(p.x, p.y);
    ASSERT_EQ(masked.size(), 1u);
    expect_points(masked.front(), {{40, 40}, {90, 20}, {90, 90}});
    EXPECT_FALSE(state->gestures.mask_mode);
    EXPECT_EQ(contours(0).size(), 1u) << "the press on a contour vertex grabbed nothing";
    // A mask changes no object, so the contour counter must not move.
    EXPECT_EQ(cont_count(), before);
}

TEST_F(contour_editor_test, events_without_a_shown_image_change_no_contour)
{
    add(0, square);
    state->have_image = false;
    // This is the position of vertex 2, so with an image shown the press would start a vertex
    // drag.
    click_at(80, 80);
    drag_path({{80, 80}, {100, 100}});
    EXPECT_FALSE(state->gestures.click_polygon);
    expect_points(contours(0).front(), square);
}

TEST_F(contour_editor_test, a_click_on_the_binary_map_segments_the_disc_around_it)
{
    constexpr int width = 300, height = 250, radius = 80;
    constexpr double cx = 120, cy = 100;
    // The frames now have another size, so the buffer is replaced by an empty one and the frame
    // count and dimensions are set before the new frame is recorded.
    delete frame_buffer;
    frame_buffer = new dynabuf;
    res->buf_frames->write(0);
    res->buf_width->write(width);
    res->buf_height->write(height);
    auto pixels = std::make_unique<std::uint8_t[]>(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = std::hypot(x - cx, y - cy) <= radius ? 200 : 0;
    record(make_image_handle(std::move(pixels), width * height));
    // The disc's grey value of 200 is inside the range 100 to 255 and the background's 0 is
    // outside, so the binary map shows exactly the disc.
    res->cmap_grey_lo->write(100);
    res->cmap_grey_hi->write(255);
    res->cmap_binary->write(true);
    res->simplify_thresh->write(3);
    const std::uint32_t before = cont_count();
    click_at(cx, cy);
    EXPECT_FALSE(state->gestures.click_polygon) << "the click segmented rather than starting a polygon";
    ASSERT_EQ(contours(0).size(), 1u);
    const double area = std::fabs(contours(0).front().signed_area());
    // The area is about 20106 and the tolerance of 1% about 201, which leaves room for the pixel
    // edge and the simplification at threshold 3.
    EXPECT_NEAR(area, std::numbers::pi * radius * radius, 0.01 * std::numbers::pi * radius * radius);
    EXPECT_EQ(cont_count(), before + 1);
    EXPECT_EQ(res->surface(0)->read(), nullptr);

    // A click outside any region adds nothing but still announces the segmentation.
    click_at(5, 5);
    EXPECT_EQ(contours(0).size(), 1u);
    EXPECT_EQ(cont_count(), before + 2);

    // With a frame step the volume is segmented, and announced even for a mask.
    std::vector<std::array<int, 3>> volume_clicks;
    // Records frame and position only. The list is captured by reference and has to exist for as
    // long as clicks can reach this hook.
    editor.hooks.segment_volume = [&](std::int32_t frame, int x, int y, int, double, const pixel_class_table&) {
        volume_clicks.push_back({static_cast<int>(frame), x, y});
    };
    // A non-zero step sends the click to the volume hook instead of segmenting the shown frame
    // alone.
    res->segment_frame->write(3);
    state->gestures.mask_mode = true;
    res->tool->write(tool_select);
    click_at(cx, cy);
    EXPECT_EQ(volume_clicks, (std::vector<std::array<int, 3>>{{0, 120, 100}}));
    // The counter rises although this was a mask click, in contrast to a drawn mask outline, which
    // leaves it alone.
    EXPECT_EQ(cont_count(), before + 3);
    EXPECT_FALSE(state->gestures.mask_mode);
}

TEST_F(contour_editor_test, without_a_pose_of_the_shown_frame_nothing_is_clipped)
{
    record(grey_frame(frame_width, frame_height, 100));
    multi_sweeps& sweeps = *res->sweeps->read();
    sweeps.add_sweep(0);
    sweeps.add_sweep(1);
    // Sweep 0 ends at x = 0.5, where the dividing segment runs, so there is a boundary that could
    // clip. The missing piece is the pose that would place the image relative to it.
    sweeps.sweeps[0].cell = {{0, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}, {0, 1, 0}};
    sweeps.sweeps[0].direction = {0, 0, 1};
    sweeps.dividing_segments = {{0.5, 0, 0}, {0.5, 1, 0}};
    // An empty polygon is the signal for no known boundary; the outline drawn below must then come
    // through the clipping hook unchanged.
    EXPECT_TRUE(sweep_boundary_polygon(*state).empty());
    for (const point2& p : square)
        click_at(p.x, p.y);
    click_at(41, 41);
    ASSERT_EQ(contours(0).size(), 1u);
    expect_points(contours(0).front(), square);
}

TEST(contour_shapes, circle_and_straighter_side)
{
    const contour circle = circle_contour({10, 20}, {10, 25});
    ASSERT_EQ(circle.points.size(), 32u);
    EXPECT_TRUE(circle.closed);
    // The second point lies straight down in y, yet it turns up as vertex 8, a quarter of 32,
    // because the numbering begins at angle 0 and not at the point given.
    EXPECT_NEAR(circle.points[8].x, 10, 1e-9);
    EXPECT_NEAR(circle.points[8].y, 25, 1e-9);
    struct side_case {
        std::vector<point2> points;
        std::size_t vertex;
        // -1 when the edges before the vertex run on straighter, 1 when those after it do.
        int side;
    };
    // In the first outline the edges before vertex 2 are in line while those after it turn by 90
    // degrees; in the second the 90 degree turn comes before and the straight run after.
    for (const side_case& c : {side_case{{{0, 0}, {10, 0}, {20, 0}, {20, 10}, {0, 10}}, 2, -1},
                               side_case{{{0, 0}, {10, 10}, {20, 0}, {30, 0}, {40, 0}}, 2, 1}}) {
        contour outline;
        outline.points = c.points;
        EXPECT_EQ(straighter_side(outline, c.vertex), c.side);
    }
}

} // namespace
