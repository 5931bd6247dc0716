// Surfaces built from the imported model: enclosed volume and centroid, every crossing along a
// line of sight (depths in mm, nearest first, duplicates at shared vertices dropped) and the
// nearest crossing on either side of a point.
#include "surface_resources_test.h"
#include "sphere_model.h"

#include "tests/support/captured_log.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_display_colouring.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Fixture whose surfaces come from a sphere placed in the imported model. The model is in
// millimetres and the surface in centimetres, so the default centre (10, 20, 30) becomes (1, 2,
// 3). Building a surface empties the model, which is why the helper fills it anew on each call.
class surface_interp_test : public surface_resources_test {
protected:

    // A sphere of radius 2 cm about (1, 2, 3) cm, as object `object`'s surface.
    std::unique_ptr<surface_interp> sphere_surface(int object, double cx = 10, double cy = 20, double cz = 30)
    {
        *res->wrl_object->read() = sphere_model(cx, cy, cz, 20, 40, 80);
        return std::make_unique<surface_interp>(1.0, 0, 0, 3, false, object, nullptr, surface_from_imported_model, -1);
    }
};

TEST_F(surface_interp_test, the_imported_sphere_encloses_its_volume_about_its_centre)
{
    const auto surface = sphere_surface(3);
    ASSERT_TRUE(surface->built());
    // The exact volume is about 33.51 cc. Flat triangles between points on the sphere enclose
    // slightly less, so the result may fall short by up to 1.675 cc but must stay below the exact
    // value.
    EXPECT_NEAR(surface->volume, 4.0 / 3.0 * M_PI * 8.0, 0.05 * 33.5) << "cc, within the tessellation's loss";
    EXPECT_LT(surface->volume, 4.0 / 3.0 * M_PI * 8.0);
    EXPECT_NEAR(surface->centroid.x, 1.0, 1e-9);
    EXPECT_NEAR(surface->centroid.y, 2.0, 1e-9);
    EXPECT_NEAR(surface->centroid.z, 3.0, 1e-9);
    EXPECT_EQ(surface->derived_from(), -1);
    EXPECT_FALSE(surface->has_thickness());
}

TEST_F(surface_interp_test, an_open_mesh_counts_only_a_token_volume)
{
    // Off the origin: an opening in a plane through it would hide from both flux estimates.
    wrl_object half = sphere_model(30, 40, 50, 20, 10, 16);
    // Dropping half of the triangles leaves a hole, so the mesh encloses nothing.
    half.triangles.resize(half.triangles.size() / 2);
    *res->wrl_object->read() = half;
    surface_interp surface(1.0, 0, 0, 3, false, 0, nullptr, surface_from_imported_model, -1);
    // The token differs from the 0 of a surface that could not be built, so the two cases can be
    // told apart.
    EXPECT_DOUBLE_EQ(surface.volume, 0.00001) << "so that the surface is kept, though it encloses nothing";
}

TEST_F(surface_interp_test, surfaces_without_their_sources_are_empty)
{
    // The first two kinds stay empty silently; an unknown kind and an import without a model each
    // log an error.
    const struct {
        int kind;
        const char* error;  // logged, or null
    } cases[] = {{surface_from_contours, nullptr}, {surface_layer, nullptr}, {7, "Unknown kind of surface 7"},
                 {surface_from_imported_model, "no imported surface"}};
    // Without this the last case could find a model to import.
    res->wrl_object->read()->clear();
    for (const auto& c : cases) {
        captured_log log;
        surface_interp surface(1.0, 0, 0, 3, false, 0, nullptr, c.kind, 1);
        EXPECT_FALSE(surface.built()) << c.kind;
        EXPECT_EQ(surface.volume, 0.0) << c.kind;
        if (c.error) {
            EXPECT_TRUE(log.contains(wxLOG_Error, c.error)) << c.kind;
        } else {
            EXPECT_EQ(log.count(wxLOG_Error), 0u) << c.kind;
        }
    }
}

