// The sweep cell boundary as seen in a frame: its projection along the partition direction,
// which of its edges separate two cells, polygons clipped by those edges and the overlay's
// bands.
#include "reslice/multi_sweeps.h"
#include "segmentation/sweep_boundary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Frame pixels are world centimetres times 10 in the plane z = 0.
frame_plane flat_plane()
{
    // The three corners fix the plane by its origin and one point along each axis. The mapping to
    // pixels drops z, so points must already lie in the plane when they reach it: (1, 1, 0)
    // becomes (10, 10).
    return {{point3{0, 0, 0}, point3{1, 0, 0}, point3{0, 1, 0}},
            [](const point3& p) { return point2{p.x * 10.0, p.y * 10.0}; }};
}

// Two sweeps; the first holds frames 0 to 4 and the cell of the unit square lifted to z = 3,
// whose edge x = 1 separates it from the second sweep's cell.
multi_sweeps two_sweeps(point3 direction, bool reversed_edge)
{
    multi_sweeps sweeps;
    // Each sweep is added with its last frame, 4 and then 9, so frame 2 used by the tests belongs
    // to the first sweep and frame 7 to the second.
    sweeps.add_sweep(4);
    sweeps.add_sweep(9);
    sweeps.sweeps[0].cell = {{0, 0, 3}, {1, 0, 3}, {1, 1, 3}, {0, 1, 3}};
    sweeps.sweeps[0].direction = direction;
    // Dividing segments are stored as pairs of points. The reversed pair runs against the cell's
    // own edge, to show that the match does not depend on direction.
    sweeps.dividing_segments = reversed_edge ? std::vector<point3>{{1, 1, 3}, {1, 0, 3}}
                                             : std::vector<point3>{{1, 0, 3}, {1, 1, 3}};
    return sweeps;
}

// Shoelace formula. The modulo joins the last point to the first, and the absolute value makes the
// result independent of the winding; the 10 x 10 square sums to 200 and gives 100. An empty
// polygon gives 0.
double polygon_area(const std::vector<point2>& p)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i)
        twice += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return std::fabs(twice) / 2.0;
}

TEST(sweep_boundary, projection_moves_the_cell_into_the_plane_and_marks_separating_edges_either_way)
{
    struct projection_case {
        point3 direction;
        bool reversed_edge;
        std::vector<boundary_vertex> want;
    };
    // A vertex's flag describes the edge that starts there. The separating edge runs from (10, 0)
    // to (10, 10), so (10, 0) carries it; once the order is reversed the same edge starts at (10,
    // 10), and the flag is expected there.
    const std::vector<projection_case> cases{
        {{0, 0, 1}, false, {{0, 0, false}, {10, 0, true}, {10, 10, false}, {0, 10, false}}},
        {{0, 0, 1}, true, {{0, 0, false}, {10, 0, true}, {10, 10, false}, {0, 10, false}}},
        // Against the normal: reversed, each vertex keeping the flag of the edge starting at it.
        {{0, 0, -1}, false, {{0, 10, false}, {10, 10, true}, {10, 0, false}, {0, 0, false}}},
        // Slanted: every point slides 3 cm along x on its way down.
        {{1, 0, 1}, false, {{-30, 0, false}, {-20, 0, true}, {-20, 10, false}, {-30, 10, false}}},
    };
    for (const projection_case& c : cases) {
        const std::vector<boundary_vertex> got = project_sweep_boundary(two_sweeps(c.direction, c.reversed_edge), 2,
                                                                        flat_plane());
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.want[i].x, 1e-9) << i;
            EXPECT_NEAR(got[i].y, c.want[i].y, 1e-9) << i;
            EXPECT_EQ(got[i].shared, c.want[i].shared) << i;
        }
    }
}

