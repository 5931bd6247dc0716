// Plane cuts: the chained contours of a cut and the crossing columns of each pixel row, on a
// sphere (against the analytic circle) and on small meshes that show each rule.
#include "sphere_model.h"

#include "segmentation/contour_object.h"
#include "surfaces/surface_interp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The plane z = height; its pixels are the world x and y as they are.
surface_cut_plane plane_at(double height)
{
    surface_cut_plane plane;
    // The plane is the set of points where normal · p + constant is zero, so a plane at height 5
    // needs the constant -5.
    plane.normal = {0, 0, 1};
    plane.constant = -height;
    // The mapping takes a whole batch of points at a time and must fill count entries of out.
    plane.to_plane = [](const point3* world, point3* out, int count) {
        for (int i = 0; i < count; ++i)
            out[i] = {world[i].x, world[i].y, world[i].z};
    };
    return plane;
}

surface_vertex vertex_at(double x, double y, double z)
{
    surface_vertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

surface_interp surface_of(std::vector<surface_mesh> meshes)
{
    return surface_interp(0, "Object 0", std::move(meshes));
}

// A triangle whose cut with z = 0 runs along column x from row y0 to row y1.
void add_vertical_cut(surface_mesh& mesh, double x, double y0, double y1)
{
    // The index of the first new vertex must be taken before the vertices are added, so that
    // several cuts can share one mesh.
    const auto base = static_cast<std::int32_t>(mesh.vertices.size());
    // The corners are placed so that the two crossing edges have their midpoints at z = 0 on rows
    // y0 and y1. For 2.5 and 7.5 the upper corners are at y = 0 and 10 and the lower one at y = 5,
    // so the edges cross at 2.5 and 7.5.
    mesh.vertices.push_back(vertex_at(x, 2 * y0 - (y0 + y1) / 2, 1));
    mesh.vertices.push_back(vertex_at(x, 2 * y1 - (y0 + y1) / 2, 1));
    mesh.vertices.push_back(vertex_at(x, (y0 + y1) / 2, -1));
    mesh.triangles.push_back({base, base + 1, base + 2, 0});
}

TEST(surface_plane_cut, a_sphere_cuts_into_one_closed_circle)
{
    const double cx = 50, cy = 40, r = 20, height = 5;
    const surface_interp s = surface_of({sphere_mesh(cx, cy, 0, r, 90, 180)});
    // A tolerance of zero keeps all the points of the cut, which the count further down relies on.
    const auto cut = s.plane_contour(plane_at(height), 0.0);
    ASSERT_EQ(cut->contours.size(), 1u);
    EXPECT_TRUE(cut->contours[0].closed);
    EXPECT_EQ(cut->frame, -1);
    // The radius of the circle at this height: the root of 400 - 25, about 19.36.
    const double circle = std::sqrt(r * r - height * height);
    const double sagitta = r * (1 - std::cos(M_PI / 90));  // of the sphere's longest edges
    for (const point2& p : cut->contours[0].points) {
        const double d = std::hypot(p.x - cx, p.y - cy);
        // The mesh's edges are chords inside the sphere, so a cut point can't lie outside the
        // circle; it may lie inside by a little, here at most 2 x 0.012.
        EXPECT_LE(d, circle + 1e-9);
        EXPECT_GE(d, circle - 2 * sagitta);
    }
    EXPECT_GT(cut->contours[0].points.size(), 150u);
    EXPECT_LT(s.plane_contour(plane_at(height), 0.5)->contours[0].points.size(), cut->contours[0].points.size())
        << "simplified by the tolerance";
    // At height 21 the plane misses the sphere of radius 20, and the result is an empty list, not
    // a null pointer.
    EXPECT_TRUE(s.plane_contour(plane_at(r + 1), 0.1)->contours.empty());
}

TEST(surface_plane_cut, the_rows_of_a_sphere_cross_at_the_circle)
{
    const double cx = 50, cy = 40, r = 20;
    const surface_interp s = surface_of({sphere_mesh(cx, cy, 0, r, 90, 180)});
    for (const int step : {1, 2}) {
        // Row k is taken at y = k x step, and the columns are divided by step too. With step 2,
        // row 20 passes through the centre at y = 40 and crosses at (50 - 20)/2 = 15 and (50 +
        // 20)/2 = 35.
        const row_crossings rows = s.intersection(plane_at(0), 100, step);
        ASSERT_EQ(rows.rows.size(), 100u);
        for (int row = 0; row < 100; ++row) {
            const double dy = row * step - cy;
            // Close to the top and bottom of the circle a row may or may not meet the polygon, so
            // only rows clearly beyond the radius are required to be empty.
            if (std::fabs(dy) >= r - 0.5) {
                if (std::fabs(dy) > r) {
                    EXPECT_TRUE(rows.rows[row].empty()) << row;
                }
                continue;
            }
            ASSERT_EQ(rows.rows[row].size(), 2u) << "row " << row << " step " << step;
            const double half = std::sqrt(r * r - dy * dy);
            // Columns are whole numbers, so a difference of up to one pixel is allowed.
            EXPECT_NEAR(rows.rows[row][0], (cx - half) / step, 1.0) << row;
            EXPECT_NEAR(rows.rows[row][1], (cx + half) / step, 1.0) << row;
        }
    }
}

TEST(surface_plane_cut, vertices_on_the_plane_count_as_below)
{
    surface_mesh mesh;
    // One corner lies on the plane and two lie below. Were the first counted as above, its two
    // edges would cross and give a cut of no length.
    mesh.vertices = {vertex_at(0, 0, 0), vertex_at(1, 0, -1), vertex_at(0, 1, -1)};
    mesh.triangles = {{0, 1, 2, 0}};
    const surface_interp s = surface_of({mesh});
    EXPECT_TRUE(s.plane_contour(plane_at(0), 0.1)->contours.empty());
    EXPECT_TRUE(s.intersection(plane_at(0), 10, 1).rows[0].empty());
}

TEST(surface_plane_cut, an_open_surface_gives_an_open_cut_grown_both_ways)
{
    // Only the half sphere with y above its centre: the cut at z = 0 runs from one rim to the other.
    surface_mesh half = sphere_mesh(0, 0, 0, 10, 18, 36);
    // A triangle is kept by the sign of its corners' summed y, which leaves a rim close to y = 0.
    std::vector<surface_triangle> kept;
    for (const surface_triangle& t : half.triangles)
        if (half.vertices[t.index0].y + half.vertices[t.index1].y + half.vertices[t.index2].y > 0)
            kept.push_back(t);
    // Start the list in the middle of the arc, so that the chain must also grow backwards.
    std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2), kept.end());
    half.triangles = kept;
    const surface_interp s = surface_of({half});
    // The height of 0.3 takes the plane between two rings of vertices instead of through the ring
    // at the equator.
    const auto cut = s.plane_contour(plane_at(0.3), 0.0);
    ASSERT_EQ(cut->contours.size(), 1u);
    const contour& c = cut->contours[0];
    EXPECT_FALSE(c.closed);
    EXPECT_LT(std::fabs(c.points.front().y), 1.0);
    EXPECT_LT(std::fabs(c.points.back().y), 1.0);
    // The ends should be almost a diameter of 20 apart; a chain grown one way only from the middle
    // would span about half of that.
    EXPECT_GT(std::fabs(c.points.front().x - c.points.back().x), 15.0) << "from one rim to the other";
}

