// Surfaces interpolated from exact cross-sections of known solids: a sphere and a tilted capped
// cylinder on fans of planes, a cylinder between two parallel circles, discs that move between
// planes with and without following their peaks, and two sweeps.
#include "contour_sweep_fixture.h"

#include "tests/support/captured_log.h"
#include "tests/support/test_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace {

class contour_surface_truths : public contour_sweep_fixture {};

// Demands exactly one mesh with triangles, so it suits recordings of a single sweep; empty meshes
// are passed over. The log must be capturing before the surface is built, or the warning checked
// for last could not be seen.
void expect_closed_and_consistent(const surface_interp& s, const captured_log& log, const char* what)
{
    int meshes_with_triangles = 0;
    for (const surface_mesh& m : s.meshes)
        if (!m.triangles.empty()) {
            ++meshes_with_triangles;
            EXPECT_EQ(open_edges(m), 0) << what;
            std::vector<bool> used(m.vertices.size());
            for (const surface_triangle& t : m.triangles)
                for (std::int32_t v : corners_of(t))
                    used[static_cast<std::size_t>(v)] = true;
            // This goes by index, whereas open_edges merges vertices at equal positions, so a
            // leftover duplicate that no triangle uses fails here only.
            EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << what << ": vertices numbered densely";
        }
    EXPECT_EQ(meshes_with_triangles, 1) << what;
    EXPECT_FALSE(log.contains(wxLOG_Warning, "self-intersecting")) << what;
}

TEST_F(contour_surface_truths, a_sphere_on_a_fan_of_planes)
{
    const double radius = 1.5;
    const point3 centre{3, 4, 0};
    // The centre lies 4 cm from the fan's axis, so the sphere spans asin(1.5 / 4), about 22
    // degrees, to either side. The planes from 23 to 26 degrees miss it and get no contour, which
    // leaves both ends of the sphere inside the fan.
    add_fan(-26, 1.0, 53);  // about 0.7-1.0 mm apart across the sphere
    draw_sphere(centre, radius);
    captured_log log;
    // The light form's lattice is half as fine: a quarter of the work, and still within the truth.
    const auto s = build(full_form ? resolution_high : resolution_medium);
    expect_closed_and_consistent(*s, log, "sphere");
    const double truth = 4.0 / 3.0 * std::numbers::pi * radius * radius * radius;
    EXPECT_NEAR(s->volume, truth, 0.02 * truth);
    EXPECT_NEAR(s->centroid.x, centre.x, 0.05);
    EXPECT_NEAR(s->centroid.y, centre.y, 0.05);
    EXPECT_NEAR(s->centroid.z, centre.z, 0.05);
}

TEST_F(contour_surface_truths, a_tilted_capped_cylinder_on_a_fan_of_planes)
{
    const point3 a{2.3, 3.6, -0.7}, b{3.7, 4.4, 0.7};
    const double r = 0.7;
    add_fan(-24, 1.0, 49);
    // The axis is sqrt(1.4² + 0.8² + 1.4²) = 2.14 cm long, so no point of the solid is farther
    // than about 1.28 cm from the midpoint, well within the reach of 2.0.
    draw_solid(capped_cylinder(a, b, r), point3_scale(0.5, point3_add(a, b)), 2.0);
    captured_log log;
    const auto s = build(full_form ? resolution_high : resolution_medium);
    expect_closed_and_consistent(*s, log, "cylinder");
    const double truth = std::numbers::pi * r * r * length(point3_sub(b, a));
    EXPECT_NEAR(s->volume, truth, 0.02 * truth);
    EXPECT_NEAR(s->centroid.x, 3.0, 0.05);
    EXPECT_NEAR(s->centroid.y, 4.0, 0.05);
    EXPECT_NEAR(s->centroid.z, 0.0, 0.05);
}