TEST_F(surface_interp_test, the_import_empties_the_model_and_recognises_two_layers)
{
    wrl_object shell = sphere_model(0, 0, 0, 20, 10, 16);
    const auto v = static_cast<std::int32_t>(shell.points.size());
    const std::size_t t = shell.triangles.size();
    // Copies every point and normal, so point k of the first layer has its twin at k + v.
    for (std::int32_t k = 0; k < v; ++k) {
        shell.points.push_back(shell.points[k]);
        shell.normals.push_back(shell.normals[k]);
    }
    // The second layer has the same triangles shifted by v with two corners swapped, so triangle t
    // + i is triangle i facing the other way.
    for (std::size_t i = 0; i < t; ++i)
        shell.triangles.push_back({shell.triangles[i][1] + v, shell.triangles[i][0] + v, shell.triangles[i][2] + v});
    *res->wrl_object->read() = shell;
    surface_interp two(1.0, 0, 0, 0, false, 0, nullptr, surface_from_imported_model, -1);
    EXPECT_TRUE(two.double_layer);
    EXPECT_TRUE(res->wrl_object->read()->points.empty()) << "the model is emptied once copied";

    // The local shell is still whole, since the resource was given a copy and only that copy was
    // emptied. Index t is the first triangle of the second layer.
    shell.triangles[t][2] = 0;  // the first sampled triangle mismatches
    shell.normals.pop_back();  // fewer normals than points: computed from the triangles
    *res->wrl_object->read() = shell;
    surface_interp one(1.0, 0, 0, 0, false, 0, nullptr, surface_from_imported_model, -1);
    EXPECT_FALSE(one.double_layer);
    const surface_vertex& north = one.meshes[0].vertices[0];
    EXPECT_GT(north.nz, 0.9) << "outwards at the pole";
}

TEST_F(surface_interp_test, a_line_of_sight_lists_each_crossing_once_nearest_first)
{
    // Only object 3 gets a name; object 4 has none and is expected under its number.
    res->object->read()[3].name = "Femur";
    const auto near_sphere = sphere_surface(3);
    const auto far_sphere = sphere_surface(4, 90, 20, 30);  // 8 cm further along x
    std::vector<double> depths;
    std::vector<point3> points, normals;
    std::vector<wxString> texts;
    // Along the equator's vertex at angle 0: every crossing lies on a vertex shared by six triangles.
    const point3 near{-4, 2, 3}, far{16, 2, 3};
    // The farther sphere is described first on purpose: the nearer one's crossings must then be
    // inserted ahead of those already listed, with all four lists kept in step.
    far_sphere->describe_point(near, far, depths, points, normals, texts);
    near_sphere->describe_point(near, far, depths, points, normals, texts);
    ASSERT_EQ(depths.size(), 4u);
    // Seen from x = -4 the walls stand at x = -1, 3, 7 and 11, which is 3, 7, 11 and 15 cm away,
    // given here in mm.
    const double expected[] = {30, 70, 110, 150};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(depths[i], expected[i], 1e-9) << i;
        EXPECT_NEAR(points[i].x, near.x + expected[i] / 10, 1e-9) << i;
        EXPECT_NEAR(std::fabs(normals[i].x), 1.0, 1e-9) << "unit, along the line at the vertex " << i;
    }
    EXPECT_LT(normals[0].x, 0) << "facing the viewer";
    EXPECT_TRUE(texts[0].StartsWith("Femur (depth 30.00 mm): ")) << texts[0];
    EXPECT_TRUE(texts[2].StartsWith("Object 4 (depth 110.00 mm): ")) << texts[2];

    // The lists accumulate over calls, so they are emptied before checking that a miss adds
    // nothing.
    depths.clear();
    points.clear();
    normals.clear();
    texts.clear();
    // The sphere reaches only from y = 0 to y = 4, so a line at y = 10 misses it.
    near_sphere->describe_point({-4, 10, 3}, {16, 10, 3}, depths, points, normals, texts);
    EXPECT_TRUE(depths.empty()) << "a line that passes the sphere";
}

