// Single contours and curves: hit tests, loop closing, simplification, containment, areas,
// lengths, concavities; objects: filing contours, clearing, default names and colours.
#include <gtest/gtest.h>

#include <cmath>

#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"

namespace {

// Takes the points by value and moves them in, so passing the shared square copies it and other
// tests find it unchanged.
contour make_contour(std::vector<point2> points, bool closed)
{
    contour c;
    c.points = std::move(points);
    c.closed = closed;
    return c;
}

// Side 10, area 100. The first vertex is not repeated at the end: the edge from vertex 3 back to
// vertex 0 exists only through the closed flag.
const std::vector<point2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// --- hit tests -------------------------------------------------------------------------

struct classify_case {
    const char* what;
    point2 p;
    // Empty when the vertex a has no successor to form a segment with.
    std::optional<point2> b;
    // 1 is a hit on a, 2 a hit on b, 3 a hit on the segment between them and 0 no hit.
    int expected;
};

class classify_point_test : public testing::TestWithParam<classify_case> {};

// With a at the origin and a radius of 1.0, vertices need a distance strictly below the radius
// while segments accept equality: (-1, 0) yields 0, yet (5, 1.0) yields 3. A segment counts only
// where the point projects between its ends.
TEST_P(classify_point_test, vertices_win_over_segments_and_segments_count_between_their_ends)
{
    const classify_case& c = GetParam();
    EXPECT_EQ(contour::classify_point(c.p, {0, 0}, c.b, 1.0), c.expected) << c.what;
}

// The point (9.5, 0.2) is both 0.2 from the segment and about 0.54 from b; expecting 2 pins down
// that the vertex test comes first. The last case has b equal to a, where projecting onto the
// segment would mean dividing by a zero length.
INSTANTIATE_TEST_SUITE_P(
    cases, classify_point_test,
    testing::Values(classify_case{"near a", {0.5, 0}, point2{10, 0}, 1},
                    classify_case{"near b", {9.5, 0.2}, point2{10, 0}, 2},
                    classify_case{"beside the middle, exactly t from the line", {5, 1.0}, point2{10, 0}, 3},
                    classify_case{"just beyond t from the line", {5, 1.01}, point2{10, 0}, 0},
                    classify_case{"exactly t from a vertex is no vertex hit", {-1.0, 0}, point2{10, 0}, 0},
                    classify_case{"beyond the end on the line", {11.5, 0}, point2{10, 0}, 0},
                    classify_case{"no b: only a counts", {5, 0}, std::nullopt, 0},
                    classify_case{"zero-length segment is never hit as a segment", {3, 0}, point2{0, 0}, 0}));

TEST(contour_hits, find_segment_near_on_an_open_two_vertex_contour)
{
    const contour c = make_contour({{0, 0}, {10, 0}}, false);
    // A vertex hit is reported as the same index twice, an edge hit as the indices of its two
    // ends, so callers tell them apart by comparing the pair.
    const auto at_second = c.find_segment_near({10.2, 0}, 1.0);
    ASSERT_TRUE(at_second);
    EXPECT_EQ(at_second->first, 1u);
    EXPECT_EQ(at_second->second, 1u);
    const auto beside = c.find_segment_near({5, 1.0}, 1.0);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->first, 0u);
    EXPECT_EQ(beside->second, 1u);
    // The point is exactly 1.0 from vertex 1, which the strict vertex test refuses, and it
    // projects past the end of the edge, so the segment test refuses it too.
    EXPECT_FALSE(c.find_segment_near({11, 0}, 1.0)) << "at t from an end vertex";
    // A contour without points must give an empty result rather than index into the list.
    EXPECT_FALSE(contour{}.find_segment_near({0, 0}, 1.0));
}

TEST(contour_hits, the_closing_edge_is_found_only_on_a_closed_contour)
{
    contour c = make_contour(square, false);
    // The point (0, 5) lies on the line from vertex 3 to vertex 0 and is 5 away from both, so only
    // the closing edge can produce a hit.
    EXPECT_FALSE(c.find_segment_near({0, 5}, 0.5));
    c.closed = true;
    const auto hit = c.find_segment_near({0, 5}, 0.5);
    ASSERT_TRUE(hit);
    // The closing edge is named in drawing order, last vertex first. The second index may
    // therefore be smaller than the first, and code using the pair must not assume neighbours
    // ascend.
    EXPECT_EQ(hit->first, 3u);
    EXPECT_EQ(hit->second, 0u);
}

