// The lattice between planes: bounds of the first plane, layers between parallel planes, the
// line where two planes cross, and bounds beyond the lattice's 16-bit pixels.
#include "surfaces/lattice_frames.h"

#include "segmentation/contour_object.h"
#include "surfaces/surface_plane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const lattice_scale scale{2, 0.01, 0.01};

// A plane through the world's z = height, its raster box at (x0, y0) of w x h pixels.
struct plane_with_box {
    frame_contours contours;
    surface_plane plane;
    // The plane keeps a pointer to the contours member of the same object, so a copy would still
    // point into the object it was copied from.
    plane_with_box(double height, int x0, int y0, int w, int h, double tilt_degrees = 0)
    {
        contours.grid_x0 = x0;
        contours.grid_y0 = y0;
        contours.grid_width = w;
        contours.grid_height = h;
        plane.contours = &contours;
        plane.transform = mtx_from_pose(0, 0, height, 0, tilt_degrees, 0);
    }
};

TEST(lattice_frames, the_first_plane_bounds_its_raster_in_steps_of_two_lattice_steps)
{
    plane_with_box p(0, 10, 20, 30, 40);
    ASSERT_TRUE(first_lattice_frame(p.plane, scale));
    // Rows of the lattice are shortened by the square root of 2, so y doubles up by it.
    EXPECT_EQ(p.plane.bounds.x0, 4);
    // The bounds are multiples of 4 and enclose the raster's x range of 10 to 40. Nodes lie 2
    // apart with both ends counted: (44 - 4) / 2 + 1 = 21 columns.
    EXPECT_EQ(p.plane.bounds.x1, 44);
    EXPECT_EQ(p.plane.bounds.y0, 20);
    // The raster's y range of 20 to 60 becomes about 28.3 to 84.9 in lattice rows, inside 20 to
    // 88, which gives (88 - 20) / 2 + 1 = 35 rows.
    EXPECT_EQ(p.plane.bounds.y1, 88);
    EXPECT_EQ(p.plane.grid_width, 21);
    EXPECT_EQ(p.plane.grid_height, 35);
    EXPECT_EQ(p.plane.layer_count, 1);
    EXPECT_NEAR(p.plane.lattice_frame.m[1][1], 1 / std::sqrt(2.0), 1e-12);
}

TEST(lattice_frames, layers_between_parallel_planes_count_steps_of_the_lattice)
{
    // The expected count is the gap over the step, with fractions of a half going up (21 / 2 =
    // 10.5 gives 11) and never less than one layer: 0.4 still gives 1.
    const struct {
        double gap_pixels;
        int resolution;
        int layers;
    } cases[] = {{2, 1, 2}, {0.4, 1, 1}, {20, 2, 10}, {21, 2, 11}, {10, 4, 3}};
    for (const auto& c : cases) {
        const lattice_scale s{c.resolution, 0.01, 0.01};
        plane_with_box a(0, 0, 0, 50, 50), b(c.gap_pixels * 0.01, 0, 0, 50, 50);
        ASSERT_TRUE(first_lattice_frame(a.plane, s));
        ASSERT_TRUE(next_lattice_frame(a.plane, b.plane, s));
        EXPECT_EQ(b.plane.layer_count, c.layers) << c.gap_pixels << " px at step " << c.resolution;
    }
}

TEST(lattice_frames, a_crossing_line_is_kept_only_where_it_crosses_the_bounds)
{
    // Parallel planes have no crossing. With a tilt of 10 degrees and no offset the line passes
    // through the origin; an offset of 5 moves it 5 / tan(10°), about 28, away, far outside a box
    // 100 x 0.01 = 1 wide.
    const struct {
        double tilt_degrees, offset_cm;
        bool crosses;
    } cases[] = {{0, 0.3, false}, {10, 0.0, true}, {10, 5.0, false}};
    for (const auto& c : cases) {
        plane_with_box a(0, 0, 0, 100, 100), b(c.offset_cm, 0, 0, 100, 100, c.tilt_degrees);
        ASSERT_TRUE(first_lattice_frame(a.plane, scale));
        ASSERT_TRUE(next_lattice_frame(a.plane, b.plane, scale));
        find_crossing_line(a.plane, b.plane, scale);
        EXPECT_EQ(a.plane.has_crossing, c.crosses) << c.tilt_degrees << " " << c.offset_cm;
        if (c.crosses) {
            EXPECT_NEAR(std::hypot(a.plane.crossing_direction[0], a.plane.crossing_direction[1]), 1, 1e-9);
        }
    }
}

TEST(lattice_frames, points_near_the_crossing_line_fall_onto_it)
{
    surface_plane p;
    p.has_crossing = true;
    p.crossing_point = {10, 0};
    p.crossing_direction = {0, 1};  // the line x = 10
    double foot[2];
    // The point is 1.5 from the line and is dropped perpendicularly onto it, so only x changes. At
    // 13 the distance is 3, which is too far for a step of 4.
    ASSERT_TRUE(near_crossing_line(p, 4, 11.5, 7, foot));
    EXPECT_DOUBLE_EQ(foot[0], 10);
    EXPECT_DOUBLE_EQ(foot[1], 7);
    EXPECT_FALSE(near_crossing_line(p, 4, 13, 7, foot)) << "more than half a step across the diagonals";
    // With the flag off, the point and direction must be ignored, even for a query lying exactly
    // on the line.
    p.has_crossing = false;
    EXPECT_FALSE(near_crossing_line(p, 4, 10, 7, foot));
}

TEST(lattice_frames, bounds_beyond_sixteen_bits_are_refused)
{
    // 40000 exceeds the signed 16-bit maximum of 32767. The box is refused both as the first plane
    // and as the one that follows a valid plane.
    plane_with_box far(0, 40000, 0, 50, 50), near(0.1, 0, 0, 50, 50);
    EXPECT_FALSE(first_lattice_frame(far.plane, scale));
    ASSERT_TRUE(first_lattice_frame(near.plane, scale));
    EXPECT_FALSE(next_lattice_frame(near.plane, far.plane, scale));
}

} // namespace
