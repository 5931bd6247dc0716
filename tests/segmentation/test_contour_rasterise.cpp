// Rasterising a frame's contours into area, centre and inside grid, and untangling them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "segmentation/contour_object.h"
#include "tests/support/captured_log.h"

namespace {

contour make_contour(std::vector<point2> points, bool closed = true)
{
    contour c;
    c.points = std::move(points);
    c.closed = closed;
    return c;
}

// Takes its argument by value, so the shared constants stay as they are. The ring is the same one
// traced the other way round, which flips the sign of its signed area.
std::vector<point2> reversed(std::vector<point2> points)
{
    std::reverse(points.begin(), points.end());
    return points;
}

// The square covers 100 and the hole 16, both centred on (5, 5), so taking the hole out gives 84
// without moving the centroid.
const std::vector<point2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::vector<point2> hole = {{3, 3}, {7, 3}, {7, 7}, {3, 7}};

// Holds references, so the entry and its grid must both outlive the view. Pixels are not
// range-checked: x has to lie in grid_x0 .. grid_x0 + grid_width - 1, and y likewise.
struct grid_view {
    const frame_contours& e;
    const std::vector<std::int16_t>& g;
    // The grid value of image pixel (x, y).
    std::int16_t at(int x, int y) const
    {
        // Row by row from the grid's own origin. With the origin at (-1, -1) and a width of 13,
        // pixel (5, 5) is element 6 * 13 + 6 = 84, the middle one of 169.
        return g[static_cast<std::size_t>(y - e.grid_y0) * e.grid_width + (x - e.grid_x0)];
    }
};

TEST(rasterise, an_entry_with_only_open_contours_has_no_grid_and_no_area)
{
    frame_contours e;
    e.contours = {make_contour(square, false)};
    EXPECT_TRUE(e.rasterise(1, false).empty());
    EXPECT_EQ(e.grid_width, 0);
    EXPECT_EQ(e.grid_height, 0);
    EXPECT_EQ(e.area, 0.0);
}

class square_both_ways : public testing::TestWithParam<bool> {};

TEST_P(square_both_ways, gives_area_centre_and_a_band_of_twelfths)
{
    frame_contours e;
    e.contours = {make_contour(GetParam() ? square : reversed(square))};
    const std::vector<std::int16_t> g = e.rasterise(1, false);
    EXPECT_DOUBLE_EQ(e.area, 100.0);
    EXPECT_DOUBLE_EQ(e.centroid_x, 5.0);
    EXPECT_DOUBLE_EQ(e.centroid_y, 5.0);
    // Coordinates 0 to 10 cover 11 pixels, and a margin of one pixel on either side makes 13,
    // which is also why the grid starts at -1.
    ASSERT_EQ(e.grid_width, 13);
    ASSERT_EQ(e.grid_height, 13);
    EXPECT_EQ(e.grid_x0, -1);
    EXPECT_EQ(e.grid_y0, -1);
    EXPECT_EQ(e.fault_x, -1);
    ASSERT_EQ(g.size(), 169u);
    const grid_view v{e, g};
    EXPECT_EQ(v.at(-1, -1), -32000);
    // Pixels straight across from an edge get a signed distance, 12 for one pixel and negative
    // outside. The corner pixels (-1, -1) and (11, -1) lie diagonally off a vertex and read the
    // plain outside value.
    for (int x = 0; x <= 10; ++x)
        EXPECT_EQ(v.at(x, -1), -12) << x;
    EXPECT_EQ(v.at(11, -1), -32000);
    EXPECT_EQ(v.at(5, 5), 32000);
    // A pixel exactly on the contour reads 1 rather than 0, so counting values above zero includes
    // the boundary.
    EXPECT_EQ(v.at(5, 0), 1) << "on the contour";
    EXPECT_EQ(v.at(0, 7), 1);
    EXPECT_EQ(v.at(1, 5), 12) << "one pixel inside";
}

INSTANTIATE_TEST_SUITE_P(directions, square_both_ways, testing::Bool());

class square_with_hole : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(square_with_hole, the_hole_is_taken_out_whatever_the_directions)
{
    const auto [outer_forward, hole_forward] = GetParam();
    frame_contours e;
    e.contours = {make_contour(outer_forward ? square : reversed(square)),
                  make_contour(hole_forward ? hole : reversed(hole))};
    const std::vector<std::int16_t> g = e.rasterise(1, false);
    EXPECT_DOUBLE_EQ(e.area, 84.0);
    EXPECT_DOUBLE_EQ(e.centroid_x, 5.0);
    EXPECT_DOUBLE_EQ(e.centroid_y, 5.0);
    EXPECT_EQ(e.fault_x, -1);
    const grid_view v{e, g};
    EXPECT_EQ(v.at(5, 5), -32000);
    EXPECT_EQ(v.at(1, 5), 12);
    // x = 2 is one pixel from the hole's left edge at x = 3 and two from the outer edge at x = 0,
    // so the nearer hole sets the value.
    EXPECT_EQ(v.at(2, 5), 12) << "one pixel outside the hole is inside the region";
}

INSTANTIATE_TEST_SUITE_P(directions, square_with_hole, testing::Combine(testing::Bool(), testing::Bool()));

TEST(rasterise, a_bow_tie_of_equal_loops_encloses_nothing)
{
    frame_contours e;
    // The edges cross at (5, 5) and form two triangles of 25 traced in opposite directions, so
    // their signed areas cancel to 0. That is not reported as a fault: a grid is still returned,
    // with no pixel inside.
    e.contours = {make_contour({{0, 0}, {10, 10}, {10, 0}, {0, 10}})};
    const std::vector<std::int16_t> g = e.rasterise(1, false);
    EXPECT_EQ(e.area, 0.0);
    EXPECT_EQ(e.fault_x, -1);
    ASSERT_FALSE(g.empty());
    for (std::int16_t value : g)
        EXPECT_EQ(value, -32000);
}

TEST(rasterise, unequal_loops_fall_back_to_the_scan_line_fill)
{
    frame_contours e;
    // The loops cover about 33.3 and 133.3 in opposite directions, so the signed area is 100 in
    // size but does not cancel. This mixed direction is what sets fault_x and fault_y.
    e.contours = {make_contour({{0, 0}, {20, 20}, {20, 0}, {0, 10}})};
    const std::vector<std::int16_t> g = e.rasterise(1, false);
    EXPECT_EQ(e.fault_y, e.grid_y0) << "the fault lies in the top row";
    EXPECT_NE(e.fault_x, -1);
    int inside = 0;
    for (std::int16_t value : g) {
        // The band of this fill is 6 wide on either side instead of 12. A value of 0 can occur
        // here and does not count as inside.
        EXPECT_TRUE(value == -32000 || value == -6 || value == 0 || value == 6 || value == 32000 || value == 1)
            << value;
        inside += value > 0;
    }
    // After the fallback the area is the number of inside pixels, not the shoelace value, so the
    // two must agree exactly.
    EXPECT_EQ(e.area, inside);
    EXPECT_GT(inside, 0);
}

TEST(rasterise, measure_only_gives_no_grid_but_the_same_measures)
{
    frame_contours e;
    e.contours = {make_contour(square), make_contour(hole)};
    // The second argument asks for the measures alone. The grid's size is still filled in although
    // the returned grid is empty.
    EXPECT_TRUE(e.rasterise(1, true).empty());
    EXPECT_DOUBLE_EQ(e.area, 84.0);
    EXPECT_EQ(e.grid_width, 13);
}

// Random simple polygons (star-shaped about their centre): the area is the shoelace area,
// and the grid's inside pixels match it to within the band along the boundary.
TEST(rasterise, random_simple_polygons_measure_their_shoelace_area)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> radius(5.0, 40.0);
    std::uniform_int_distribution<int> count(3, 40);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = count(random);
        std::vector<point2> points;
        for (int k = 0; k < n; ++k) {
            // The jitter is at most 0.495 of a sector, so the angles keep rising. Even with three
            // vertices the widest gap is 1.495 * 120 = 179.4 degrees, under a half turn, which
            // keeps the centre inside and the polygon simple.
            const double angle = 2 * std::numbers::pi * (k + 0.5 * (random() % 100) / 100.0) / n;
            const double r = radius(random);
            points.push_back({50 + r * std::cos(angle), 50 + r * std::sin(angle)});
        }
        const contour c = make_contour(points);
        frame_contours e;
        e.contours = {c};
        const std::vector<std::int16_t> g = e.rasterise(1, false);
        ASSERT_NEAR(e.area, std::abs(c.signed_area()), 1e-9) << "trial " << trial;
        EXPECT_EQ(e.fault_x, -1) << "trial " << trial;
        int inside = 0;
        for (std::int16_t value : g)
            inside += value > 0;
        // Boundary pixels count whole although about half of such a pixel lies outside. For the 10
        // by 10 square that would be 121 pixels against an area of 100, an excess of 21, and half
        // the length plus 2 allows 22.
        EXPECT_NEAR(inside, e.area, c.length(1.0) / 2 + 2) << "trial " << trial;
    }
}