TEST(contour_hits, a_contour_running_into_itself_is_found_but_not_its_own_edges)
{
    // Vertex 4 has been dragged onto the first edge.
    const contour c = make_contour({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0.2}}, false);
    // Vertex 4 is 0.2 from edge 0-1, inside the radius of 0.5. Its own edge 3-4 touches it at
    // distance zero and has to be skipped, or each vertex would hit itself.
    const auto hit = c.find_segment_touching_vertex(4, 0.5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, 0u);
    EXPECT_EQ(hit->second, 1u);
    // Edges 1-2 and 2-3 meet at vertex 2 and are ignored; the other two, including the closing
    // edge, are 10 away.
    EXPECT_FALSE(make_contour(square, true).find_segment_touching_vertex(2, 0.5));
}

// --- loop closing ----------------------------------------------------------------------

TEST(contour_loops, returning_near_the_start_drops_nothing_and_closes)
{
    contour c = make_contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 1}}, false);
    // The pen is about 0.36 from vertex 0 and about 0.73 from the last vertex, so both are within
    // reach; the start decides and the contour closes. The hit is at vertex 0, so no lead-in
    // precedes it.
    EXPECT_TRUE(c.close_if_looped({0.2, 0.3}, 1.0));
    EXPECT_TRUE(c.closed);
    EXPECT_EQ(c.points.size(), 5u);
}

TEST(contour_loops, a_lead_in_before_the_loop_is_dropped)
{
    // A tail from (-5, 5) enters the loop at vertex 1; the pen crosses back over edge 1-2.
    contour c = make_contour({{-5, 5}, {0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 6}, {0.1, 2.5}}, false);
    // The pen is 0.3 from edge 1-2, which runs down x = 0. Vertices 0 and 1 lie before the
    // crossing and go, leaving 8 - 2 = 6 with the old vertex 2 at (0, 0) in front.
    EXPECT_TRUE(c.close_if_looped({0.3, 2.5}, 0.5));
    EXPECT_TRUE(c.closed);
    ASSERT_EQ(c.points.size(), 6u);
    EXPECT_EQ(c.points[0].x, 0);
    EXPECT_EQ(c.points[0].y, 0);
}

TEST(contour_loops, the_pen_still_at_the_end_reports_true_and_leaves_it_open)
{
    // Starts out closed so that the check below proves the call itself clears the flag. The pen is
    // 0.1 from the last vertex.
    contour c = make_contour({{0, 0}, {10, 0}, {10, 0.3}}, true);
    // True here does not mean that a loop was closed; callers have to read the closed flag to
    // learn that.
    EXPECT_TRUE(c.close_if_looped({10, 0.2}, 1.0));
    EXPECT_FALSE(c.closed);
    EXPECT_EQ(c.points.size(), 3u);
}

TEST(contour_loops, a_hit_in_the_later_half_changes_nothing_but_finishes_a_surface_curve_open)
{
    // Seven vertices, so edge 4-5 lies past the middle. Cutting away what precedes it would lose
    // most of the drawing, and the rule under test is that such a hit drops nothing.
    const std::vector<point2> drawn = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-10, 10}, {-10, 20}, {-20, 20}};
    contour c = make_contour(drawn, false);
    const point2 pen{-10, 15};  // beside edge 4-5
    // The pen lies on the edge and 5 from both of its ends, so this is an edge hit, not a vertex
    // hit.
    EXPECT_FALSE(c.close_if_looped(pen, 0.5));
    EXPECT_EQ(c.points.size(), drawn.size());
    EXPECT_FALSE(c.closed);

    // The same drawing at z = 0 gives the same distances, which isolates the difference between
    // the two types: the contour returns false and keeps its flag, the curve returns true and is
    // set open.
    surface_curve curve;
    for (const point2& p : drawn)
        curve.vertices.push_back(curve_vertex{{p.x, p.y, 0}});
    // Set beforehand so that the false expected afterwards can only come from the call.
    curve.closed = true;
    EXPECT_TRUE(curve.close_if_looped({pen.x, pen.y, 0}, 0.5));
    EXPECT_FALSE(curve.closed);
    EXPECT_EQ(curve.vertices.size(), drawn.size());
}

