// The Erase tool's contour gestures in the review view, driven through the real mouse handler
// without a window: vertex erase, gathering by a drag, and each group operation with its
// clean-up of surfaces, empty contours and empty entries.
#include "contour_tools_test.h"

#include "segmentation/contour_selection.h"

namespace {

// The tests rely on two upright sides, x = 40 and x = 80 for y from 40 to 60: a drag along y = 50
// starts on the left one, and (80, 50) is the middle of the right one.
const std::vector<point2> hexagon{{40, 40}, {60, 30}, {80, 40}, {80, 60}, {60, 70}, {40, 60}};

class contour_selection_test : public contour_tools_test {
protected:
    contour_selection_test() : selection(*state)
    {
        res->tool->write(tool_erase);
        res->see_draw->write(1);
        init_object_list(res->object->read());
        // Stands in for the menu of group operations. It records the lines before deciding, so a
        // test can tell a cancelled question from one that was not asked. An empty choice_text
        // cancels with -1, and a line that is not offered fails the test and then acts as a cancel
        // too, since wxNOT_FOUND is also -1.
        selection.hooks.choose = [this](const wxArrayString& choices) {
            offered.assign(choices.begin(), choices.end());
            if (choice_text.empty())
                return -1;
            const int line = choices.Index(choice_text);
            EXPECT_NE(line, wxNOT_FOUND) << choice_text;
            return line;
        };
        // Both hooks ask the mouse handler for its sensitivity radius at the time of the event, so
        // the selection uses the radius in force when the gesture happens.
        mouse->contour_hooks.erase_press = [this](const mouse_input&, const image_point& p, bool leave) {
            selection.press(p, leave, mouse->sensitivity_radius());
        };
        mouse->contour_hooks.selection_event = [this](const mouse_input& e, const image_point& p, bool leave) {
            selection.selection_event(e, p, leave, mouse->sensitivity_radius());
        };
        for (int i = 0; i < surfaced_objects; ++i)
            res->surface(i)->write(new surface_interp);
    }

    // A contour of an entry whose area was measured.
    void add_measured(int object, std::vector<point2> points) { add(object, std::move(points)).area = 123.0; }

    contour_selection selection;
    std::vector<wxString> offered;
    wxString choice_text;
};

std::vector<point2> moved_by(const std::vector<point2>& points, double dx, double dy)
{
    std::vector<point2> out;
    for (const point2& p : points)
        out.push_back({p.x + dx, p.y + dy});
    return out;
}

TEST_F(contour_selection_test, an_unmoved_click_erases_a_vertex_but_never_on_an_edge_or_below_three)
{
    struct erase_case {
        std::vector<point2> points;
        point2 click;
        std::size_t left;
    };
    // A click on vertex (80, 40) takes the hexagon from 6 points to 5. A click on the edge at (80,
    // 50) leaves 6, and the triangle keeps its 3 because one fewer would not enclose anything.
    for (const erase_case& c : {erase_case{hexagon, {80, 40}, 5}, erase_case{hexagon, {80, 50}, 6},
                                erase_case{{{40, 40}, {80, 40}, {60, 70}}, {80, 40}, 3}}) {
        res->object->read()[0].clear();
        add_measured(0, c.points);
        const std::uint32_t before = cont_count();
        click_at(c.click.x, c.click.y);
        EXPECT_FALSE(state->gestures.contour_selecting);
        EXPECT_TRUE(state->gestures.selected_contours.empty());
        ASSERT_EQ(contours(0).size(), 1u);
        EXPECT_EQ(contours(0).front().points.size(), c.left);
        // The contour count moves by one when a vertex went and stays put otherwise, so a click
        // without effect does not announce a change.
        EXPECT_EQ(cont_count(), before + (c.left < c.points.size() ? 1u : 0u));
        EXPECT_TRUE(offered.empty()) << "a click asks nothing";
    }
}

TEST_F(contour_selection_test, a_drag_gathers_the_contours_it_touches_and_each_operation_changes_them)
{
    struct group_case {
        wxString choice;
        std::vector<std::size_t> left;  // contours in the first entry of objects 0, 1 and 2
        std::vector<bool> surfaces;     // surfaces left
        bool changed;
    };
    // The names are read into the menu texts below, so the list is set up first. The cases then
    // clear contours between runs.
    init_object_list(res->object->read());
    const wxString to_second = wxString::Format("Re-assign them all to %s", res->object->read()[1].name);
    const wxString to_third = wxString::Format("Re-assign them all to %s", res->object->read()[2].name);
    // Objects 0, 1 and 2 start with 2, 1 and 1 contours, and the drag gathers the first three.
    // Moving them to object 1 gives 0, 3, 1, and moving them to object 2 gives 0, 0, 4. An object
    // that loses or receives contours loses its surface.
    const std::vector<group_case> cases{
        {"", {2, 1, 1}, {true, true, true}, false},
        {"Permanently delete them", {0, 0, 1}, {false, false, true}, true},
        {to_second, {0, 3, 1}, {false, false, true}, true},
        {to_third, {0, 0, 4}, {false, false, false}, true},
    };
    for (const group_case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            res->object->read()[i].clear();
            // An earlier case may have removed this surface. Writing a new one just where none is
            // left gives the cases the same start.
            if (!res->surface(i)->read())
                res->surface(i)->write(new surface_interp);
        }
        // The hexagons of objects 0 and 1 have their left sides at x = 40, 100 and 160, which the
        // drag along y = 50 meets in turn. The one of object 2 starts at y = 110 and stays out of
        // reach.
        add_measured(0, hexagon);
        add_measured(0, moved_by(hexagon, 60, 0));
        add_measured(1, moved_by(hexagon, 120, 0));
        // Object 2's entry was never measured; untouched, it keeps its surface.
        res->object->read()[2].add_contour(0, contour{moved_by(hexagon, 0, 80), true, {}});
        choice_text = c.choice;
        const std::uint32_t before = cont_count();
        drag_path({{40, 50}, {100, 50}, {160, 50}, {170, 50}});
        EXPECT_FALSE(state->gestures.contour_selecting);
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(offered.size(), 2u + 12u) << "no inside line for three contours";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(contours(i).size(), c.left[i]) << c.choice << " object " << i;
            EXPECT_EQ(res->surface(i)->read() != nullptr, c.surfaces[i]) << c.choice << " object " << i;
        }
        // A group operation counts as one change however many contours and objects it touched.
        EXPECT_EQ(cont_count(), before + (c.changed ? 1u : 0u)) << c.choice;
        for (int i = 0; i < 3; ++i)
            for (const contour& each : contours(i))
                EXPECT_TRUE(each.concavity.empty()) << "highlights cleared";
    }
}

