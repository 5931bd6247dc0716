// The editing tools of the 3-D view, headless: landmarks placed and dragged on sphere
// surfaces, curves drawn and edited, read-outs, erasing, the curve and surface-part menus and
// the contour group operations.
#include "outline_editor_fixture.h"

#include "thickness/thickness_measure.h"
#include "views/review_page_values.h"

#include <cmath>

namespace {

// The clamp matters because rounding can put the dot product of two unit vectors slightly above 1,
// where acos returns NaN. Every comparison with NaN is false, so a perfect match would then fail
// an EXPECT_LT.
double angle_degrees(const point3& a, const point3& b)
{
    return std::acos(std::clamp(point3_dot(point3_unit(a), point3_unit(b)), -1.0, 1.0)) * 180 / M_PI;
}

// Landmarks and curve vertices store positions as arrays, while the geometry helpers and same()
// take point3; this bridges the two.
point3 point_of(const std::array<double, 3>& a)
{
    return {a[0], a[1], a[2]};
}

// Exact comparison on purpose, without a tolerance: it is used where a position must be carried
// over unchanged, not computed again.
bool same(const point3& a, const point3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// ---- Mark ----

TEST_F(outline_editor_test, mark_with_landmarks_hidden_or_on_the_background_does_nothing)
{
    add_sphere(0, 2);
    // At (0.5, 0.5) the front of the radius 2 sphere lies at z = sqrt(4 - 0.5) = 1.87, so this
    // landmark is about 0.03 from the drawn point, close enough to be grabbed if landmarks were
    // shown.
    marks().add({0.5, 0.5, 1.9}, "Existing", landmark_3d);
    // The flags of res count upwards, so a test reads one first and compares later: an equal value
    // means that nothing was announced, and +1 means exactly one announcement.
    const std::uint32_t raised = res->landmark->read();
    res->see_mark->write(0);
    editor.mark_press(at(0.5, 0.5));
    EXPECT_FALSE(editor.dragging_landmark()) << "not even a grab of an existing landmark";
    // Landmarks are shown again, so that the next press can be turned down only for lying on the
    // background.
    res->see_mark->write(1);
    editor.mark_press({-5, 3});
    EXPECT_EQ(marks().entries.size(), 1u);
    EXPECT_EQ(res->landmark->read(), raised);
}

TEST_F(outline_editor_test, a_click_on_a_surface_places_a_surface_landmark_on_the_mesh_with_a_radial_normal)
{
    const surface_interp* sphere = add_sphere(2, 2);
    const std::uint32_t raised = res->landmark->read();
    editor.mark_press(at(0.7, -0.4));
    ASSERT_EQ(marks().entries.size(), 1u);
    const landmark& mark = marks().entries[0];
    EXPECT_EQ(mark.type, landmark_surface);
    EXPECT_EQ(mark.surface, 2);
    // The number in the name is not the object's: the surface belongs to object 2, yet its first
    // landmark is number 1.
    EXPECT_EQ(mark.name, "Surface 1");
    // The mesh only approximates the sphere, so the position is checked against the triangles
    // almost exactly, but the normal only to within a degree of the radial direction. The sphere
    // is centred on the origin, so the position itself serves as that direction.
    EXPECT_LT(distance_to_mesh(*sphere, point_of(mark.position)), 1e-9);
    EXPECT_LT(angle_degrees(point_of(mark.normal), point_of(mark.position)), 1.0);
    EXPECT_GT(mark.position[2], 0) << "the front of the sphere";
    EXPECT_EQ(res->landmark->read(), raised + 1);
    EXPECT_TRUE(editor.dragging_landmark()) << "the new landmark can be dragged at once";
    editor.landmark_drop();
    EXPECT_EQ(marks().entries.size(), 1u) << "one landmark per press";
}

TEST_F(outline_editor_test, a_click_away_from_the_surfaces_places_a_data_landmark_at_the_drawn_point)
{
    add_sphere(0, 1);
    // (3, 2) is sqrt(13) = 3.6 from the centre line, well outside the sphere of radius 1, so the
    // line of sight meets no surface and the drawn point at near_z is taken.
    editor.mark_press(at(3, 2));
    ASSERT_EQ(marks().entries.size(), 1u);
    EXPECT_EQ(marks().entries[0].type, landmark_3d);
    EXPECT_EQ(marks().entries[0].name, "Landmark 1");
    // The parentheses round the braced value are needed: without them the preprocessor would split
    // the macro's arguments at its commas.
    EXPECT_TRUE(same(point_of(marks().entries[0].position), (point3{3, 2, near_z})));
}

TEST_F(outline_editor_test, clicks_with_a_modifier_step_through_overlapping_surfaces_and_start_again)
{
    add_sphere(0, 2);
    add_sphere(1, 1);
    // Along the line of sight at (0.3, 0.2): outer front, inner front, inner back, outer back.
    const struct {
        // With the modifier each press moves on to the next hit along the line, and from the
        // fourth it wraps round to the first. Without it the press takes the first hit again.
        bool modifier;
        int object;
        bool front;
    } clicks[] = {{false, 0, true}, {true, 1, true}, {true, 1, false}, {true, 0, false}, {true, 0, true},
                  {false, 0, true}};
    for (std::size_t k = 0; k < std::size(clicks); ++k) {
        // The press point stays the same for each click, as the stepping is about one line of
        // sight.
        editor.mark_press(at(0.3, 0.2, clicks[k].modifier));
        editor.landmark_drop();
        const landmark& mark = marks().entries.back();
        EXPECT_EQ(mark.surface, clicks[k].object) << "click " << k;
        // Both spheres are centred on the origin, so the sign of z tells front from back: at (0.3,
        // 0.2) the outer hits are at about z = 1.97 and -1.97, the inner ones at 0.93 and -0.93.
        EXPECT_EQ(mark.position[2] > 0, clicks[k].front) << "click " << k;
        const point3 radial = point_of(mark.position);
        // The stored normal points outwards on the back hits too; it is not turned towards the
        // viewer.
        EXPECT_LT(angle_degrees(point_of(mark.normal), radial), 1.0) << "normal of the same hit, click " << k;
        // Each new landmark lies a little off the press point; the next press must not grab it.
        marks().entries.back().position[0] += 5;
    }
}

TEST_F(outline_editor_test, on_the_spine_page_with_a_part_selected_mark_places_that_spine_landmark_at_the_drawn_point)
{
    add_sphere(0, 2);
    res->current_task_page->write(13);
    page_values.spine_pick_part = 1;
    page_values.spine_pick_vertebra = 4;
    // This point lies over the sphere, where a press without a spine part selected would place a
    // surface landmark.
    editor.mark_press(at(0.5, 0.5));
    editor.landmark_drop();
    editor.mark_press(at(3, 3));  // moves the same landmark
    // The selection is put back before the first ASSERT, which leaves the test at once when it
    // fails and would otherwise leave the values set.
    page_values.spine_pick_part = -1;
    page_values.spine_pick_vertebra = -1;
    ASSERT_EQ(marks().entries.size(), 1u);
    const landmark& mark = marks().entries[0];
    EXPECT_EQ(mark.type, landmark_spine);
    EXPECT_TRUE(same(point_of(mark.position), (point3{3, 3, near_z}))) << "the drawn point, not a surface hit";
    // There was no drop after the second press, so its drag is still under way and
    // dragged_landmark() holds the index of the record in entries.
    ASSERT_TRUE(editor.dragged_landmark());
    EXPECT_EQ(*editor.dragged_landmark(), 0u) << "the moved landmark is the one dragged";
}

TEST_F(outline_editor_test, a_data_landmark_dragged_across_a_surface_becomes_a_surface_landmark_dropped_at_the_last_surface_point)
{
    const surface_interp* sphere = add_sphere(3, 2);
    editor.mark_press(at(4, 0));  // off the sphere
    editor.landmark_drop();
    ASSERT_EQ(marks().entries[0].type, landmark_3d);
    // Read after the landmark was placed, so that only what the drag itself raises is counted.
    const std::uint32_t raised = res->landmark->read();

    editor.mark_press(at(4, 0));  // grabs it
    EXPECT_TRUE(editor.dragging_landmark());
    EXPECT_EQ(marks().entries.size(), 1u);
    // Drag steps take window positions, 10 to a model unit here: (10, 5) is the point (1, 0.5),
    // and (35, 0) further down is (3.5, 0), beyond the sphere's radius of 2.
    editor.landmark_drag_step(10, 5);  // over the sphere at (1, 0.5)
    // The type changes as soon as the drag reaches a surface, while the position waits for the
    // drop; in between, drag_position() holds the point to be written.
    EXPECT_EQ(marks().entries[0].type, landmark_surface);
    EXPECT_EQ(marks().entries[0].position[0], 4) << "the record moves only at the drop";
    const point3 last = editor.drag_position();
    EXPECT_LT(distance_to_mesh(*sphere, last), 1e-9);
    editor.landmark_drag_step(35, 0);  // off every surface: dropped at the last surface point
    // The step off the surface has ended the drag by itself, without a call of landmark_drop().
    EXPECT_FALSE(editor.dragging_landmark());
    const landmark& mark = marks().entries[0];
    EXPECT_TRUE(same(point_of(mark.position), last));
    EXPECT_EQ(mark.surface, 3);
    EXPECT_LT(angle_degrees(point_of(mark.normal), last), 1.0);
    // The whole drag raises the flag once, at the drop; neither the grab nor the step over the
    // sphere does.
    EXPECT_EQ(res->landmark->read(), raised + 1);
}

TEST_F(outline_editor_test, a_grabbed_landmark_released_unmoved_keeps_its_place_and_raises_its_flag)
{
    marks().add({1, 1, near_z}, "Fiducial 1", landmark_fiducial);
    const std::uint32_t raised = res->fiducial->read();
    editor.mark_press(at(1, 1));
    ASSERT_TRUE(editor.dragging_landmark());
    editor.landmark_drop();
    EXPECT_TRUE(same(point_of(marks().entries[0].position), (point3{1, 1, near_z})));
    EXPECT_EQ(marks().entries[0].type, landmark_fiducial);
    // A fiducial has a flag of its own, apart from res->landmark, and a drop raises it even when
    // the position stays the same.
    EXPECT_EQ(res->fiducial->read(), raised + 1);
}

TEST_F(outline_editor_test, a_landmark_drag_whose_record_went_away_ends_without_writing)
{
    add_sphere(0, 2);
    marks().add({4, 0, near_z}, "First", landmark_3d);
    marks().add({5, 0, near_z}, "Second", landmark_3d);
    editor.mark_press(at(5, 0));
    // The drag refers to its landmark by index, here 1, which is why changes to the list during a
    // drag matter.
    ASSERT_EQ(*editor.dragged_landmark(), 1u);
    // The new record goes in at index 2, so index 1 still holds "Second" and the next step must
    // carry on.
    marks().add({9, 9, 9}, "Fiducial 1", landmark_fiducial);  // an append keeps the record
    editor.landmark_drag_step(5, 5);
    EXPECT_TRUE(editor.dragging_landmark());
    // "Second" moves to index 0 and index 1 now holds the fiducial. A drag that checked only that
    // its index is in range would go on and write into the wrong landmark.
    marks().entries.erase(marks().entries.begin());  // the record moves: its place now holds another
    const std::uint32_t raised = res->landmark->read();
    editor.landmark_drag_step(6, 5);
    EXPECT_FALSE(editor.dragging_landmark());
    // A drop that arrives after the drag has ended must do nothing, since the release of the
    // button still follows an abandoned drag.
    editor.landmark_drop();
    EXPECT_EQ(marks().entries[0].name, "Second");
    EXPECT_TRUE(same(point_of(marks().entries[0].position), (point3{5, 0, near_z}))) << "nothing written";
    EXPECT_EQ(marks().entries[1].type, landmark_fiducial);
    EXPECT_EQ(res->landmark->read(), raised);
}

// ---- Draw ----

struct map_curves_double {
    int calls = 0;
    // The installed function captures this, so the object must stay alive and in place for as long
    // as the service can be called.
    void install()
    {
        installed_surface_edit_services().map_curves = [this](surface_interp&, bool force) {
            EXPECT_FALSE(force);
            ++calls;
        };
    }
};

TEST_F(outline_editor_test, a_curve_drawn_on_a_surface_closes_at_its_first_vertex_as_curve_0)
{
    const surface_interp* sphere = add_sphere(1, 2);
    map_curves_double mapped;
    mapped.install();
    // A value other than 1 shows that dimming scales the object's own opacity, 0.5 * 0.8 = 0.4,
    // and that the end of the curve gives back this value rather than a default.
    object(1).opacity = 0.5;
    const std::uint32_t raised = res->curve_flag->read();
    // Each vertex takes a press, which sets it and starts dragging it, and a drop, which ends that
    // drag. Until the curve is finished its vertices live in curve_in_progress() and not in the
    // object's curve set.
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{1.0, 1.0}}) {
        editor.draw_press(at(x, y));
        EXPECT_TRUE(editor.drawing_curve());
        editor.curve_vertex_drop();
    }
    EXPECT_DOUBLE_EQ(object(1).opacity, 0.4) << "dimmed while drawn";
    EXPECT_EQ(editor.curve_in_progress().vertices.size(), 3u);
    EXPECT_TRUE(curves().curves.empty());
    // The press is sqrt(0.02^2 + 0.03^2) = 0.036 from the first vertex, near enough to count as a
    // click on it. It closes the curve and adds no fourth vertex.
    editor.draw_press(at(0.02, 0.03));  // on the first vertex
    ASSERT_EQ(curves().curves.size(), 1u);
    const surface_curve& curve = curves().curves[0];
    EXPECT_EQ(curve.name, "Curve 0");
    EXPECT_TRUE(curve.closed);
    EXPECT_EQ(curve.object, 1);
    EXPECT_EQ(curve.vertices.size(), 3u);
    for (const curve_vertex& v : curve.vertices) {
        EXPECT_LT(distance_to_mesh(*sphere, point_of(v.position)), 1e-9);
        EXPECT_LT(angle_degrees({v.nx, v.ny, v.nz}, point_of(v.position)), 1.0);
    }
    EXPECT_DOUBLE_EQ(object(1).opacity, 0.5) << "restored";
    EXPECT_TRUE(editor.curve_in_progress().vertices.empty());
    EXPECT_EQ(editor.curve_in_progress().object, -1);
    EXPECT_FALSE(editor.drawing_curve());
    // Only the finished curve is announced; the three vertices set before it raise nothing.
    EXPECT_EQ(res->curve_flag->read(), raised + 1);
    EXPECT_EQ(mapped.calls, 4) << "after each vertex drop and at the end";
}