TEST(surface_plane_cut, short_cuts_and_the_meshes_keys)
{
    surface_mesh loop;  // the same triangle twice, opposite windings: a closed loop of two points
    loop.vertices = {vertex_at(0, 0, 1), vertex_at(1, 0, -1), vertex_at(0, 1, -1)};
    loop.triangles = {{0, 1, 2, 0}, {0, 2, 1, 0}};
    // Both triangles cross the same two edges, so the chain closes after two points; such a loop
    // encloses nothing and is dropped.
    EXPECT_TRUE(surface_of({loop}).plane_contour(plane_at(0), 0.0)->contours.empty());

    surface_mesh single = loop;
    // With one triangle left, the same two points form an open contour, which is kept.
    single.triangles.resize(1);
    const auto one = surface_of({single}).plane_contour(plane_at(0), 0.0);
    ASSERT_EQ(one->contours.size(), 1u);
    EXPECT_FALSE(one->contours[0].closed);
    EXPECT_EQ(one->contours[0].points.size(), 2u);

    // Two meshes numbering their vertices alike, far apart: their cuts stay apart.
    surface_mesh far = single;
    // Both meshes use the vertex indices 0 to 2, so chaining by indices alone across meshes would
    // join cuts that lie 100 apart.
    for (surface_vertex& v : far.vertices)
        v.x += 100;
    EXPECT_EQ(surface_of({single, far}).plane_contour(plane_at(0), 0.0)->contours.size(), 2u);
}

