// Where a plane cuts a frame slab, ordering the cut into a polygon, clipping it, its extremes,
// scan conversion and the merging of crossing lists.
#include "reslice/crossing_list.h"
#include "reslice/polygon_scan.h"
#include "reslice/slab_polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// A frame of 100 x 80 pixels of 0.1 x 0.2 cm: 10 cm x 16 cm.
const slab_frame frame{100, 80, 0.1, 0.2};

double polygon_area(const plane_vertex* v, int count)
{
    double twice = 0;
    for (int i = 0; i < count; ++i) {
        const plane_vertex& a = v[i];
        const plane_vertex& b = v[(i + 1) % count];
        twice += a.s * b.t - b.s * a.t;
    }
    return std::abs(twice) / 2;
}

struct cut {
    int count = 0;
    plane_vertex v[polygon_capacity];
};

cut cut_and_order(const point3& O, const point3& U, const point3& V, double h)
{
    cut c;
    slab_edge_entries edges;
    edges.fill(-1);
    c.count = intersect_plane_with_frame(frame, O, U, V, c.v, edges, h);
    c.count = order_intersections(c.v, edges, c.count);
    return c;
}

// Consecutive vertices of an ordered convex polygon turn one way only.
bool turns_one_way(const plane_vertex* v, int count)
{
    int positive = 0, negative = 0;
    for (int i = 0; i < count; ++i) {
        const plane_vertex& a = v[i];
        const plane_vertex& b = v[(i + 1) % count];
        const plane_vertex& c = v[(i + 2) % count];
        const double cross = (b.s - a.s) * (c.t - b.t) - (b.t - a.t) * (c.s - b.s);
        positive += cross > 1e-9;
        negative += cross < -1e-9;
    }
    return positive == 0 || negative == 0;
}