TEST_F(outline_editor_test, a_click_on_the_last_vertex_finishes_an_open_curve_with_the_lowest_free_name)
{
    add_sphere(0, 2);
    for (const char* name : {"Curve 0", "Curve 2"}) {
        surface_curve other;
        other.object = 0;
        other.vertices.resize(1);
        // The vertex is far from the presses below, so none of them grabs it and edits this curve
        // instead of drawing a new one.
        other.vertices[0].position = {9, 9, 9};
        curves().curves.push_back(other);
        curves().curves.back().name = name;
    }
    editor.draw_press(at(0, 0));
    editor.curve_vertex_drop();
    editor.draw_press(at(1, 0));
    editor.curve_vertex_drop();
    // This is 0.014 from the second vertex, the last one set, so the curve is finished open. Names
    // 0 and 2 are taken, which leaves 1 as the lowest free number.
    editor.draw_press(at(1.01, 0.01));
    ASSERT_EQ(curves().curves.size(), 3u);
    EXPECT_EQ(curves().curves[2].name, "Curve 1");
    EXPECT_FALSE(curves().curves[2].closed);
    EXPECT_EQ(curves().curves[2].vertices.size(), 2u);
}

TEST_F(outline_editor_test, draw_near_a_vertex_moves_it_along_the_surface_and_near_a_segment_inserts_one)
{
    const surface_interp* sphere = add_sphere(0, 2);
    editor.draw_press(at(0, 0));
    editor.curve_vertex_drop();
    editor.draw_press(at(1, 0));
    editor.curve_vertex_drop();
    editor.draw_press(at(1, 0));  // finishes it open
    ASSERT_EQ(curves().curves.size(), 1u);
    const std::uint32_t raised = res->curve_flag->read();

    // No curve is in progress now, so the press looks at the finished curves and grabs the vertex
    // it finds 0.02 away.
    editor.draw_press(at(1.02, 0));  // near the second vertex
    ASSERT_TRUE(editor.drawing_curve());
    // Window position (10, 8) is the model point (1, 0.8); the depth is found again on the sphere,
    // so that the vertex stays on the surface.
    editor.curve_vertex_drag_step(10, 8);
    editor.curve_vertex_drop();
    // The reference stays good through the insertion below, because that lengthens the vertex list
    // of this curve but adds no curve to the set.
    const surface_curve& curve = curves().curves[0];
    ASSERT_EQ(curve.vertices.size(), 2u);
    EXPECT_NEAR(curve.vertices[1].position[1], 0.8, 1e-12);
    EXPECT_LT(distance_to_mesh(*sphere, point_of(curve.vertices[1].position)), 1e-9);
    EXPECT_EQ(res->curve_flag->read(), raised + 1);

    // The segment now runs from (0, 0) to (1, 0.8), and this is its middle. Both ends are 0.64
    // away, too far for a vertex grab, so a vertex is inserted between them at index 1.
    editor.draw_press(at(0.5, 0.4));  // on the segment between them
    editor.curve_vertex_drop();
    ASSERT_EQ(curve.vertices.size(), 3u);
    EXPECT_NEAR(curve.vertices[1].position[0], 0.5, 1e-12);
    EXPECT_TRUE(editor.curve_in_progress().vertices.empty()) << "no new curve";
}

