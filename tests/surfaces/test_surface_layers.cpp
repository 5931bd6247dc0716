// Cortical layers from a sphere with mapped offsets and thickness: the outer layer at R + o,
// the inner at R + o - t, both as a two-layer shell; a source without its errors builds nothing.
#include "surface_resources_test.h"
#include "sphere_model.h"

#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double radius = 2.0;  // cm
// Both are in mm while the radius and the vertices are in cm, hence the divisions by 10 in the
// expected radii.
constexpr double offset_mm = 1.0, thickness_mm = 3.0;

// Stores a source sphere with thickness, offset and joint maps as surface 1, from which layer()
// derives a new surface. A test must set the thickness resources, or edit the source, before it
// calls layer().
class surface_layers_test : public surface_resources_test {
protected:
    surface_layers_test()
    {
        surface_mesh mesh = sphere_mesh(0, 0, 0, radius, 12, 24);
        const std::size_t n = mesh.vertices.size();
        // Each map holds one value per vertex, so all of them take their length from the mesh.
        mesh.thickness.assign(n, thickness_mm);
        mesh.thickness_err.assign(n, 0.5);
        mesh.surface_offset.assign(n, offset_mm);
        mesh.joint.assign(n, 2.0);
        mesh.joint_err.assign(n, 1e10);
        res->surface(1)->write(new surface_interp(1, "Object 1", {mesh}));
    }

    static std::unique_ptr<surface_interp> layer()
    {
        // The last argument is the index of the source surface, which derived_from() reports back.
        return std::make_unique<surface_interp>(1.0, 0, 0, 0, false, 2, nullptr, surface_layer, 1);
    }

    static void expect_radius(const surface_mesh& mesh, std::size_t first, std::size_t last, double r)
    {
        // The range is half open, so the two layers stored in one mesh can be checked one after
        // the other.
        for (std::size_t k = first; k < last; ++k) {
            const surface_vertex& v = mesh.vertices[k];
            EXPECT_NEAR(std::hypot(v.x, v.y, v.z), r, 1e-12) << k;
        }
    }
};

TEST_F(surface_layers_test, outer_inner_and_both_layers_lie_at_their_radii)
{
    // In cm: the outer layer lies at 2.0 + 1/10 = 2.1 and the inner one at 2.0 + (1 - 3)/10 = 1.8.
    const double outer = radius + offset_mm / 10, inner = radius + (offset_mm - thickness_mm) / 10;
    // With neither flag set the outer layer is still built, so the third case expects the same as
    // the first.
    const struct {
        bool create_inner, create_outer;
        double first_radius;
        bool two;
    } cases[] = {{false, true, outer, false}, {true, false, inner, false}, {false, false, outer, false},
                 {true, true, outer, true}};
    for (const auto& c : cases) {
        res->thickness_create_inner->write(c.create_inner);
        res->thickness_create_outer->write(c.create_outer);
        const auto s = layer();
        ASSERT_TRUE(s->built());
        EXPECT_EQ(s->derived_from(), 1);
        const surface_mesh& mesh = s->meshes[0];
        // A double layer keeps both in one vertex list, the outer in the first half and the inner
        // in the second.
        const std::size_t n = c.two ? mesh.vertices.size() / 2 : mesh.vertices.size();
        expect_radius(mesh, 0, n, c.first_radius);
        EXPECT_EQ(s->double_layer, c.two);
        if (c.two) {
            expect_radius(mesh, n, 2 * n, inner);
            // A negative product of normal and position means that the normal points towards the
            // sphere's centre.
            EXPECT_LT(mesh.vertices[n].nx * mesh.vertices[n].x + mesh.vertices[n].nz * mesh.vertices[n].z, 0)
                << "the inner layer faces into the shell";
            // The layers at 2.1 and 1.8 cm are 0.3 cm apart, which gives back the 3 mm of the
            // source.
            EXPECT_NEAR(mesh.thickness[0], thickness_mm, 1e-9) << "measured between the layers";
        }
        // The errors must grow with the vertices when the second layer is added, or the indices
        // would no longer match.
        EXPECT_EQ(mesh.thickness_err.size(), mesh.vertices.size());
    }
}

TEST_F(surface_layers_test, the_joint_space_layer_spans_the_joint_values)
{
    res->thickness_create_inner->write(false);
    res->thickness_create_outer->write(true);
    res->thickness_disp_map->write(6);
    const auto s = layer();
    // The joint value is added to the offset: 2.0 + (1 + 2)/10 = 2.3 cm.
    expect_radius(s->meshes[0], 0, s->meshes[0].vertices.size(), radius + (offset_mm + 2.0) / 10);
    // The source's joint error is 1e10, yet the layer reports 0.5 x 1000 = 500.
    EXPECT_DOUBLE_EQ(s->meshes[0].thickness_err[0], 500.0) << "the thickness error x 1000 stands in";
}