TEST(slab_polygons, plane_in_the_frame_gives_the_frame_rectangle)
{
    // The frame's own plane, in steps of one pixel: the cut is the rectangle, on the 4 z edges.
    const cut c = cut_and_order({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.5);
    ASSERT_EQ(c.count, 4);
    EXPECT_TRUE(turns_one_way(c.v, c.count));
    // The slab's sides stop 0.00001 cm short of the frame's far edges.
    EXPECT_NEAR(polygon_area(c.v, c.count), 100.0 * 80.0, 0.05);
}

TEST(slab_polygons, cuts_have_their_analytic_area)
{
    const double h = 0.3;
    struct row {
        const char* name;
        point3 O, U, V;
        double area;  // in plane coordinates
    };
    const std::vector<row> rows = {
        // Perpendicular to the frame along x at row 40: a 10 cm x 2h strip, U one pixel along x, V 0.1 cm along z.
        {"perpendicular along x", {0, 40, -1}, {1, 0, 0}, {0, 0, 0.1}, 100.0 * (2 * h / 0.1)},
        // Perpendicular along y at column 30.
        {"perpendicular along y", {30, 0, -1}, {0, 1, 0}, {0, 0, 0.1}, 80.0 * (2 * h / 0.1)},
        // Tilted about the frame's x axis by 45 degrees: the strip widens by 1/sin 45 along V.
        {"tilted 45 degrees", {0, 40, 0}, {1, 0, 0}, {0, std::sqrt(0.5) * 0.1 / 0.2, std::sqrt(0.5) * 0.1},
         100.0 * (2 * h / (std::sqrt(0.5) * 0.1))},
        // Parallel to the frame inside the slab: the whole rectangle.
        {"parallel inside", {0, 0, 0.1}, {1, 0, 0}, {0, 1, 0}, 8000.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const cut c = cut_and_order(r.O, r.U, r.V, h);
        ASSERT_GE(c.count, 3);
        EXPECT_TRUE(turns_one_way(c.v, c.count));
        EXPECT_NEAR(polygon_area(c.v, c.count), r.area, r.area * 1e-3);
    }
}

TEST(slab_polygons, parallel_plane_outside_the_slab_cuts_nothing)
{
    const cut c = cut_and_order({0, 0, 0.5}, {1, 0, 0}, {0, 1, 0}, 0.3);
    EXPECT_EQ(c.count, 0);
}

TEST(slab_polygons, plane_through_an_edge_or_corner_still_orders_into_a_closed_polygon)
{
    // Through the slab's edge at x = 0, z = +h (edge 5) and the opposite edge at x = W', z = -h:
    // vertices repeat where the plane meets edges at the same point.
    const double h = 0.25;
    const double W = frame.width * frame.sx - 0.00001;
    const cut through_edges = cut_and_order({0, 0, h}, {0, 1, 0}, {W / frame.sx, 0, -2 * h}, h);
    ASSERT_EQ(through_edges.count, 4);
    EXPECT_TRUE(turns_one_way(through_edges.v, through_edges.count));
    // The plane holds the whole diagonal of the slab: its area is the frame height by the diagonal.
    EXPECT_NEAR(polygon_area(through_edges.v, through_edges.count), 80.0, 0.05);

    // A plane touching the slab at its corner (0, 0, -h) only (world normal (1, 1, 1)): three
    // edges report the same point, which is kept once.
    const cut corner = cut_and_order({0, 0, -h}, {1 / frame.sx, -1 / frame.sy, 0}, {1 / frame.sx, 0, -1}, h);
    EXPECT_EQ(corner.count, 1);
    for (int i = 0; i < corner.count; ++i) {
        EXPECT_NEAR(corner.v[i].s, 0, 1e-6);
        EXPECT_NEAR(corner.v[i].t, 0, 1e-6);
    }
}

TEST(slab_polygons, ordering_without_any_edge_entry_zeroes_the_vertices)
{
    plane_vertex v[3] = {{1, 2}, {3, 4}, {5, 6}};
    slab_edge_entries edges;
    edges.fill(-1);
    order_intersections(v, edges, 3);
    for (const plane_vertex& p : v) {
        EXPECT_EQ(p.s, 0);
        EXPECT_EQ(p.t, 0);
    }
}

std::vector<plane_vertex> square(double s0, double t0, double side)
{
    return {{s0, t0}, {s0 + side, t0}, {s0 + side, t0 + side}, {s0, t0 + side}};
}

TEST(slab_polygons, clipping_cases)
{
    const std::vector<plane_vertex> clip = square(0, 0, 10);
    struct row {
        const char* name;
        std::vector<plane_vertex> polygon;
        int count;
        double area;
    };
    const std::vector<row> rows = {
        {"inside", square(2, 2, 3), 4, 9},
        {"outside", square(20, 20, 3), 0, 0},
        {"overlapping a corner", square(8, 8, 4), 4, 4},
        {"covering", square(-5, -5, 30), 4, 100},
        {"triangle across an edge", {{5, 5}, {15, 5}, {5, 8}}, 4, 0.5 * 10 * 3 - 0.5 * 5 * 1.5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        plane_vertex v[polygon_capacity];
        std::copy(r.polygon.begin(), r.polygon.end(), v);
        const int count = clip_intersection_to_poly(v, static_cast<int>(r.polygon.size()), clip.data(), 4);
        EXPECT_EQ(count, r.count);
        EXPECT_NEAR(polygon_area(v, count), r.area, 1e-9);
    }
    // Wholly inside: unchanged, same order.
    plane_vertex inside[polygon_capacity];
    const std::vector<plane_vertex> original = square(2, 2, 3);
    std::copy(original.begin(), original.end(), inside);
    ASSERT_EQ(clip_intersection_to_poly(inside, 4, clip.data(), 4), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(inside[i].s, original[i].s);
        EXPECT_EQ(inside[i].t, original[i].t);
    }
}

TEST(slab_polygons, vertex_on_a_clip_edge_is_kept_from_inside_and_dropped_from_outside)
{
    const std::vector<plane_vertex> clip = square(0, 0, 10);
    // Inside, then a vertex exactly on the edge s = 10, then back inside.
    plane_vertex from_inside[polygon_capacity] = {{5, 2}, {10, 5}, {5, 8}};
    const int kept = clip_intersection_to_poly(from_inside, 3, clip.data(), 4);
    EXPECT_NEAR(polygon_area(from_inside, kept), 15, 1e-9);
    EXPECT_TRUE(std::any_of(from_inside, from_inside + kept,
                            [](const plane_vertex& v) { return v.s == 10 && v.t == 5; }));
    // Outside, then on the edge: the edge vertex is emitted only as the crossing of the next edge.
    plane_vertex from_outside[polygon_capacity] = {{15, 2}, {10, 5}, {15, 8}};
    EXPECT_EQ(clip_intersection_to_poly(from_outside, 3, clip.data(), 4), 0);
}

TEST(slab_polygons, y_extremes_report_the_first_of_equal_vertices)
{
    const plane_vertex v[5] = {{0, 1}, {1, 0}, {2, 0}, {3, 4}, {4, 4}};
    int lowest = -1, highest = -1;
    polygon_y_extremes(v, 5, lowest, highest);
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 3);
}

TEST(slab_polygons, scan_conversion_covers_the_pixels_inside)
{
    // A square from (0.5, 0.5) to (4.5, 3.5) covers columns 1..4 of rows 1..3.
    const std::vector<plane_vertex> sq = {{0.5, 0.5}, {4.5, 0.5}, {4.5, 3.5}, {0.5, 3.5}};
    std::vector<std::array<int, 3>> spans;
    scan_polygon(sq.data(), 4, [&](int r, int first, int last) { spans.push_back({r, first, last}); });
    EXPECT_EQ(spans, (std::vector<std::array<int, 3>>{{1, 1, 4}, {2, 1, 4}, {3, 1, 4}}));
    // A triangle: rows narrow with t; the count of pixels matches its area roughly.
    const std::vector<plane_vertex> triangle = {{0, 0}, {40, 0}, {0, 40}};
    int pixels = 0;
    scan_polygon(triangle.data(), 3, [&](int, int first, int last) { pixels += last - first + 1; });
    EXPECT_NEAR(pixels, 800, 45);
}

// The pixels a scan covers, as (column, row) pairs.
using pixel_set = std::set<std::pair<int, int>>;

pixel_set by_rows(const std::vector<plane_vertex>& v)
{
    pixel_set pixels;
    scan_polygon(v.data(), static_cast<int>(v.size()), [&](int r, int first, int last) {
        for (int c = first; c <= last; ++c)
            pixels.insert({c, r});
    });
    return pixels;
}

pixel_set by_columns(const std::vector<plane_vertex>& v)
{
    pixel_set pixels;
    scan_polygon_by_columns(v.data(), static_cast<int>(v.size()), [&](int c, int first, int last) {
        for (int r = first; r <= last; ++r)
            pixels.insert({c, r});
    });
    return pixels;
}

// The convex hull, counter-clockwise, without collinear points (monotone chain).
std::vector<plane_vertex> convex_hull(std::vector<plane_vertex> p)
{
    std::sort(p.begin(), p.end(), [](const plane_vertex& a, const plane_vertex& b) {
        return a.s < b.s || (a.s == b.s && a.t < b.t);
    });
    auto turn = [](const plane_vertex& o, const plane_vertex& a, const plane_vertex& b) {
        return (a.s - o.s) * (b.t - o.t) - (a.t - o.t) * (b.s - o.s);
    };
    std::vector<plane_vertex> hull(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p[i]) <= 0)
            --k;
        hull[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], p[i]) <= 0)
            --k;
        hull[k++] = p[i];
    }
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