TEST(surface_plane_cut, odd_rows_drop_a_double_or_copy_the_row_before)
{
    surface_mesh mesh;
    // Columns 3 and 3.2 both round to 3, which makes the double; the cut at column 9 overlaps the
    // others on row 7 only.
    add_vertical_cut(mesh, 3, 2.5, 7.5);
    add_vertical_cut(mesh, 3.2, 2.5, 7.5);
    add_vertical_cut(mesh, 7, 2.5, 7.5);
    add_vertical_cut(mesh, 9, 6.5, 9.5);
    const row_crossings rows = surface_of({mesh}).intersection(plane_at(0), 12, 1);
    // These rows cross at 3, 3 and 7. An odd count can't be paired into inside spans, so one of
    // the equal columns is dropped.
    for (int row = 3; row <= 6; ++row)
        EXPECT_EQ(rows.rows[row], (std::vector<std::int32_t>{3, 7})) << row;
    // Four crossings are an even count, so here the double stays.
    EXPECT_EQ(rows.rows[7], (std::vector<std::int32_t>{3, 3, 7, 9})) << "row 7.5 ends three cuts, row 6.5 starts one";
    EXPECT_EQ(rows.rows[8], rows.rows[7]) << "a single crossing takes the row before";
    // Row 9 again has a single crossing and copies row 8, itself a copy, so a row can be passed on
    // more than once.
    EXPECT_EQ(rows.rows[9], rows.rows[7]);
    EXPECT_TRUE(rows.rows[10].empty());

    surface_mesh lone;
    add_vertical_cut(lone, 4, 0, 2);
    // The cut starts on row 0 with a single crossing, and with no earlier row to copy the row is
    // left empty.
    EXPECT_TRUE(surface_of({lone}).intersection(plane_at(0), 3, 1).rows[0].empty()) << "nothing before row 0";
}

TEST(surface_plane_cut, flat_and_unmappable_segments_store_nothing)
{
    surface_mesh flat;  // its cut runs along row 5
    // All corners have y = 5, so the segment runs from column 4 to column 0 without passing from
    // one row to another.
    flat.vertices = {vertex_at(0, 5, 1), vertex_at(8, 5, -1), vertex_at(0, 5, -1)};
    flat.triangles = {{0, 1, 2, 0}};
    const row_crossings along = surface_of({flat}).intersection(plane_at(0), 10, 1);
    for (const auto& row : along.rows)
        EXPECT_TRUE(row.empty());

    surface_mesh mesh;
    add_vertical_cut(mesh, 3, 2.5, 7.5);
    surface_cut_plane broken = plane_at(0);
    broken.to_plane = [](const point3*, point3* out, int count) {
        // The columns are not numbers and the second row is far beyond the range; neither may end
        // up as a stored crossing.
        for (int i = 0; i < count; ++i)
            out[i] = {std::numeric_limits<double>::quiet_NaN(), 1e300 * i, 0};
    };
    for (const auto& row : surface_of({mesh}).intersection(broken, 10, 1).rows)
        EXPECT_TRUE(row.empty());
    add_vertical_cut(mesh, 5, 2.5, 7.5);
    surface_cut_plane huge = plane_at(0);
    huge.to_plane = [](const point3*, point3* out, int count) {
        // The two cuts give four points, a pair for each segment. Both segments run from row 0 to
        // row 9, the first far to the left and the second far to the right, so row 4 meets both.
        for (int i = 0; i < count; ++i)
            out[i] = {i < 2 ? -1e300 : 1e300, i % 2 == 0 ? 0.0 : 9.0, 0};
    };
    // The lower limit is -most, one above the smallest 32-bit value.
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(surface_of({mesh}).intersection(huge, 10, 1).rows[4], (std::vector<std::int32_t>{-most, most}))
        << "columns beyond the int range are held to it";
    // Asking for no rows is allowed and gives an empty result.
    EXPECT_TRUE(surface_of({mesh}).intersection(plane_at(0), 0, 1).rows.empty());
}

} // namespace