TEST_F(outline_editor_test, draw_on_the_background_or_beside_every_surface_does_nothing)
{
    add_sphere(0, 1);
    editor.draw_press({-4, 0});
    // Here something is drawn but no surface lies under the press. Mark would place a data
    // landmark at such a point; Draw needs a surface and leaves it alone.
    editor.draw_press(at(3, 3));
    EXPECT_TRUE(editor.curve_in_progress().vertices.empty());
    EXPECT_FALSE(editor.drawing_curve());
}

TEST_F(outline_editor_test, a_vertex_drag_whose_curve_was_erased_ends_without_writing)
{
    add_sphere(0, 2);
    editor.draw_press(at(0, 0));
    editor.curve_vertex_drop();
    // With a single vertex, the first and the last are the same one; the result is a finished
    // curve in the set, which the next press can then edit.
    editor.draw_press(at(0, 0));  // finishes a one-vertex curve
    editor.draw_press(at(0, 0.02));
    ASSERT_TRUE(editor.drawing_curve());
    // The drag's curve and vertex indices now point past the end of an empty set, so the next step
    // has to check them before it reads the vertex.
    curves().curves.clear();
    editor.curve_vertex_drag_step(5, 5);
    EXPECT_FALSE(editor.drawing_curve());
}

TEST_F(outline_editor_test, a_new_surface_abandons_the_curve_in_progress_and_restores_the_opacity)
{
    add_sphere(0, 2);
    editor.draw_press(at(0, 0));
    editor.curve_vertex_drop();
    // Dimmed to 0.8 of the full opacity by the first press.
    ASSERT_DOUBLE_EQ(object(0).opacity, 0.8);
    editor.surface_replaced();
    EXPECT_DOUBLE_EQ(object(0).opacity, 1.0);
    EXPECT_TRUE(editor.curve_in_progress().vertices.empty());
    EXPECT_EQ(editor.curve_in_progress().object, -1);
    // After editing a curve of the set nothing is dimmed: no stale opacity is restored.
    object(0).opacity = 0.3;
    // The first call has used up the remembered opacity. Were it still kept, this second call
    // would overwrite 0.3 with 1.0.
    editor.surface_replaced();
    EXPECT_DOUBLE_EQ(object(0).opacity, 0.3);
}