TEST(slab_polygons, column_scan_covers_the_pixels_of_the_row_scan)
{
    struct row {
        const char* name;
        std::vector<plane_vertex> polygon;
    };
    const row rows[] = {
        // Edges on whole pixels: the lowest and highest rows and the smallest column are out,
        // the largest column is in, whichever way the polygon is scanned.
        {"square on whole pixels", {{1, 1}, {4, 1}, {4, 3}, {1, 3}}},
        {"square between pixels", {{0.5, 0.5}, {4.5, 0.5}, {4.5, 3.5}, {0.5, 3.5}}},
        {"thin tilted strip", {{10.2, 0.3}, {13.7, 0.9}, {3.1, 60.4}, {-0.4, 59.8}}},
        {"strip the other way", {{0.25, 0.1}, {2.9, 0.4}, {40.6, 50.3}, {37.8, 50.1}}},
        {"triangle", {{0, 0}, {40, 0}, {0, 40}}},
        {"hexagon", {{5.3, 0.2}, {9.9, 2.7}, {10.4, 7.1}, {6.2, 11.8}, {1.1, 9.3}, {0.6, 3.3}}},
        {"polygon within one pixel", {{2.1, 2.2}, {2.8, 2.3}, {2.5, 2.9}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const pixel_set expected = by_rows(r.polygon);
        EXPECT_EQ(by_columns(r.polygon), expected);
        // Listed the other way round, the polygon covers the same pixels.
        std::vector<plane_vertex> reversed(r.polygon.rbegin(), r.polygon.rend());
        EXPECT_EQ(by_columns(reversed), expected);
    }
    EXPECT_EQ(by_columns(rows[0].polygon), (pixel_set{{2, 2}, {3, 2}, {4, 2}}));
}

// Random convex polygons (the hull of random points), thin strips among them. Pixels that
// an inexact slope puts exactly on an edge are decided by rounding, so the corners are not
// placed on whole pixels here; the cases above cover edges through pixel centres.
TEST(slab_polygons, column_scan_matches_the_row_scan_on_random_polygons)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-2.0, 40.0);
    std::uniform_real_distribution<double> narrow(0.0, 3.0);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<plane_vertex> points(3 + trial % 6);
        for (plane_vertex& p : points) {
            p.t = coordinate(random);
            p.s = trial % 2 ? narrow(random) + p.t / 8 : coordinate(random);
        }
        const std::vector<plane_vertex> hull = convex_hull(points);
        if (hull.size() < 3)
            continue;
        SCOPED_TRACE(trial);
        EXPECT_EQ(by_columns(hull), by_rows(hull));
    }
}

