// Curves on surfaces: snapping and tracing, the split along the equator of a sphere (two
// closed halves whose areas make the sphere's), the split's refusals, and detaching a piece.
#include "surface_resources_test.h"
#include "mesh_pieces.h"
#include "sphere_model.h"

#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace {

// Tessellation shared by the spheres below. The equator lookup relies on an even number of rings,
// since only then does a row of vertices lie midway between the poles.
constexpr int rings = 16, segments = 32;

// Adds up half the length of the cross product of two edges per triangle, so the winding has no
// effect. The list holds indices into mesh.triangles, the form in which pieces() returns a part.
double area(const surface_mesh& mesh, const std::vector<std::size_t>& triangles)
{
    double sum = 0;
    for (std::size_t t : triangles) {
        const surface_triangle& tri = mesh.triangles[t];
        const point3 a = position_of(mesh.vertices[tri.index0]);
        sum += 0.5 * length(cross(point3_sub(position_of(mesh.vertices[tri.index1]), a),
                                  point3_sub(position_of(mesh.vertices[tri.index2]), a)));
    }
    return sum;
}

class surface_curves_test : public surface_resources_test {
protected:

    static std::unique_ptr<surface_interp> sphere(int object = 0)
    {
        return std::make_unique<surface_interp>(object, "Object 0",
                                                std::vector<surface_mesh>{sphere_mesh(0, 0, 0, 2, rings, segments)});
    }

    // The equator's vertices in order, as a mapped curve.
    static surface_curve equator(const surface_mesh& mesh)
    {
        surface_curve curve;
        // The first vertex is not repeated at the end; this flag alone joins the last one back to
        // it.
        curve.closed = true;
        curve.object = 0;
        for (int j = 0; j < segments; ++j) {
            // One leading vertex and seven rows of 32 precede the equator: 1 + 7 * 32 + j, so the
            // curve runs over indices 225 to 256.
            const std::int32_t k = 1 + (rings / 2 - 1) * segments + j;
            const surface_vertex& v = mesh.vertices[k];
            curve_vertex p;
            p.position = {v.x, v.y, v.z};
            p.nx = v.nx;
            p.ny = v.ny;
            p.nz = v.nz;
            p.mesh = 0;
            p.vertex = k;
            curve.vertices.push_back(p);
        }
        return curve;
    }
};

TEST_F(surface_curves_test, an_equator_split_gives_two_halves_whose_areas_make_the_sphere)
{
    auto s = sphere();
    // A copy, because the split edits the mesh in place and the counts and areas below need the
    // state before it.
    const surface_mesh before = s->meshes[0];
    std::vector<std::size_t> all(before.triangles.size());
    std::iota(all.begin(), all.end(), 0);
    const double whole = area(before, all);
    // Both per-vertex arrays are filled beforehand so that the test can tell an array that is
    // extended from one that is dropped.
    s->meshes[0].display_value.assign(before.vertices.size(), 7.0);
    s->meshes[0].surface_offset.assign(before.vertices.size(), 1.0);
    s->curves = {equator(before)};

    ASSERT_TRUE(s->split_along_curve(s->curves[0]));
    const surface_mesh& after = s->meshes[0];
    EXPECT_EQ(after.vertices.size(), before.vertices.size() + segments);
    EXPECT_EQ(after.display_value.size(), after.vertices.size()) << "display values grow with the twins";
    EXPECT_TRUE(after.surface_offset.empty());
    const auto parts = pieces(after);
    ASSERT_EQ(parts.size(), 2u);
    // The split only duplicates vertices and moves none, so the total may differ by rounding
    // alone.
    EXPECT_NEAR(area(after, parts[0]) + area(after, parts[1]), whole, 1e-12 * whole);
    EXPECT_NEAR(area(after, parts[0]), whole / 2, 1e-9 * whole);
    for (int i = 0; i < segments; ++i) {
        // The split negates the vertex indices of the curve as its mark, 225 becoming -225, so the
        // sign is turned back to find the original vertex.
        const surface_vertex& original = after.vertices[-s->curves[0].vertices[i].vertex];
        // Twins are appended behind the old vertices in curve order, so twin i belongs to curve
        // vertex i.
        const surface_vertex& twin = after.vertices[before.vertices.size() + i];
        EXPECT_EQ(original.x, twin.x);
        EXPECT_EQ(original.nz, twin.nz);
        EXPECT_EQ(original.state, twin.state);
    }
    EXPECT_TRUE(s->curves[0].locked);
    EXPECT_FALSE(s->split_along_curve(s->curves[0])) << "a curve splits once";
}