// ---- Measure ----

TEST_F(outline_editor_test, measure_shows_the_read_out_of_the_hit_the_cycle_reaches)
{
    object(0).name = "Femur";
    add_sphere(0, 2);
    editor.measure_press(at(0.3, 0.2));
    EXPECT_TRUE(res->alert_string->read().StartsWith("Femur (depth ")) << res->alert_string->read();
    // The modifier steps through the hits as it does for Mark, here from the front of the sphere
    // to its back.
    editor.measure_press(at(0.3, 0.2, true));
    const wxString second = res->alert_string->read();
    EXPECT_TRUE(second.StartsWith("Femur (depth ")) << second;
    EXPECT_NE(second, wxString::Format("Femur (depth 0.00 mm): ")) << "the back of the sphere lies deeper";
    // A known text is put in place so that even a rewrite of the same read-out by the background
    // press would show.
    res->alert_string->write("unchanged");
    editor.measure_press({-3, 0});
    EXPECT_EQ(res->alert_string->read(), "unchanged");
}

TEST_F(outline_editor_test, a_drawn_point_read_just_behind_the_front_surface_still_picks_it)
{
    add_sphere(0, 2);
    // The front at this point is at about z = 1.97, and the drawn point is read slightly behind
    // it. A search that began exactly at the drawn point would miss the front and find the back,
    // near z = -1.97.
    depth_error = 0.05;  // half a pixel
    editor.mark_press(at(0.3, 0.2));
    ASSERT_EQ(marks().entries.size(), 1u);
    EXPECT_GT(marks().entries[0].position[2], 0) << "the front, not the back";
    editor.landmark_drop();
    editor.measure_press(at(1.5, 0.2));
    // Depth counts from the drawn point away from the viewer, so a surface hit slightly in front
    // of that point gives a small negative value.
    EXPECT_TRUE(res->alert_string->read().Contains("(depth -0.")) << "measured from the drawn point: "
                                                                     << res->alert_string->read();
}