TEST_F(surface_interp_test, read_outs_name_the_displayed_maps_value)
{
    auto surface = sphere_surface(0);
    // With the same value at every vertex the read-out is 2.50 wherever the line crosses a
    // triangle.
    surface->meshes[0].display_value.assign(surface->meshes[0].vertices.size(), 2.5);
    // The texts are matched exactly, including the two spaces in the density line; map 8 adds
    // nothing after the depth.
    const struct {
        long map;
        const char* text;
    } cases[] = {{0, "cortical thickness 2.50 mm"}, {2, "cortical density  2.50 HU"},
                 {6, "joint space 2.50 mm"}, {7, "periosteal soft tissue density 2.50 HU"}, {8, ""}};
    for (const auto& c : cases) {
        // The lambda refers to the current row, so it is replaced on each pass and must not
        // outlive the loop.
        installed_surface_display_colouring() = [&c](const surface_interp&) {
            surface_display_colouring shown;
            shown.value_map = c.map;
            return shown;
        };
        std::vector<double> depths;
        std::vector<point3> points, normals;
        std::vector<wxString> texts;
        surface->describe_point({-4, 2.1, 3.1}, {16, 2.1, 3.1}, depths, points, normals, texts);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_TRUE(texts[0].EndsWith("mm): " + wxString(c.text))) << texts[0];
    }
    // The hook is global, so it is cleared here lest later tests call a lambda whose row is gone.
    installed_surface_display_colouring() = {};
}

TEST_F(surface_interp_test, the_nearest_crossing_may_lie_behind_the_first_point)
{
    const auto surface = sphere_surface(0);
    // The second point gives only the direction of the line. Distances are in mm and without sign,
    // positions in cm; in the last case the walls are 10 and 50 mm behind.
    const struct {
        point3 a, b;
        double distance;
        double x;
    } cases[] = {
        {{1, 2, 3}, {2, 2, 3}, 20, 3},      // from the centre: either side is 2 cm away, the first found kept
        {{0, 2, 3}, {-1, 2, 3}, 10, -1},    // inside, toward -x: the wall at x = -1 is 1 cm away
        {{4, 2, 3}, {5, 2, 3}, 10, 3},      // outside beyond +x, looking away: the wall behind at x = 3
    };
    for (const auto& c : cases) {
        curve_vertex hit;
        double distance = -1;
        ASSERT_TRUE(surface->ray_intersect(c.a, c.b, hit, distance));
        EXPECT_NEAR(distance, c.distance, 1e-9);
        // From the centre both walls are equally near, so only the distance is checked there.
        if (c.a.x != 1) {
            EXPECT_NEAR(hit.position[0], c.x, 1e-9);
        }
        EXPECT_NEAR(std::hypot(hit.nx, hit.ny, hit.nz), 1.0, 1e-9);
        EXPECT_EQ(hit.mesh, 0);
        // The line runs through mesh vertices on the sphere's x axis, so the vertex reported must
        // coincide with the crossing itself.
        EXPECT_NEAR(surface->meshes[0].vertices[hit.vertex].x, hit.position[0], 1e-9) << "the vertex hit";
    }
    curve_vertex hit;
    double distance = -1;
    EXPECT_FALSE(surface->ray_intersect({1, 9, 3}, {2, 9, 3}, hit, distance));
    // A miss leaves the caller's distance as it was.
    EXPECT_EQ(distance, -1);
}

TEST_F(surface_interp_test, the_resource_record_can_free_a_surface)
{
    // Ownership is given up here because destroy frees the object; a unique_ptr still holding it
    // would free it twice.
    auto* surface = sphere_surface(0).release();
    EXPECT_TRUE(late_bound_delete<surface_interp>::is_installed());
    late_bound_delete<surface_interp>::destroy(surface);
}

} // namespace
