// Normals and smoothing: a sphere keeps its radius under smoothing along the normals and
// shrinks under the Laplacian; flat meshes stay flat; rims and caps of built surfaces stay put;
// the weighted variant fills rejected values and rewrites the errors.
#include "sphere_model.h"

#include "surfaces/surface_interp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double radius = 2.0;

// Measures the distance from the origin, so it only suits a sphere centred there.
double largest_radius_error(const surface_mesh& mesh)
{
    double worst = 0;
    for (const surface_vertex& v : mesh.vertices)
        worst = std::max(worst, std::fabs(std::hypot(v.x, v.y, v.z) - radius));
    return worst;
}

surface_interp sphere()
{
    std::vector<surface_mesh> meshes{sphere_mesh(0, 0, 0, radius, 12, 24)};
    return surface_interp(0, "Object 0", std::move(meshes));
}

// A flat 3 x 3 grid of vertices in z = 1, normals up.
surface_mesh flat_grid()
{
    // Vertex (x, y) has the index y x 3 + x, so 4 is the middle and 0 and 8 are opposite corners.
    surface_mesh mesh;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            surface_vertex v;
            v.x = x;
            v.y = y;
            v.z = 1;
            v.nz = 1;
            mesh.vertices.push_back(v);
        }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Each cell is split along the diagonal from a to a + 4, for the first cell into 0, 1,
            // 4 and 0, 4, 3. Both run anticlockwise seen from above, in keeping with the upward
            // normals, and the middle vertex thus neighbours both corners 0 and 8.
            const int a = y * 3 + x;
            mesh.triangles.push_back({a, a + 1, a + 4, 0});
            mesh.triangles.push_back({a, a + 4, a + 3, 0});
        }
    return mesh;
}

TEST(surface_smoothing, along_the_normals_keeps_a_sphere_and_the_laplacian_shrinks_it)
{
    surface_interp kept = sphere();
    kept.smooth_along_normals(20);
    EXPECT_LT(largest_radius_error(kept.meshes[0]), 1e-9 * radius);

    surface_interp shrunk = sphere();
    // The mean of a vertex's neighbours lies inside the sphere, so each step towards it loses
    // radius.
    shrunk.smooth_laplacian();
    double largest = 0;
    for (const surface_vertex& v : shrunk.meshes[0].vertices)
        largest = std::max(largest, std::hypot(v.x, v.y, v.z));
    // The largest radius is compared, so even the vertex that moved least must have come inwards.
    EXPECT_LT(largest, radius - 1e-3);
    for (const surface_vertex& v : shrunk.meshes[0].vertices)
        EXPECT_NEAR(std::hypot(v.nx, v.ny, v.nz), 1.0, 1e-9);
}

TEST(surface_smoothing, computed_normals_of_a_sphere_point_outwards)
{
    surface_interp s = sphere();
    // The normals are cleared first, so that the result can't rest on those the model came with.
    for (surface_vertex& v : s.meshes[0].vertices)
        v.nx = v.ny = v.nz = 0;
    s.compute_normals();
    for (const surface_vertex& v : s.meshes[0].vertices) {
        // Dividing by the radius makes the position a unit vector, so for unit normals this is the
        // cosine of the angle between them; 0.95 allows about 18 degrees.
        const double outward = (v.x * v.nx + v.y * v.ny + v.z * v.nz) / radius;
        EXPECT_GT(outward, 0.95);
    }
}