TEST_F(outline_editor_test, measure_on_the_thickness_page_measures_in_the_nearest_posed_frame)
{
    add_sphere(0, 2);
    res->current_visual_page->write(6);
    // Frame 0 without a pose; frames 1 and 2 at z = 1 and z = 3 (the sphere's front is near z = 2).
    frame_buffer->push_position(pose_handle{});
    // Frame 0 has an empty pose handle and must be passed over in the search, not read as a pose
    // at the origin.
    frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 1, 0, 0, 0})));
    frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 2.5f, 0, 0, 0})));
    // The count must match the three poses pushed above.
    res->buf_frames->write(3);
    std::optional<thickness_request> asked;
    installed_thickness_measurement() = [&](thickness& measured, const thickness_request& request) {
        asked = request;
        measured.valid = true;
        return 1;
    };
    const std::uint32_t raised = res->redisplay_thickness->read();
    editor.measure_press(at(0, 0));
    // Taken out again before the first ASSERT can leave the test, because the function refers to
    // the local variable asked, which ends with the test.
    installed_thickness_measurement() = {};
    ASSERT_TRUE(asked);
    // The press lands on the front of the sphere at about z = 2. Frame 2 at z = 2.5 is 0.5 away
    // and frame 1 at z = 1 is 1 away, so frame 2 is the nearest.
    EXPECT_EQ(asked->frame, 2);
    EXPECT_FALSE(asked->in_frame);
    EXPECT_TRUE(asked->outer_layer);
    EXPECT_EQ(asked->prior, 1e10);
    EXPECT_EQ(res->redisplay_thickness->read(), raised + 1);
}

// ---- Erase ----

TEST_F(outline_editor_test, erase_removes_the_first_landmark_in_reach_but_never_an_in_frame_one)
{
    marks().add({1, 1, 3}, "In frame", landmark_in_frame);
    marks().add({1, 1, near_z}, "Fiducial 1", landmark_fiducial);
    marks().add({1, 1.1, near_z}, "Landmark 1", landmark_3d);
    const std::uint32_t fiducials = res->fiducial->read(), landmarks_raised = res->landmark->read();
    // Both the fiducial, at distance 0, and the landmark, at 0.1, are in reach. One press erases
    // one record, and each type raises its own flag.
    editor.erase_press(at(1, 1));
    ASSERT_EQ(marks().entries.size(), 2u);
    EXPECT_EQ(marks().entries[1].name, "Landmark 1");
    EXPECT_EQ(res->fiducial->read(), fiducials + 1);
    // The same press now finds "Landmark 1", 0.1 away. The in-frame landmark comes first in the
    // list but is passed over both times.
    editor.erase_press(at(1, 1));
    EXPECT_EQ(marks().entries.size(), 1u);
    EXPECT_EQ(res->landmark->read(), landmarks_raised + 1);
}

TEST_F(outline_editor_test, erase_near_a_curve_vertex_removes_it_and_the_last_vertex_removes_the_curve)
{
    surface_curve curve;
    curve.object = 0;
    curve.vertices.resize(2);
    curve.vertices[0].position = {1, 1, near_z};
    curve.vertices[1].position = {3, 1, near_z};
    curves().add_curve(std::move(curve));
    editor.erase_press(at(3, 1));
    ASSERT_EQ(curves().curves.size(), 1u);
    EXPECT_EQ(curves().curves[0].vertices.size(), 1u);
    editor.erase_press(at(1, 1));
    EXPECT_TRUE(curves().curves.empty());
}

// A closed square curve of object 0, corners at +-3 in the plane z = 0, round a sphere of
// radius 2; presses land in that plane (the sphere is left out of the drawn depth).
class curve_menu_test : public outline_editor_test {
protected:
    // The sphere remains the surface of object 0 and can still be hit; clearing spheres after
    // add_sphere() only takes it out of the drawn depth, and near_z = 0 then puts the press points
    // in the plane of the square.
    curve_menu_test()
    {
        add_sphere(0, 2);
        spheres.clear();
        near_z = 0;
        surface_curve square;
        square.object = 0;
        square.closed = true;
        for (auto [x, y] : {std::pair{-3.0, -3.0}, std::pair{3.0, -3.0}, std::pair{3.0, 3.0}, std::pair{-3.0, 3.0}})
            square.vertices.push_back({{x, y, 0}, 0, 0, 1, 0, 0});
        // add_curve() also names the curve; as the first of object 0 it becomes "Curve 0", which
        // the renaming test relies on.
        curves().add_curve(std::move(square));
    }
    // The curve locked and the sphere drawn, so that an Erase press on the sphere reaches the
    // surface-part case; object 1 has contours.
    void reach_surface_parts(long objects)
    {
        // An Erase press looks at the curves before the surface, so without the lock a press near
        // the square would open the curve menu instead.
        curves().curves[0].locked = true;
        spheres.push_back({0, 0, 2});
        near_z = -10;
        res->current_max_objects->write(objects);
        // Object 1 is never free because of these contours. With a limit of 2 objects nothing is
        // left to offer, with 3 only object 2.
        object(1).add_contour(0, contour{{{1, 1}, {2, 2}, {1, 2}}, true, {}});
    }
};