TEST(surface_curves, hit_tests_measure_in_three_dimensions)
{
    surface_curve curve;
    // The curve runs along z alone. Seen in x and y both vertices coincide, so a planar test would
    // find a zero-length segment instead of the edge hit expected here.
    curve.vertices = {curve_vertex{{0, 0, 0}}, curve_vertex{{0, 0, 10}}};
    const auto hit = curve.find_segment_near({0, 0.5, 5}, 1.0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, 0u);
    EXPECT_EQ(hit->second, 1u);
    EXPECT_TRUE(curve.find_segment_near({0, 0, 5}, 1.0));
    EXPECT_FALSE(curve.find_segment_near({0, 1.5, 5}, 1.0));
    // The point is 0.5 beyond b, and the result uses the same codes as the planar
    // contour::classify_point.
    EXPECT_EQ(surface_curve::classify_point({0, 0, 10.5}, {0, 0, 0}, std::array<double, 3>{0, 0, 10}, 1.0), 2);
}

// --- simplification --------------------------------------------------------------------

TEST(contour_simplify, does_nothing_for_no_threshold_or_fewer_than_three_vertices)
{
    // The middle vertex is only 0.1 off the line, so almost any positive threshold would remove
    // it; a threshold of 0 has to mean off.
    contour c = make_contour({{0, 0}, {5, 0.1}, {10, 0}}, false);
    c.simplify(0);
    EXPECT_EQ(c.points.size(), 3u);
    contour two = make_contour({{0, 0}, {10, 0}}, false);
    two.simplify(5);
    EXPECT_EQ(two.points.size(), 2u);
}

TEST(contour_simplify, open_contour_keeps_its_ends_and_the_corners_beyond_the_threshold)
{
    // The corner (6, 0) is about 5 from the chord between the ends and is kept. The others lie at
    // most 0.1 from the two legs it creates, below 0.5, and are dropped.
    contour c = make_contour({{0, 0}, {2, 0.1}, {4, -0.1}, {6, 0}, {6, 3}, {6.1, 6}, {6, 9}}, false);
    // One value per vertex. After vertices are removed the indices no longer correspond, so
    // simplify has to discard the whole list.
    c.concavity = {1, 2, 3, 4, 5, 6, 7};
    c.simplify(0.5);
    ASSERT_EQ(c.points.size(), 3u);
    EXPECT_EQ(c.points[0].x, 0);
    EXPECT_EQ(c.points[1].x, 6);
    EXPECT_EQ(c.points[1].y, 0);
    EXPECT_EQ(c.points[2].y, 9);
    EXPECT_TRUE(c.concavity.empty());
}

TEST(contour_simplify, closed_contour_keeps_its_corners_and_drops_points_along_the_edges)
{
    // Corners sit at the even indices, edge points at the odd ones. The bump of 0.05 at vertex 1
    // changes the area by 0.25, so an area of exactly 100 shows that the true corners survived.
    contour c = make_contour({{0, 0}, {5, 0.05}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}}, true);
    c.simplify(0.5);
    ASSERT_EQ(c.points.size(), 4u);
    EXPECT_TRUE(c.closed);
    // The absolute value leaves the direction of travel out of the check.
    EXPECT_DOUBLE_EQ(std::abs(c.signed_area()), 100.0);
}

TEST(contour_simplify, a_closed_square_smaller_than_the_threshold_vanishes)
{
    contour c = make_contour(square, true);
    // The diagonal is about 14.1, under the threshold of 20, so no corner stands out. The list is
    // emptied rather than left with one or two vertices that enclose nothing.
    c.simplify(20);
    EXPECT_TRUE(c.points.empty());
}