TEST(slab_polygons, only_polygons_taller_than_wide_are_scanned_by_columns)
{
    const std::vector<plane_vertex> tall = {{0, 0}, {2, 0}, {2, 9}, {0, 9}};
    const std::vector<plane_vertex> wide = {{0, 0}, {9, 0}, {9, 2}, {0, 2}};
    EXPECT_TRUE(polygon_is_tall(tall.data(), 4));
    EXPECT_FALSE(polygon_is_tall(wide.data(), 4));
}

crossing_list list_of(std::vector<std::vector<std::int32_t>> rows)
{
    crossing_list list;
    for (const auto& row : rows) {
        list.counts.push_back(static_cast<std::int32_t>(row.size()));
        list.rows.push_back(row);
    }
    return list;
}

TEST(crossing_lists, appending_keeps_each_surfaces_pairs)
{
    crossing_list target = list_of({{1, 4}, {}, {2, 3}});
    add_intersections(target, list_of({{6, 9}, {0, 2}, {}}));
    EXPECT_EQ(target.counts, (std::vector<std::int32_t>{4, 2, 2}));
    EXPECT_EQ(target.rows[0], (std::vector<std::int32_t>{1, 4, 6, 9}));
    EXPECT_EQ(target.rows[1], (std::vector<std::int32_t>{0, 2}));
    free_intersections(target);
    EXPECT_TRUE(target.empty());
}

TEST(crossing_lists, counts_beyond_the_arrays_are_not_read)
{
    crossing_list list = list_of({{1, 4}, {3, 5, 7}});
    list.counts[0] = 40;  // claims more than the row holds
    EXPECT_EQ(list.usable_crossings(0), 2);
    EXPECT_EQ(list.usable_crossings(1), 2);  // an unpaired crossing is dropped
    EXPECT_EQ(list.usable_crossings(2), 0);  // beyond the rows
    EXPECT_EQ(list.usable_crossings(-1), 0);
    list.counts[1] = -3;
    EXPECT_EQ(list.usable_crossings(1), 0);
}

} // namespace