TEST_F(curve_menu_test, a_segment_hit_offers_the_curve_menu_and_cancel_changes_nothing)
{
    const std::uint32_t raised = res->curve_flag->read();
    // (0, -3) is the middle of the bottom edge, 3 away from either corner. Close to a corner the
    // press would erase that vertex without asking.
    editor.erase_press(at(0, -3));
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], "Surface curve operation");
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], "Re-name this curve");
    EXPECT_EQ(offered[1], "Erase this curve");
    EXPECT_EQ(offered[2], "Split the surface using this curve");
    EXPECT_EQ(curves().curves.size(), 1u);
    EXPECT_EQ(res->curve_flag->read(), raised);
    EXPECT_FALSE(editor.selecting()) << "the press ends at the menu";
}

TEST_F(curve_menu_test, renaming_refuses_a_name_another_curve_of_the_object_has)
{
    surface_curve other;
    other.object = 0;
    other.vertices.push_back({{9, 9, 9}, 0, 0, 1, 0, 0});
    curves().add_curve(std::move(other));  // "Curve 1"
    surface_curve elsewhere;
    elsewhere.object = 1;
    elsewhere.vertices.push_back({{9, 8, 9}, 0, 0, 1, 0, 0});
    curves().add_curve(std::move(elsewhere));  // "Curve 0" of object 1
    const struct {
        // What the name prompt returns; no value stands for a cancelled prompt, which is not the
        // same as an empty text: the last case shows that an empty name is accepted.
        std::optional<wxString> typed;
        wxString name;
        bool warned;
    } cases[] = {{wxString("Curve 1"), "Curve 0", true},
                 {std::nullopt, "Curve 0", false},
                 {wxString("Rim"), "Rim", false},
                 {wxString("Curve 0"), "Curve 0", false},  // the other object's name is free
                 {wxString(""), "", false}};
    for (const auto& c : cases) {
        captured_log log;
        // Entry 0 of the menu is the renaming. The answer is set anew for each press, as the cases
        // run one after the other on the same curve, each starting from the name the last one
        // left.
        answers = {0};
        typed = c.typed;
        const wxString before = curves().curves[0].name;
        editor.erase_press(at(0, -3));
        // The prompt starts out with the curve's current name.
        EXPECT_EQ(offered_text, before);
        EXPECT_EQ(curves().curves[0].name, c.name);
        EXPECT_EQ(log.contains(wxLOG_Warning, "Surface curve must have a different name to all other curves for this object."),
                  c.warned);
    }
}

TEST_F(curve_menu_test, erasing_the_curve_removes_it_and_maps_the_curves_again)
{
    map_curves_double mapped;
    mapped.install();
    // The answer is the index of the menu entry, so 1 is "Erase this curve".
    answers = {1};
    editor.erase_press(at(3, 0));
    EXPECT_TRUE(curves().curves.empty());
    EXPECT_EQ(mapped.calls, 1);
}

TEST_F(curve_menu_test, a_refused_split_warns_and_a_successful_one_locks_the_curve)
{
    {
        captured_log log;
        answers = {2};
        editor.erase_press(at(0, 3));
        EXPECT_TRUE(log.contains(wxLOG_Warning, "Surface splitting was not successful."));
        EXPECT_FALSE(curves().curves[0].locked);
        // The surface of object 0 is built again even though the split was refused.
        EXPECT_EQ(rebuilt, std::vector<int>{0});
    }
    // It is this function that locks the curve, so the lock found below also proves that the
    // editor hands over the curve of the set itself and not a copy.
    installed_surface_edit_services().split_along_curve = [](surface_interp&, surface_curve& curve) {
        curve.locked = true;
        return true;
    };
    captured_log log;
    answers = {2};
    editor.erase_press(at(0, 3));
    EXPECT_TRUE(curves().curves[0].locked);
    EXPECT_EQ(log.count(wxLOG_Warning), 0u);
}

TEST_F(curve_menu_test, a_locked_curve_is_skipped_and_its_surface_offers_the_part_menu)
{
    reach_surface_parts(4);
    object(1).name = "Has contours";
    object(2).name = "Free";
    // Centred at (5, 5) with radius 0.5, this sphere is out of the way of the press at (1, -1) and
    // serves only to make object 3 taken.
    add_sphere(3, 0.5, 5, 5);
    object(3).name = "Has a surface";
    editor.erase_press(at(1, -1));
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], "Surface re-assignment operation");
    ASSERT_EQ(offered.size(), 1u) << "only objects without contours and without a surface";
    EXPECT_EQ(offered[0], "Re-assign this surface to Free");
}