// --- containment, area, centre, length ---------------------------------------------------

TEST(contour_measures, containment_uses_the_closing_edge_whatever_the_flag)
{
    EXPECT_TRUE(make_contour(square, false).contains_point({5, 5}));
    EXPECT_TRUE(make_contour(square, true).contains_point({5, 5}));
    EXPECT_FALSE(make_contour(square, true).contains_point({15, 5}));
    // The point lies on the line between the two vertices, but two vertices enclose no area and so
    // contain nothing.
    EXPECT_FALSE(make_contour({{0, 0}, {10, 10}}, true).contains_point({5, 5}));
}

TEST(contour_measures, signed_area_adds_the_closing_edge_only_when_closed)
{
    const std::vector<point2> triangle = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_DOUBLE_EQ(make_contour(triangle, true).signed_area(), -50.0);
    // Open: the closing edge (0,10)-(0,0) contributes 0 here, so use a triangle where it does not.
    const std::vector<point2> shifted = {{1, 1}, {11, 1}, {1, 11}};
    EXPECT_DOUBLE_EQ(make_contour(shifted, true).signed_area(), -50.0);
    // The edges' cross products are -10 and 120, and -10 for the closing edge. Half the full sum
    // is 50, half the sum without the closing edge 55, and the sign is flipped for this direction.
    EXPECT_DOUBLE_EQ(make_contour(shifted, false).signed_area(), -55.0);
    // Anticlockwise on the screen (y down) is positive.
    EXPECT_DOUBLE_EQ(make_contour({{0, 0}, {0, 10}, {10, 0}}, true).signed_area(), 50.0);
    EXPECT_EQ(make_contour({{0, 0}, {10, 0}}, true).signed_area(), 0.0);
}

TEST(contour_measures, centre_of_area_is_written_only_for_a_non_zero_area)
{
    // The sentinel -1 lies outside the triangles, so a value left unwritten would show.
    point2 centre{-1, -1};
    // Area is 6 * 6 / 2 = 18, negative by direction. The centre is the mean of the corners, (2,
    // 2), and must not pick up that sign.
    EXPECT_DOUBLE_EQ(make_contour({{0, 0}, {6, 0}, {0, 6}}, true).area_and_centroid(centre), -18.0);
    EXPECT_DOUBLE_EQ(centre.x, 2.0);
    EXPECT_DOUBLE_EQ(centre.y, 2.0);
    point2 untouched{-1, -1};
    // Three points on one line have area 0. A centroid divides by the area, so the output has to
    // stay as the caller set it; check the returned area before using the point.
    EXPECT_EQ(make_contour({{0, 0}, {5, 5}, {10, 10}}, true).area_and_centroid(untouched), 0.0);
    EXPECT_EQ(untouched.x, -1);
}

TEST(contour_measures, length_scales_y_by_the_aspect_and_entries_sum_their_contours)
{
    EXPECT_DOUBLE_EQ(make_contour(square, true).length(1.0), 40.0);
    EXPECT_DOUBLE_EQ(make_contour(square, false).length(1.0), 30.0);
    // The two horizontal sides add 20 and the two vertical ones 2 * 10 * 2 = 40, hence 60.
    EXPECT_DOUBLE_EQ(make_contour(square, true).length(2.0), 60.0);
    frame_contours entry;
    // -1 marks an entry holding no contour, which keeps it distinct from a real length of 0 such
    // as the single points below give.
    EXPECT_EQ(contour_length(entry, 1.0), -1.0);
    entry.contours = {make_contour({{1, 1}}, true), make_contour({{4, 4}}, false)};
    EXPECT_EQ(contour_length(entry, 1.0), 0.0);
    entry.contours.push_back(make_contour(square, true));
    EXPECT_DOUBLE_EQ(contour_length(entry, 1.0), 40.0);
}

// --- concavities -----------------------------------------------------------------------