TEST_F(surface_layers_test, a_source_without_what_a_layer_needs_builds_nothing)
{
    const struct {
        const char* what;
        void (*spoil)(surface_mesh&);
        long map;
    } cases[] = {{"no thickness errors", [](surface_mesh& m) { m.thickness_err.clear(); }, 0},
                 {"no offsets", [](surface_mesh& m) { m.surface_offset.clear(); }, 0},
                 {"joint values without their errors", [](surface_mesh& m) { m.joint_err.clear(); }, 6}};
    for (const auto& c : cases) {
        res->thickness_disp_map->write(c.map);
        // The edit goes straight into the stored surface, where the next layer() finds it.
        c.spoil(res->surface(1)->read()->meshes[0]);
        EXPECT_FALSE(layer()->built()) << c.what;
    }
    // A source surface that exists but holds no mesh is refused as well.
    res->surface(1)->read()->meshes.clear();
    EXPECT_FALSE(layer()->built());
}

// The upper half of the source sphere, its equator a rim.
void keep_upper_half(surface_mesh& mesh)
{
    std::vector<surface_triangle> upper;
    // A triangle stays only if its lowest corner is on or above the equator; the small tolerance
    // keeps corners that rounding put just below zero.
    for (const surface_triangle& t : mesh.triangles)
        if (std::min({mesh.vertices[t.index0].z, mesh.vertices[t.index1].z, mesh.vertices[t.index2].z}) > -1e-9)
            upper.push_back(t);
    // Only the triangles are replaced. The lower vertices stay in the list unused, so the indices
    // and the maps remain valid.
    mesh.triangles = upper;
    for (surface_vertex& v : mesh.vertices)
        if (std::fabs(v.z) < 1e-9)
            v.state = vertex_rim;
}

TEST_F(surface_layers_test, open_rims_are_closed_by_fans_or_strips_when_asked)
{
    res->thickness_create_caps->write(true);
    res->thickness_create_inner->write(true);
    res->thickness_create_outer->write(true);
    const auto closed = layer();
    EXPECT_TRUE(std::none_of(closed->meshes[0].triangles.begin(), closed->meshes[0].triangles.end(),
                             [](const surface_triangle& t) { return t.state == triangle_cap; }))
        << "a closed source has no rim";
    EXPECT_TRUE(closed->double_layer);

    keep_upper_half(res->surface(1)->read()->meshes[0]);
    // The equator has 24 vertices. One layer is closed by a fan of 24 triangles, with 24 cap
    // vertices round the edge and one in the middle; two layers are joined by a strip of 2 x 24
    // triangles on 24 + 24 vertices.
    const struct {
        bool create_inner, create_outer;
        std::size_t cap_triangles, cap_vertices;
    } cases[] = {{false, true, 24, 25}, {true, true, 48, 48}};
    for (const auto& c : cases) {
        res->thickness_create_inner->write(c.create_inner);
        res->thickness_create_outer->write(c.create_outer);
        const auto s = layer();
        const surface_mesh& mesh = s->meshes[0];
        const auto caps = std::count_if(mesh.triangles.begin(), mesh.triangles.end(),
                                        [](const surface_triangle& t) { return t.state == triangle_cap; });
        EXPECT_EQ(static_cast<std::size_t>(caps), c.cap_triangles);
        const auto cap_vertices = std::count_if(mesh.vertices.begin(), mesh.vertices.end(),
                                                [](const surface_vertex& v) { return v.state == vertex_cap; });
        EXPECT_EQ(static_cast<std::size_t>(cap_vertices), c.cap_vertices);
        // Once caps join the two layers, the result no longer counts as a double layer, unlike the
        // uncapped one from the closed source above.
        EXPECT_FALSE(s->double_layer);
        // The last vertex belongs to a cap, which has no measured thickness, and so carries the
        // error of a rejected value.
        EXPECT_EQ(mesh.thickness_err.back(), 1e10);
        EXPECT_EQ(mesh.thickness.size(), mesh.vertices.size());
        for (const surface_vertex& v : mesh.vertices)
            if (v.state == vertex_cap) {
                EXPECT_NEAR(v.z, 0.0, 1e-9) << "on the rim's plane";
                // Cap vertices have normals of their own, perpendicular to the rim's plane; either
                // direction is accepted.
                EXPECT_NEAR(std::fabs(v.nz), 1.0, 1e-9);
            }
    }
}

} // namespace