TEST_F(surface_curves_test, splits_that_cannot_be_made_change_nothing)
{
    auto s = sphere();
    const surface_mesh before = s->meshes[0];
    const surface_curve ring = equator(before);
    surface_curve open = ring;
    open.closed = false;
    surface_curve short_curve = ring;
    short_curve.vertices.resize(2);
    // Index 0 cannot carry the negative mark of a split, as -0 is 0 again.
    surface_curve at_zero = ring;
    for (curve_vertex& v : at_zero.vertices)
        v.vertex = 0;
    surface_curve skipping = ring;  // every other equator vertex: not neighbours
    // Copying in place works because the source 2 * i is never behind the target i. Indices 225,
    // 226, 227, 228 become 225, 227 and so on, 16 in all.
    for (std::size_t i = 0; i < skipping.vertices.size() / 2; ++i)
        skipping.vertices[i] = skipping.vertices[2 * i];
    skipping.vertices.resize(skipping.vertices.size() / 2);
    surface_curve other_mesh = ring;
    // The surface has a single mesh, number 0, and a curve has to stay on one mesh.
    other_mesh.vertices[3].mesh = 1;
    surface_curve marked = ring;
    // A negative index, here -228, reads as a vertex that has already been split.
    marked.vertices[3].vertex = -marked.vertices[3].vertex;
    const surface_curve* cases[] = {&open, &short_curve, &at_zero, &skipping, &other_mesh, &marked};
    for (const surface_curve* c : cases) {
        // Each curve is first made one of the surface's own, so that its shape is the reason for
        // the refusal and not its being unknown.
        s->curves = {*c};
        EXPECT_FALSE(s->split_along_curve(s->curves[0])) << (c - &open);
        EXPECT_EQ(s->meshes[0].vertices.size(), before.vertices.size());
        EXPECT_EQ(s->meshes[0].triangles.size(), before.triangles.size());
        EXPECT_FALSE(s->curves[0].locked);
    }
    // The same ring splits in the test above; here it is a local object that belongs to neither
    // list.
    surface_curve stranger = ring;
    EXPECT_FALSE(s->split_along_curve(stranger)) << "neither mapped nor in RES_CURVE";
}