TEST(contour_concavities, convex_and_zero_area_contours_have_none)
{
    contour convex = make_contour({{0, 0}, {10, 0}, {12, 5}, {10, 10}, {0, 10}, {-2, 5}}, true);
    convex.measure_concavities();
    // The list is filled with one zero per vertex, not left empty, so it can be indexed alongside
    // the points.
    EXPECT_EQ(convex.concavity, std::vector<double>(6, 0.0));
    // Collinear vertices give an area of 0 and no usable direction of travel, yet the result still
    // has to have one entry per vertex.
    contour flat = make_contour({{0, 0}, {5, 0}, {10, 0}}, true);
    flat.measure_concavities();
    EXPECT_EQ(flat.concavity, std::vector<double>(3, 0.0));
}

TEST(contour_concavities, the_floor_of_a_bay_is_deeper_than_the_rim)
{
    // A square with a deep rectangular bay cut into its top edge.
    contour c = make_contour({{0, 0}, {4, 0}, {4, 8}, {6, 8}, {6, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    c.measure_concavities();
    ASSERT_EQ(c.concavity.size(), 8u);
    // Vertices 2 and 3 are the floor of the bay at y = 8; 6 and 7 are the far corners of the
    // square, which lie on its hull and measure 0.
    EXPECT_GT(c.concavity[2], 0.0);
    EXPECT_GT(c.concavity[3], 0.0);
    EXPECT_EQ(c.concavity[6], 0.0);
    EXPECT_EQ(c.concavity[7], 0.0);
    EXPECT_GT(c.concavity[2], c.concavity[0]);
}

// --- objects ---------------------------------------------------------------------------

TEST(contour_objects, contours_are_filed_in_frame_order_and_mark_the_area_unknown)
{
    contour_object o;
    o.add_contour(7, make_contour(square, true));
    o.add_contour(2, make_contour(square, true));
    // Frame 2 was filed ahead of frame 7, so index 1 is now frame 7. The 100 stands for a measured
    // area that the next contour must invalidate.
    o.frames[1].area = 100;
    frame_contours& again = o.add_contour(7, make_contour(square, false));
    ASSERT_EQ(o.frames.size(), 2u);
    EXPECT_EQ(o.frames[0].frame, 2);
    EXPECT_EQ(o.frames[1].frame, 7);
    // The returned reference is the stored entry, not a copy. It is taken from the latest call
    // because an earlier insertion ahead of an entry shifts that entry's index.
    EXPECT_EQ(&again, &o.frames[1]);
    EXPECT_EQ(again.contours.size(), 2u);
    EXPECT_EQ(again.area, -1.0);
}

TEST(contour_objects, a_contour_goes_between_later_and_earlier_frames_or_joins_its_own)
{
    const struct {
        std::int32_t frame;
        std::vector<std::int32_t> frames;
        // Index at which the entry for the added frame is expected.
        std::size_t entry;
        // Contours expected in that entry: 2 when the frame was already there, otherwise 1.
        std::size_t contours;
    } cases[] = {{5, {2, 5, 7}, 1, 1}, {7, {2, 7}, 1, 2}, {9, {2, 7, 9}, 2, 1}, {1, {1, 2, 7}, 0, 1}};
    for (const auto& c : cases) {
        contour_object o;
        o.add_contour(2, make_contour(square, true));
        o.add_contour(7, make_contour(square, true));
        // The added contour is open while the two filed before are closed, so the check on the
        // last contour shows that new ones are appended behind existing ones.
        const frame_contours& added = o.add_contour(c.frame, make_contour(square, false));
        std::vector<std::int32_t> frames;
        for (const frame_contours& entry : o.frames)
            frames.push_back(entry.frame);
        EXPECT_EQ(frames, c.frames) << c.frame;
        EXPECT_EQ(&added, &o.frames[c.entry]) << c.frame;
        EXPECT_EQ(added.contours.size(), c.contours) << c.frame;
        EXPECT_FALSE(added.contours.back().closed) << c.frame;
    }
}

TEST(contour_objects, clearing_keeps_name_and_colour_and_restores_the_defaults)
{
    // The fields to be reset get non-default values first; otherwise a clear that skipped one of
    // them would go unnoticed.
    contour_object o;
    o.name = "Liver";
    o.colour = object_colour{1, 2, 3, 255};
    o.opacity = 0.3;
    o.cap = false;
    o.volume = 12;
    o.add_contour(3, make_contour(square, true));
    o.clear();
    EXPECT_TRUE(o.frames.empty());
    EXPECT_EQ(o.name, "Liver");
    EXPECT_EQ(o.colour->green, 2);
    EXPECT_EQ(o.opacity, 1.0);
    EXPECT_TRUE(o.cap);
    EXPECT_EQ(o.volume, 0.0);
}

TEST(contour_objects, clearing_an_entry_keeps_its_place)
{
    contour_object o;
    o.add_contour(3, make_contour(square, true));
    o.frames[0].clear();
    ASSERT_EQ(o.frames.size(), 1u);
    // The entry stays in the list with frame -1, so code walking the frames can meet an entry that
    // belongs to no frame.
    EXPECT_EQ(o.frames[0].frame, -1);
    EXPECT_EQ(o.frames[0].area, -1.0);
    EXPECT_TRUE(o.frames[0].contours.empty());
}

struct colour_case {
    int object;
    std::uint8_t red, green, blue;
};

class default_colours : public testing::TestWithParam<colour_case> {};

TEST_P(default_colours, follow_six_hues_in_five_strengths)
{
    // The function gets a bare pointer without a length, so the array is given the full record
    // count, including the shape model's record.
    std::vector<contour_object> objects(object_record_count);
    init_object_list(objects.data());
    const colour_case& c = GetParam();
    const contour_object& o = objects[c.object];
    EXPECT_EQ(o.name, wxString::Format("Object %i", c.object));
    ASSERT_TRUE(o.colour);
    EXPECT_EQ(o.colour->red, c.red);
    EXPECT_EQ(o.colour->green, c.green);
    EXPECT_EQ(o.colour->blue, c.blue);
    EXPECT_EQ(o.colour->alpha, 255);
    EXPECT_FALSE(objects[shape_model_object].colour) << "the shape model's record is not touched";
}

// The hue is object % 6 and the strength (object / 6) % 5. Strength 0 is the plain hue, 1 and 3
// move it 60% and 30% towards white, 2 and 4 scale it by 0.7 and 0.4, fractions cut off. Object
// 199 has hue 1 and strength 3: red is 51 + 0.3 * 204 = 112. Object 30 starts over with the colour
// of object 0.
INSTANTIATE_TEST_SUITE_P(cases, default_colours,
                         testing::Values(colour_case{0, 255, 255, 51}, colour_case{1, 51, 255, 0},
                                         colour_case{2, 25, 178, 255}, colour_case{3, 102, 76, 255},
                                         colour_case{4, 229, 25, 51}, colour_case{5, 255, 127, 0},
                                         colour_case{6, 255, 255, 173}, colour_case{7, 173, 255, 153},
                                         colour_case{12, 178, 178, 35}, colour_case{24, 102, 102, 20},
                                         colour_case{30, 255, 255, 51}, colour_case{199, 112, 255, 76}));

// --- curve names -----------------------------------------------------------------------

TEST(curve_names, the_lowest_free_number_of_the_curve_s_own_object_is_taken)
{
    curve_set set;
    // The lambda's deduced return type is a value, so each name is a copy that stays valid while
    // the set grows.
    const auto add = [&](int object) {
        surface_curve c;
        c.object = object;
        return set.add_curve(std::move(c)).name;
    };
    EXPECT_EQ(add(1), "Curve 0");
    EXPECT_EQ(add(1), "Curve 1");
    EXPECT_EQ(add(1), "Curve 2");
    EXPECT_EQ(add(2), "Curve 0") << "curves of other objects do not count";
    // Removes "Curve 1" of object 1, which leaves its numbers 0 and 2. Numbering by count would
    // now hand out "Curve 2" a second time; the gap at 1 has to be filled instead.
    set.curves.erase(set.curves.begin() + 1);
    EXPECT_EQ(add(1), "Curve 1");
    // The reused number does not bring back the old position: the new curve goes to the end.
    EXPECT_EQ(set.curves.back().object, 1);
    EXPECT_EQ(set.curves.size(), 4u);
}

} // namespace