TEST_F(curve_menu_test, without_a_free_object_the_part_menu_is_not_shown_and_the_user_is_told)
{
    // Only objects 0 and 1 are within the limit: the first owns the surface and the second has
    // contours.
    reach_surface_parts(2);
    captured_log log;
    editor.erase_press(at(0.5, 0.5));
    EXPECT_TRUE(captions.empty());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "No object is free to take a part of this surface"));
    EXPECT_FALSE(editor.selecting()) << "the press ends there";
}

TEST_F(curve_menu_test, re_assigning_a_part_resets_the_chosen_object_and_builds_its_surface)
{
    reach_surface_parts(3);
    // These three values differ from those expected after the reset, so that the test can tell a
    // reset object from one left alone.
    object(2).opacity = 0.3;
    object(2).cap = false;
    object(2).volume = 5;
    std::optional<curve_vertex> detached;
    // The service below captures this by reference, so changing it later turns the refusal into a
    // success without installing the service again.
    bool detach_answer = false;
    installed_surface_edit_services().detach_part = [&](surface_interp&, const curve_vertex& hit) {
        detached = hit;
        return detach_answer;
    };
    installed_surface_edit_services().build_from_imported_model = [](int object) {
        return new surface_interp(object, "part", {});
    };
    answers = {0};  // object 2, the only free one
    editor.erase_press(at(0.5, 0.5));
    ASSERT_TRUE(detached);
    // The hit handed to the service is a point on the mesh, whose flat faces lie slightly inside
    // the sphere, hence the tolerance of 0.01 on the radius.
    EXPECT_NEAR(std::hypot(detached->position[0], detached->position[1], detached->position[2]), 2, 0.01);
    EXPECT_DOUBLE_EQ(object(2).opacity, 0.3) << "a refused detach changes nothing";
    EXPECT_EQ(res->surface(2)->read(), nullptr);

    detach_answer = true;
    const std::uint32_t raised = res->object_flag->read();
    // The refusal left object 2 without contours or a surface, so it is still the only entry
    // offered and index 0 means the same as before.
    answers = {0};
    editor.erase_press(at(0.5, 0.5));
    EXPECT_DOUBLE_EQ(object(2).opacity, 1.0);
    EXPECT_TRUE(object(2).cap);
    EXPECT_EQ(object(2).volume, 0);
    ASSERT_NE(res->surface(2)->read(), nullptr);
    EXPECT_NE(res->surface(0)->read(), nullptr) << "the rest stays with its object";
    EXPECT_EQ(res->object_flag->read(), raised + 1);
    // Searched for rather than compared as a whole list, since other objects may have been built
    // again too.
    EXPECT_NE(std::find(rebuilt.begin(), rebuilt.end(), 2), rebuilt.end());
}

// ---- Contour groups ----

// Two frames; object 0 holds a square in each, object 1 one in frame 0, object 2 a surface
// and never-measured contours (as after a surface import).
class contour_group_test : public outline_editor_test {
protected:
    contour_group_test()
    {
        res->buf_frames->write(2);
        res->current_max_objects->write(3);
        for (int frame : {0, 1})
            object(0).add_contour(frame, square());
        object(1).add_contour(0, square());
        object(2).add_contour(0, square());
        add_sphere(2, 1);
        for (int i = 0; i < 3; ++i)
            object(i).name = wxString::Format("Object %i", i);
    }
    // The concavity list is left empty, which means not measured; a test that needs concavities
    // fills them in itself.
    static contour square()
    {
        contour c;
        c.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        c.closed = true;
        return c;
    }
    // Leaves a rubber band open with the given contours selected, and the test ends it with
    // selection_end(). The contours must be set before the press and the step, which gather them.
    // A key is object, frame and index: {0, 1, 0} is the first contour of object 0 in frame 1.
    void select(std::vector<selected_contour> keys)
    {
        under_band = std::move(keys);
        editor.erase_press({5, 5});
        editor.selection_step(8, 8);
    }
};

TEST_F(contour_group_test, the_menu_lists_the_operations_and_every_object_and_cancel_only_clears_the_highlights)
{
    select({{0, 1, 0}});
    ASSERT_TRUE(editor.selecting());
    // The moving corner comes first and the fixed one second. At the press there is no fixed
    // corner to draw yet, hence the -1 pair; after the step to (8, 8) the press point (5, 5) takes
    // its place.
    EXPECT_EQ(bands.front(), (std::array<int, 4>{5, 5, -1, -1}));
    EXPECT_EQ(bands.back(), (std::array<int, 4>{8, 8, 5, 5}));
    // A concavity list and an area are planted so that the cancel can be seen to clear the first
    // and keep the second.
    object(0).frames[1].contours[0].concavity = {1, 2, 3, 4};
    object(0).frames[0].area = 7;
    editor.selection_end(true);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], "Contour group operation");
    // Two operations, then one entry for each of the three objects, so object n stands at index 2
    // + n.
    ASSERT_EQ(offered.size(), 5u);
    EXPECT_EQ(offered[0], "Permanently delete them");
    EXPECT_EQ(offered[1], "Remove highlighted concavities in selected contours");
    EXPECT_EQ(offered[4], "Re-assign them all to Object 2");
    EXPECT_TRUE(object(0).frames[1].contours[0].concavity.empty());
    EXPECT_EQ(object(0).frames[0].area, 7);
    EXPECT_TRUE(editor.selection().empty());
    EXPECT_FALSE(editor.selecting());
}