TEST_F(contour_surface_truths, two_circles_on_parallel_planes_make_a_cylinder)
{
    const double r_px = 80, h = 0.3;
    const struct {
        int resolution;
        double tolerance;
    } cases[] = {{resolution_high, 0.02}, {resolution_low, 0.05}};
    add_parallel({0, h});
    draw_circle(0, 200, 150, r_px);
    draw_circle(1, 200, 150, r_px);
    for (const auto& c : cases) {
        // With cover off the expected solid ends at the two planes: pi * 0.8² * 0.3 = 0.603 cubic
        // cm, with nothing added beyond them. The mesh must be closed all the same.
        const auto s = build(c.resolution, 0, 0, false);
        const double r = r_px * section_pixel_cm;
        const double truth = std::numbers::pi * r * r * h;
        EXPECT_NEAR(s->volume, truth, c.tolerance * truth) << c.resolution;
        EXPECT_NEAR(s->centroid.x, 2.00, section_pixel_cm) << c.resolution;
        EXPECT_NEAR(s->centroid.y, 1.50, section_pixel_cm) << c.resolution;
        EXPECT_EQ(open_edges(s->meshes[0]), 0) << c.resolution;
    }
}

TEST_F(contour_surface_truths, two_sweeps_give_two_meshes_whose_volumes_add)
{
    add_parallel({0, 0.3, 1.0, 1.2});
    res->sweeps->read()->add_sweep(1);
    draw_circle(0, 200, 150, 80);
    draw_circle(1, 200, 150, 80);
    draw_circle(2, 200, 150, 50);
    draw_circle(3, 200, 150, 50);
    const auto s = build(resolution_high, 0, 0, false);
    ASSERT_EQ(s->mesh_count(), 2);
    EXPECT_FALSE(s->meshes[0].triangles.empty());
    EXPECT_FALSE(s->meshes[1].triangles.empty());
    // Only the slabs inside each sweep count, 0.3 and 0.2 cm thick, together 0.760 cubic cm.
    // Bridging the 0.7 cm between the sweeps would add at least pi * 0.5² * 0.7 = 0.55 and fail
    // the check.
    const double truth = std::numbers::pi * (0.8 * 0.8 * 0.3 + 0.5 * 0.5 * 0.2);
    EXPECT_NEAR(s->volume, truth, 0.02 * truth);
}

// The extent of the mesh's cut with the plane z = h: centre and half-widths in pixels.
struct cut_extent {
    double centre_x = 0, centre_y = 0, half_x = 0, half_y = 0;
};