TEST(surface_smoothing, a_flat_mesh_stays_flat_and_rims_and_caps_stay_put)
{
    std::vector<surface_mesh> meshes{flat_grid()};
    meshes[0].vertices[4].z = 1.5;  // a bump in the middle
    meshes[0].vertices[0].state = vertex_rim;
    // The rim and the cap are set well off the grid's plane, so smoothing would shift them visibly
    // if their states were ignored.
    meshes[0].vertices[0].z = 3;
    meshes[0].vertices[8].state = vertex_cap;
    meshes[0].vertices[8].z = -2;
    surface_interp s(0, "Object 0", std::move(meshes));
    s.smooth_along_normals(30);
    EXPECT_EQ(s.meshes[0].vertices[0].z, 3) << "rim";
    EXPECT_EQ(s.meshes[0].vertices[8].z, -2) << "cap";
    EXPECT_LT(s.meshes[0].vertices[4].z, 1.5) << "the bump settles";

    std::vector<surface_mesh> flat{flat_grid()};
    surface_interp plain(0, "Object 0", std::move(flat));
    // With all heights equal and the normals upright, neither kind of smoothing has a reason to
    // change z.
    plain.smooth_along_normals(5);
    plain.smooth_positions();
    for (const surface_vertex& v : plain.meshes[0].vertices)
        EXPECT_DOUBLE_EQ(v.z, 1.0);
    plain.smooth_normals(3);
    for (const surface_vertex& v : plain.meshes[0].vertices)
        EXPECT_DOUBLE_EQ(v.nz, 1.0);
}

TEST(surface_smoothing, weighted_smoothing_by_the_thickness_errors)
{
    const struct {
        const char* what;
        double error;  // for every vertex but the middle one
        double middle_error;
        int iterations;
        // A negative value means that the middle vertex's error is checked instead, which must
        // have dropped below 1e10.
        double expected_error;  // of the first vertex afterwards
        bool middle_moves;
    } cases[] = {
        {"every value rejected: nothing moves", 1e10, 1e10, 5, 1e10, false},
        {"no iterations: only the errors are rewritten", 0.0, 0.0, 0, 1e10, false},
        {"no iterations keep a valid error", 0.5, 0.5, 0, 0.5, false},
        {"a rejected middle is filled and then moves", 0.5, 1e10, 3, -1, true},
    };
    for (const auto& c : cases) {
        std::vector<surface_mesh> meshes{flat_grid()};
        meshes[0].vertices[4].z = 1.5;
        // Giving the mesh thickness errors selects the weighted smoothing; the meshes in the tests
        // above that use flat_grid() have none.
        meshes[0].thickness_err.assign(9, c.error);
        meshes[0].thickness_err[4] = c.middle_error;
        surface_interp s(0, "Object 0", std::move(meshes));
        s.smooth_along_normals(c.iterations);
        // The comparison is exact: a vertex that must not move has to keep its z of 1.5 unchanged.
        EXPECT_EQ(s.meshes[0].vertices[4].z != 1.5, c.middle_moves) << c.what;
        if (c.expected_error >= 0)
            EXPECT_DOUBLE_EQ(s.meshes[0].thickness_err[0], c.expected_error) << c.what;
        else
            EXPECT_LT(s.meshes[0].thickness_err[4], 1e10) << c.what;
    }
}

TEST(surface_smoothing, opposite_normals_across_a_fold_do_not_pull)
{
    surface_mesh mesh;
    // The third vertex is 0.5 higher and faces down, while the other two face up on one level. All
    // three are neighbours through the single triangle.
    for (const auto& [x, y, z, nz] : {std::array{0.0, 0.0, 0.0, 1.0}, std::array{1.0, 0.0, 0.0, 1.0},
                                      std::array{0.0, 1.0, 0.5, -1.0}}) {
        surface_vertex v;
        v.x = x;
        v.y = y;
        v.z = z;
        v.nz = nz;
        mesh.vertices.push_back(v);
    }
    mesh.triangles.push_back({0, 1, 2, 0});
    std::vector<surface_mesh> meshes{mesh};
    surface_interp s(0, "Object 0", std::move(meshes));
    s.smooth_along_normals(4);
    // The upper vertex sees only opposite normals and stays. The first has one neighbour facing
    // its way, at the same height, so nothing lifts it either.
    EXPECT_EQ(s.meshes[0].vertices[2].z, 0.5);
    EXPECT_EQ(s.meshes[0].vertices[0].z, 0.0);
}

} // namespace