TEST(sweep_boundary, a_direction_in_the_plane_is_nudged_and_no_vertex_is_ever_nan)
{
    // The first two directions run parallel to the plane and would never meet it, and the last has
    // no length. Projecting along any of them as it stands would divide by zero.
    for (const point3 direction : {point3{1, 0, 0}, point3{0, 1, 0}, point3{0, 0, 0}}) {
        const std::vector<boundary_vertex> got = project_sweep_boundary(two_sweeps(direction, false), 2, flat_plane());
        ASSERT_EQ(got.size(), 4u);
        for (const boundary_vertex& v : got)
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
    frame_plane flat = flat_plane();
    // Three equal corners span no plane and give no normal, so there is nothing to project onto.
    flat.corners = {point3{}, point3{}, point3{}};
    EXPECT_TRUE(project_sweep_boundary(two_sweeps({0, 0, 1}, false), 2, flat).empty()) << "no plane, no boundary";
}

TEST(sweep_boundary, cells_without_two_boundary_points_give_nothing)
{
    multi_sweeps sweeps = two_sweeps({0, 0, 1}, false);
    EXPECT_TRUE(project_sweep_boundary(sweeps, 7, flat_plane()).empty()) << "the second sweep has no cell";
    // A single point has no edge, so even the sweep that does have a cell yields no boundary.
    sweeps.sweeps[0].cell.resize(1);
    EXPECT_TRUE(project_sweep_boundary(sweeps, 2, flat_plane()).empty());
}

TEST(sweep_boundary, clipping_cuts_only_along_shared_edges)
{
    const std::vector<point2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct clip_case {
        const char* name;
        std::vector<boundary_vertex> boundary;
        // The result alone does not tell inside from outside, since both leave it false; the count
        // does, with 4 points kept in one case and 0 in the other.
        bool cut;
        std::size_t count;
        double area;
    };
    // The boundaries run counter-clockwise and keep what lies to the left of a shared edge. The
    // edge going up at x = 5 keeps half of the square, 5 * 10 = 50, and adding the edge at y = 5
    // leaves 5 * 5 = 25. With the flag off, the same edge at x = 5 cuts nothing.
    const std::vector<clip_case> cases{
        {"halved", {{5, -100, true}, {5, 100, false}, {-100, 100, false}}, true, 4, 50.0},
        {"outer border only", {{5, -100, false}, {5, 100, false}, {-100, 100, false}}, false, 4, 100.0},
        {"wholly outside", {{-5, -100, true}, {-5, 100, false}, {-100, 100, false}}, false, 0, 0.0},
        {"wholly inside", {{50, -100, true}, {50, 100, false}, {-100, 100, false}}, false, 4, 100.0},
        {"corner cut by two edges", {{5, -100, true}, {5, 5, true}, {-100, 5, false}}, true, 4, 25.0},
    };
    for (const clip_case& c : cases) {
        std::vector<point2> polygon = square;
        // Starts at a value that no case expects, so a call that failed to set the count would be
        // noticed, also where nothing is cut.
        std::size_t count = 99;
        EXPECT_EQ(clip_to_boundary(polygon, c.boundary, count), c.cut) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(polygon.size(), count) << c.name;
        EXPECT_DOUBLE_EQ(polygon_area(polygon), c.area) << c.name;
    }
}

TEST(sweep_boundary, the_overlay_frames_an_outside_view_and_bands_a_cut_one)
{
    const std::vector<boundary_vertex> cut{{5, -100, true}, {5, 100, false}, {-100, 100, false}};
    // The view spans 0 to 10 in both directions at zoom 2. The band starts at the cut edge x = 5
    // and reaches 20 / 2 = 10 frame pixels outwards, to x = 15, while its opacity goes from 1.0 in
    // the first strip to 0.1 in the last.
    const sweep_overlay banded = sweep_overlay_geometry(cut, 0, 0, 10, 10, 2.0);
    EXPECT_FALSE(banded.outside);
    ASSERT_EQ(banded.bands.size(), 10u) << "one cut edge, ten strips";
    EXPECT_DOUBLE_EQ(banded.bands.front().opacity, 1.0);
    EXPECT_NEAR(banded.bands.back().opacity, 0.1, 1e-12);
    for (const band_quad& band : banded.bands)
        for (const point2& p : band.corners)
            EXPECT_GE(p.x, 5.0 - 1e-9) << "the band lies outside the kept part";
    EXPECT_NEAR(banded.bands.back().corners[2].x, 15.0, 1e-9) << "20 screen pixels at zoom 2";

    const sweep_overlay outside =
        sweep_overlay_geometry({{-5, -100, true}, {-5, 100, false}, {-100, 100, false}}, 0, 0, 10, 10, 1.0);
    EXPECT_TRUE(outside.outside);
    EXPECT_TRUE(outside.bands.empty());
    // The shared edge at x = 50 lies beyond the view, which is wholly in the kept part, so the
    // overlay has neither a frame nor bands to show.
    const sweep_overlay inside =
        sweep_overlay_geometry({{50, -100, true}, {50, 100, false}, {-100, 100, false}}, 0, 0, 10, 10, 1.0);
    EXPECT_FALSE(inside.outside);
    EXPECT_TRUE(inside.bands.empty());
}

} // namespace