TEST_F(surface_curves_test, curves_of_the_object_are_snapped_traced_and_unlocked_by_a_forced_remap)
{
    surface_curve drawn;
    drawn.object = 0;
    drawn.closed = true;
    drawn.locked = true;
    // Three points about 2.1 radians apart go once round the sphere, so the closed trace has to
    // circle it and can cut it in two.
    for (const double angle : {0.1, 2.2, 4.3}) {
        curve_vertex v;
        v.position = {3 * std::cos(angle), 3 * std::sin(angle), 0.05};  // outside, on a ring above the equator
        // The normals point inwards, from the drawn ring at radius 3 towards the sphere of radius
        // 2.
        v.nx = -std::cos(angle);
        v.ny = -std::sin(angle);
        drawn.vertices.push_back(v);
    }
    surface_curve elsewhere = drawn;
    // Object 5 is not the surface's object 0, so this curve gets no entry, and two_points becomes
    // entry 1 of the mapped curves.
    elsewhere.object = 5;
    surface_curve two_points = drawn;
    two_points.locked = false;
    two_points.vertices.resize(2);
    res->curve->read()->curves = {drawn, elsewhere, two_points};

    auto s = sphere();
    s->map_curves(false);
    ASSERT_EQ(s->curves.size(), 2u) << "one entry per curve of the object";
    EXPECT_TRUE(s->curves[0].vertices.empty()) << "a locked curve stays unmapped";
    EXPECT_EQ(s->curves[1].vertices.size(), 2u) << "two snapped points are not traced";

    // Forcing clears the lock in the resource as well, after which the first curve is snapped and
    // traced like an unlocked one.
    s->map_curves(true);
    EXPECT_FALSE(res->curve->read()->curves[0].locked);
    const surface_curve& traced = s->curves[0];
    EXPECT_GT(traced.vertices.size(), 10u) << "a path across the triangles";
    for (const curve_vertex& v : traced.vertices) {
        // The traced points lie on flat triangles, which dip slightly inside the true radius; the
        // tolerance allows for that.
        EXPECT_NEAR(std::hypot(v.position[0], v.position[1], v.position[2]), 2.0, 0.05);
        EXPECT_GE(v.vertex, 0);
    }
    // The resource's curve receives only the snapped points, whose indices refer to the surface's
    // mesh; the path between them is in the mapped curve.
    for (const curve_vertex& v : res->curve->read()->curves[0].vertices) {
        EXPECT_EQ(v.mesh, 0);
        EXPECT_NEAR(s->meshes[0].vertices[v.vertex].z, 0.0, 0.3) << "the snap written back";
    }
    EXPECT_TRUE(s->split_along_curve(res->curve->read()->curves[0])) << "through its RES_CURVE curve";
    EXPECT_TRUE(res->curve->read()->curves[0].locked);
    EXPECT_EQ(pieces(s->meshes[0]).size(), 2u);
}

TEST_F(surface_curves_test, a_closed_piece_detaches_into_the_imported_model)
{
    surface_mesh two = sphere_mesh(0, 0, 0, 2, rings, segments);
    const surface_mesh second = sphere_mesh(10, 0, 0, 1, rings, segments);
    // The second sphere's vertices go behind the first's, so its triangle indices must be shifted
    // by the first's vertex count.
    const auto offset = static_cast<std::int32_t>(two.vertices.size());
    two.vertices.insert(two.vertices.end(), second.vertices.begin(), second.vertices.end());
    for (surface_triangle t : second.triangles) {
        t.index0 += offset;
        t.index1 += offset;
        t.index2 += offset;
        two.triangles.push_back(t);
    }
    two.thickness.assign(two.vertices.size(), 1.0);
    surface_interp s(0, "Object 0", {two});
    curve_vertex hit;
    hit.mesh = 0;
    // Any vertex of the second sphere selects the whole of it, as the two spheres share no
    // vertices.
    hit.vertex = offset + 5;
    ASSERT_TRUE(s.detach_part(hit));
    const wrl_object& model = *res->wrl_object->read();
    EXPECT_EQ(model.n_points, static_cast<std::int32_t>(second.vertices.size()));
    EXPECT_EQ(model.n_triangles, static_cast<std::int32_t>(second.triangles.size()));
    // The second sphere is centred at x = 10 cm, which the model holds as 100 mm.
    EXPECT_NEAR(model.points[0][0], 100.0, 1e-9) << "millimetres";
    EXPECT_EQ(s.meshes[0].vertices.size(), static_cast<std::size_t>(offset));
    EXPECT_TRUE(s.meshes[0].thickness.empty());

    surface_mesh rimmed = sphere_mesh(0, 0, 0, 2, rings, segments);
    // One rim vertex is enough to make the piece count as open, even though the hit below is on
    // another vertex.
    rimmed.vertices[40].state = vertex_rim;
    surface_interp r(0, "Object 0", {rimmed});
    hit.vertex = 3;
    EXPECT_FALSE(r.detach_part(hit));
    EXPECT_EQ(r.meshes[0].vertices.size(), rimmed.vertices.size());
    hit.vertex = 100000;
    EXPECT_FALSE(r.detach_part(hit));
    // Vertex 0 exists, which leaves the mesh number as the part of the hit that is out of range.
    hit.vertex = 0;
    hit.mesh = 1;
    EXPECT_FALSE(r.detach_part(hit));
}

} // namespace