TEST_F(contour_selection_test, deleting_inside_is_offered_for_one_contour_and_keeps_other_objects)
{
    // The outer square runs from 20 to 120 and contains both hexagons, one in the same object and
    // one in object 1.
    add_measured(0, {{20, 20}, {120, 20}, {120, 120}, {20, 120}});
    add_measured(0, moved_by(hexagon, 0, 0));
    add_measured(1, moved_by(hexagon, 0, 5));
    choice_text = "Delete all contours inside the selected contour";
    // Runs along the outer square's left side, 20 pixels away from the hexagons, so a single
    // contour is gathered and the line for deleting inside it is offered.
    drag_path({{20, 100}, {20, 110}});
    ASSERT_GE(offered.size(), 2u);
    EXPECT_EQ(offered[1], choice_text);
    ASSERT_EQ(contours(0).size(), 1u);
    EXPECT_EQ(contours(0).front().points.size(), 4u);
    EXPECT_EQ(contours(1).size(), 1u);
    EXPECT_EQ(res->surface(0)->read(), nullptr);
    EXPECT_NE(res->surface(1)->read(), nullptr);
}

TEST_F(contour_selection_test, removing_concavities_follows_the_threshold_and_drops_what_falls_below_three)
{
    // A square with a deep notch at the middle of its top edge.
    const std::vector<point2> notched{{20, 20}, {50, 20}, {60, 60}, {70, 20}, {100, 20}, {100, 100}, {20, 100}};
    choice_text = "Remove highlighted concavities in selected contours";
    contour measured{notched, true, {}};
    // The threshold comes from the depth measured on a separate copy, so the test does not depend
    // on how the measure is scaled.
    measured.measure_concavities();
    const double deepest = *std::max_element(measured.concavity.begin(), measured.concavity.end());
    ASSERT_GT(deepest, 0.0);
    struct concavity_case {
        double threshold;
        bool fewer;
    };
    // A threshold equal to the deepest concavity removes nothing, so a vertex has to exceed it.
    // Half of that depth takes out at least the bottom of the notch.
    for (const concavity_case& c : {concavity_case{deepest, false}, concavity_case{deepest / 2, true}}) {
        res->object->read()[0].clear();
        add_measured(0, notched);
        concavity_threshold = c.threshold;
        drag_path({{20, 60}, {20, 70}});
        ASSERT_EQ(contours(0).size(), 1u);
        EXPECT_EQ(contours(0).front().points.size() < notched.size(), c.fewer);
        EXPECT_EQ(res->surface(0)->read(), nullptr) << "counted as changed even when nothing went";
        // Puts a surface back, or the check in the next round would pass without anything being
        // removed.
        res->surface(0)->write(new surface_interp);
    }
}

TEST_F(contour_selection_test, a_leave_abandons_the_gathering_and_cancel_changes_nothing)
{
    add_measured(0, hexagon);
    // Contours are in image coordinates while press, drag and send take window coordinates, so the
    // point on the left side is converted first.
    const auto [ax, ay] = window_of(40, 50);
    press(ax, ay);
    drag(ax + 20, ay);
    EXPECT_EQ(state->gestures.selected_contours.size(), 1u);
    // The pointer leaves with the button still down, so the gesture ends without a release and
    // without the question being asked.
    send(mouse_event_kind::leave, ax + 20, ay);
    EXPECT_FALSE(state->gestures.contour_selecting);
    EXPECT_TRUE(state->gestures.selected_contours.empty());
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(contours(0).size(), 1u);

    // choice_text is still empty here, so the question is asked and answered with a cancel.
    // Vertices, count and surface must all be as before.
    const std::uint32_t before = cont_count();
    drag_path({{40, 50}, {60, 50}});
    EXPECT_FALSE(offered.empty());
    EXPECT_EQ(contours(0).front().points.size(), hexagon.size());
    EXPECT_EQ(cont_count(), before);
    EXPECT_NE(res->surface(0)->read(), nullptr);
}

TEST_F(contour_selection_test, presses_without_contours_shown_or_during_a_polygon_gather_nothing)
{
    add_measured(0, hexagon);
    res->see_draw->write(0);
    // This vertex click erases a point under normal conditions, as the first test shows, so an
    // unchanged point count proves the press was ignored.
    click_at(80, 40);
    EXPECT_EQ(contours(0).front().points.size(), hexagon.size());
    res->see_draw->write(1);
    state->gestures.click_polygon = true;
    click_at(80, 40);
    EXPECT_EQ(contours(0).front().points.size(), hexagon.size());
}

} // namespace