TEST_F(contour_group_test, leaving_the_window_drops_the_selection_unless_the_menu_is_up)
{
    select({{0, 0, 0}});
    editor.selection_end(false);
    EXPECT_TRUE(editor.selection().empty());
    EXPECT_FALSE(editor.selecting());
    EXPECT_TRUE(captions.empty());

    select({{0, 0, 0}});
    // The hook calls back into the editor from inside selection_end(true). If that inner call
    // cleared the selection, the answer returned afterwards, 0 for delete, would have nothing to
    // work on.
    editor.hooks.choose = [this](const wxString&, const wxString&, const wxArrayString&) {
        editor.selection_end(false);  // a leave event delivered while the dialog is up
        EXPECT_EQ(editor.selection().size(), 1u);
        return 0;
    };
    editor.selection_end(true);
    // Object 0 began with two frame entries; the one in frame 0 lost its only contour and went
    // with it.
    EXPECT_EQ(object(0).frames.size(), 1u) << "the dialog still acted on the selection";
}

TEST_F(contour_group_test, delete_removes_the_selected_contours_and_only_changed_objects_lose_their_surface)
{
    select({{0, 1, 0}, {1, 0, 0}});
    answers = {0};
    const std::uint32_t raised = res->cont->read();
    editor.selection_end(true);
    ASSERT_EQ(object(0).frames.size(), 1u) << "frame 1's entry emptied and removed";
    EXPECT_EQ(object(0).frames[0].frame, 0);
    EXPECT_TRUE(object(1).frames.empty());
    EXPECT_NE(res->surface(2)->read(), nullptr) << "object 2 was untouched: it keeps its never-measured surface";
    // Two objects changed, but the operation is announced once.
    EXPECT_EQ(res->cont->read(), raised + 1);
}

TEST_F(contour_group_test, a_changed_object_with_a_surface_loses_it)
{
    // The only contour of object 2, the one object here that has a surface. A change to its
    // contours makes that surface out of date, so it is dropped.
    select({{2, 0, 0}});
    answers = {0};
    editor.selection_end(true);
    EXPECT_EQ(res->surface(2)->read(), nullptr);
    EXPECT_TRUE(object(2).frames.empty());
}

TEST_F(contour_group_test, removing_concavities_drops_the_points_beyond_the_threshold)
{
    contour& five = object(0).frames[0].contours[0];
    five.points = {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}};
    // One value for each point: the 12 belongs to (5, 5), which goes, and the four points with 0
    // stay.
    five.concavity = {0, 0, 0, 12, 0};
    contour& four = object(0).frames[1].contours[0];
    // 11 and 20 are both beyond the threshold, so two of the four points remain. That is too few
    // for a contour, so it is removed, and the entry for frame 1 with it.
    four.concavity = {11, 0, 20, 0};  // two left: emptied
    contour& unmeasured = object(1).frames[0].contours[0];
    // Two values for four points cannot be matched to them, so even the 50 removes nothing.
    unmeasured.concavity = {50, 0};  // not one per point: left alone
    object(1).frames[0].area = 3;
    select({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    answers = {1};
    editor.selection_end(true);
    ASSERT_EQ(object(0).frames.size(), 1u);
    EXPECT_EQ(object(0).frames[0].contours[0].points.size(), 4u);
    // The area of a changed frame is set to -1, as the old value no longer fits the contours.
    EXPECT_EQ(object(0).frames[0].area, -1.0);
    EXPECT_EQ(object(1).frames[0].contours[0].points.size(), 4u);
    EXPECT_EQ(object(1).frames[0].area, 3) << "untouched";
    EXPECT_TRUE(object(1).frames[0].contours[0].concavity.empty()) << "highlights cleared everywhere";
}

TEST_F(contour_group_test, re_assigning_moves_the_contours_and_leaves_those_of_the_target_alone)
{
    // The selection includes a contour that already belongs to the target. It must not be taken
    // out and added again, which could double it or lose it.
    select({{0, 1, 0}, {1, 0, 0}});
    answers = {2 + 1};  // to object 1
    editor.selection_end(true);
    ASSERT_EQ(object(0).frames.size(), 1u);
    // Object 1 had no entry for frame 1 before; the contour coming from object 0 brings one into
    // being.
    ASSERT_EQ(object(1).frames.size(), 2u) << "an entry for frame 1 made in frame order";
    EXPECT_EQ(object(1).frames[0].contours.size(), 1u) << "its own contour stays where it was";
    EXPECT_EQ(object(1).frames[1].frame, 1);
    EXPECT_EQ(object(1).frames[1].contours.size(), 1u);
}

TEST_F(contour_group_test, a_release_without_a_selection_shows_no_menu)
{
    // The band is drawn but holds no contour, so the release simply ends the selection.
    select({});
    editor.selection_end(true);
    EXPECT_TRUE(captions.empty());
    EXPECT_FALSE(editor.selecting());
}

TEST_F(contour_group_test, with_contours_hidden_erase_gathers_nothing)
{
    res->see_draw->write(0);
    // Contours are waiting under the band, so it is the hidden state that keeps the press from
    // starting a selection, not a lack of contours.
    under_band = {{0, 0, 0}};
    editor.erase_press({5, 5});
    EXPECT_FALSE(editor.selecting());
    EXPECT_TRUE(bands.empty());
}

} // namespace