// Takes the bounding box of the points where triangle edges cross the plane. Dividing by the pixel
// size gives image pixels only because the parallel frames have no shift or turn in x and y. If
// nothing crosses, the half-widths come out as minus infinity, so a comparison with a real width
// fails.
cut_extent cut_at(const surface_mesh& mesh, double h)
{
    double min_x = std::numeric_limits<double>::max(), max_x = -min_x, min_y = min_x, max_y = -min_x;
    for (const surface_triangle& t : mesh.triangles) {
        const auto c = corners_of(t);
        for (int k = 0; k < 3; ++k) {
            const surface_vertex& p = mesh.vertices[static_cast<std::size_t>(c[k])];
            const surface_vertex& q = mesh.vertices[static_cast<std::size_t>(c[(k + 1) % 3])];
            // Skips edges wholly on one side, and level edges, which would divide by zero below.
            // An edge with one end on the plane has a product of 0 and is kept.
            if ((p.z - h) * (q.z - h) > 0 || p.z == q.z)
                continue;
            const double f = (h - p.z) / (q.z - p.z);
            const double x = (p.x + f * (q.x - p.x)) / section_pixel_cm, y = (p.y + f * (q.y - p.y)) / section_pixel_cm;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    return {(min_x + max_x) / 2, (min_y + max_y) / 2, (max_x - min_x) / 2, (max_y - min_y) / 2};
}

TEST_F(contour_surface_truths, a_moving_disc_is_followed_with_connect_flags_and_blended_without)
{
    add_parallel({0, 0.2});
    draw_circle(0, 200, 150, 50);
    draw_circle(1, 240, 150, 50);
    const struct {
        int connect;
        // Halfway between the planes, a followed disc is a circle of radius 50 about x = 220.
        // Blending as the mean of the two signed distances still reaches 50 along x, but at x =
        // 220 both rims lie at sqrt(50² - 20²) = 45.8 in y, so the cut is flattened.
        double half_x, half_y;
    } cases[] = {{3, 50, 50}, {0, 50, 45.8}};
    for (const auto& c : cases) {
        const auto s = build(resolution_high, 0, c.connect, false);
        const cut_extent cut = cut_at(s->meshes[0], 0.1);
        EXPECT_NEAR(cut.centre_x, 220, 2) << c.connect;
        EXPECT_NEAR(cut.centre_y, 150, 2) << c.connect;
        EXPECT_NEAR(cut.half_x, c.half_x, 2) << c.connect;
        EXPECT_NEAR(cut.half_y, c.half_y, 2) << c.connect;
    }
}

// Lengths are in millimetres and become centimetres in the test; the tolerance is a fraction of
// the true volume.
struct spaced_sphere_case {
    double radius_mm;
    double spacing_mm;
    double tolerance;
};

class spaced_spheres : public contour_sweep_fixture, public testing::WithParamInterface<spaced_sphere_case> {};

// Exact sections of a sphere on parallel frames, the sweep starting at a random place, at the
// Draw page's default resolution: the surface closes beyond the end sections by the cap they
// point to, and stays closed.
TEST_P(spaced_spheres, the_surface_holds_the_sphere_with_its_caps)
{
    const spaced_sphere_case& c = GetParam();
    const double r = c.radius_mm / 10, step = c.spacing_mm / 10;
    const point3 centre{1.5, 1.5, 0};
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const double phase = std::uniform_real_distribution<double>(0, step)(random);
        // All seeds share one fixture, so the last seed's frames, the frame count that add_frame
        // raises and the object's contours must go before the next sweep is added.
        frame_buffer->erase_frames(0, 0);
        res->buf_frames->write(0);
        res->object->read()[0].frames.clear();
        // As phase is below one step, two planes miss the sphere at each end, whatever the seed.
        // The end sections therefore fall at varying depths inside the sphere, and the caps have
        // to supply what lies beyond them.
        for (double z = -r - 2 * step + phase; z <= r + 2 * step; z += step)
            add_parallel({z});
        draw_sphere(centre, r);
        captured_log log;
        const auto s = build(resolution_medium);
        expect_closed_and_consistent(*s, log, "sphere");
        const double truth = 4.0 / 3.0 * std::numbers::pi * r * r * r;
        EXPECT_NEAR(s->volume, truth, c.tolerance * truth);
        EXPECT_NEAR(s->centroid.z, centre.z, step / 4);
    }
}

// The tolerance follows the number of sections: a 4 mm sphere at 1.2 mm spacing is cut by only 6
// or 7 planes, a 6 mm sphere at 0.2 mm by about 60.
INSTANTIATE_TEST_SUITE_P(cases, spaced_spheres,
                         testing::Values(spaced_sphere_case{4, 1.2, 0.03}, spaced_sphere_case{6, 1.2, 0.02},
                                         spaced_sphere_case{9, 1.2, 0.02}, spaced_sphere_case{6, 0.2, 0.005}));

TEST_F(contour_surface_truths, contours_beyond_the_lattice_stop_their_sweep_with_a_warning)
{
    add_parallel({0, 0.2});
    // Pixel 40000 is 400 cm from the image's edge. The build must still return a surface, with a
    // volume of exactly 0 since its only sweep is left out; the warning numbers that sweep 1,
    // though the object is numbered 0.
    draw_circle(0, 40000, 150, 50);
    draw_circle(1, 40000, 150, 50);
    captured_log log;
    const auto s = build(resolution_high, 0, 0, false);
    EXPECT_EQ(s->volume, 0.0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "The surface of Object 0 is not interpolated over sweep 1"));
}

} // namespace