struct refused_case {
    const char* what;
    std::vector<point2> points;
};

class refused_contours : public testing::TestWithParam<refused_case> {};

TEST_P(refused_contours, give_no_grid_and_no_area_and_a_warning_naming_object_and_frame)
{
    // Must exist before rasterise runs, since it has to catch the warning raised there.
    captured_log log;
    frame_contours e;
    e.frame = 4;
    e.contours = {make_contour(GetParam().points)};
    EXPECT_TRUE(e.rasterise(1, false, "Object 3").empty());
    EXPECT_EQ(e.area, 0.0);
    EXPECT_EQ(e.grid_width, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Object 3, frame 4")) << GetParam().what;
}

// The last case is small, 5 by 10 pixels, but its coordinates of 3e9 exceed the largest 32-bit
// int, so position is refused as well as extent.
INSTANTIATE_TEST_SUITE_P(
    cases, refused_contours,
    testing::Values(refused_case{"not a number", {{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {0, 10}}},
                    refused_case{"infinite", {{0, 0}, {std::numeric_limits<double>::infinity(), 0}, {0, 10}}},
                    refused_case{"wider than 32767 pixels", {{0, 0}, {40000, 0}, {0, 10}}},
                    refused_case{"far away", {{3e9, 0}, {3e9 + 5, 0}, {3e9, 10}}}));

// --- untangling ------------------------------------------------------------------------

struct crossing_case {
    const char* what;
    point2 p1, p2, p3, p4;
    std::optional<point2> expected;
};

class segment_crossings : public testing::TestWithParam<crossing_case> {};

TEST_P(segment_crossings, cross_strictly_or_run_along_each_other)
{
    const crossing_case& c = GetParam();
    const std::optional<point2> x = segment_crossing(c.p1, c.p2, c.p3, c.p4);
    // Stops the case here on a mismatch, because the lines below read through c.expected whenever
    // a crossing was found.
    ASSERT_EQ(x.has_value(), c.expected.has_value()) << c.what;
    if (x) {
        EXPECT_DOUBLE_EQ(x->x, c.expected->x) << c.what;
        EXPECT_DOUBLE_EQ(x->y, c.expected->y) << c.what;
    }
}

// Sharing an end is not a crossing, which matters because neighbouring edges of a contour share a
// vertex. Overlapping parallel segments do count, and report an end: (0, 0) when they run the same
// way, (5, 0) when they run opposite ways.
INSTANTIATE_TEST_SUITE_P(
    cases, segment_crossings,
    testing::Values(crossing_case{"crossing", {0, 0}, {10, 10}, {10, 0}, {0, 10}, point2{5, 5}},
                    crossing_case{"touching at an end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, std::nullopt},
                    crossing_case{"apart", {0, 0}, {1, 0}, {2, 1}, {2, 5}, std::nullopt},
                    crossing_case{"same segment, same direction", {0, 0}, {5, 0}, {0.01, 0}, {5.01, 0}, point2{0, 0}},
                    crossing_case{"same segment, opposite direction", {0, 0}, {5, 0}, {5, 0}, {0, 0}, point2{5, 0}},
                    crossing_case{"parallel, apart", {0, 0}, {5, 0}, {0, 1}, {5, 1}, std::nullopt}));

TEST(untangle, a_bow_tie_has_its_crossing_vertex_nudged_past_the_crossing)
{
    contour c = make_contour({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    EXPECT_EQ(c.untangle(), untangle_moved);
    // The vertex goes from (10, 0) towards the crossing at (5, 5) and 5% beyond it: 10 - 1.05 * 5
    // = 4.75 and 0 + 1.05 * 5 = 5.25.
    EXPECT_DOUBLE_EQ(c.points[2].x, 4.75);
    EXPECT_DOUBLE_EQ(c.points[2].y, 5.25);
    frame_contours e;
    e.contours = {c};
    EXPECT_EQ(e.remove_crossings(0, {}), 0) << "the contour is simple now";
}

TEST(untangle, contours_of_fewer_than_four_vertices_are_left)
{
    // Any two edges of a triangle share a vertex, so it has no pair of edges that could cross
    // strictly.
    contour c = make_contour({{0, 0}, {10, 0}, {5, 5}});
    EXPECT_EQ(c.untangle(), 0);
}

TEST(untangle, a_point_far_from_every_contour_selects_nothing)
{
    frame_contours e;
    e.contours = {make_contour({{0, 0}, {10, 10}, {10, 0}, {0, 10}})};
    // The nearest vertex, (10, 10), is about 127 pixels from (100, 100), far beyond the radius of
    // 2, so even a crossed contour is left as it was.
    EXPECT_EQ(e.remove_crossings(2.0, {100, 100}), 0);
    EXPECT_EQ(e.contours[0].points[2].x, 10);
}

TEST(untangle, a_contour_lying_on_another_is_emptied_and_removed)
{
    frame_contours e;
    const std::vector<point2> triangle = {{0, 0}, {10, 0}, {5, 8}};
    e.contours = {make_contour(triangle), make_contour(triangle)};
    EXPECT_EQ(e.remove_crossings(0, {}), untangle_emptied);
    ASSERT_EQ(e.contours.size(), 1u);
    EXPECT_EQ(e.contours[0].points.size(), 3u);
}

TEST(untangle, two_overlapping_squares_are_nudged_apart)
{
    frame_contours e;
    e.contours = {make_contour(square), make_contour({{5, 5}, {15, 5}, {15, 15}, {5, 15}})};
    const int result = e.remove_crossings(0, {});
    // The result is a set of flags: a crossing pair was met, and none remained when the work
    // ended.
    EXPECT_TRUE(result & untangle_pair_found);
    EXPECT_FALSE(result & untangle_pair_left);
    // These two edges, the right side of the first square and the top of the second, met at (10,
    // 5) before the call.
    EXPECT_FALSE(segment_crossing(e.contours[0].points[1], e.contours[0].points[2], e.contours[1].points[0],
                                  e.contours[1].points[1]));
}

} // namespace
