// The overlays' arithmetic over a reslice: landmark reach, sweep walls on the plane, the
// calipers' reading, label clamping and object colours.
#include "views/reslice_overlay_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(reslice_overlay_geometry, landmarks_reach_the_thickness_or_half_a_pixel_and_surface_ones_ten_times_that)
{
    // With no thickness the reach is half a pixel, whatever the pixel size's sign; a thickness is
    // used whole, so 0.2 stays 0.2.
    EXPECT_DOUBLE_EQ(landmark_tolerance(0.0, 0.01), 0.005);
    EXPECT_DOUBLE_EQ(landmark_tolerance(0.0, -0.01), 0.005);
    EXPECT_DOUBLE_EQ(landmark_tolerance(0.2, 0.01), 0.2);
    struct reach_case {
        bool surface;
        double distance;
        bool drawn;
    };
    // Ordinary landmarks must be nearer than 0.005 and surface ones nearer than 0.05. The limit
    // itself is outside in both cases.
    const double a = 0.005;
    for (const reach_case& c : {reach_case{false, 0.0, true}, reach_case{false, -0.004, true},
                                reach_case{false, 0.005, false}, reach_case{false, 0.02, false},
                                reach_case{true, 0.02, true}, reach_case{true, -0.049, true},
                                reach_case{true, 0.05, false}})
        EXPECT_EQ(landmark_near_plane(c.surface, c.distance, a), c.drawn) << c.surface << " " << c.distance;
}

void expect_on_plane(const point3& q, const std::array<double, 3>& n, double k)
{
    // Puts the point into the plane's equation, n . q + k = 0, so a test can check the result
    // without knowing where along the plane it lands.
    EXPECT_NEAR(n[0] * q.x + n[1] * q.y + n[2] * q.z + k, 0.0, 1e-9);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
}

TEST(reslice_overlay_geometry, sweep_wall_points_move_along_the_direction_onto_the_plane)
{
    const std::array<double, 3> n = {0, 0, 1};
    // With k = -3 the plane is z = 3, so the point at z = 5 moves 2 back along the direction.
    const point3 q = onto_plane_along({1, 2, 5}, n, -3, {0, 0, 1});
    EXPECT_NEAR(q.x, 1, 1e-12);
    EXPECT_NEAR(q.y, 2, 1e-12);
    EXPECT_NEAR(q.z, 3, 1e-12);
    // Dropping 5 in z along {1, 0, 1} also carries x by -5: the point slides along the direction
    // rather than straight down the normal.
    const point3 slanted = onto_plane_along({0, 0, 5}, n, 0, {1, 0, 1});
    EXPECT_NEAR(slanted.x, -5, 1e-12);
    expect_on_plane(slanted, n, 0);
}

TEST(reslice_overlay_geometry, a_direction_in_the_plane_is_nudged_and_never_divides_by_zero)
{
    // Parallel to the plane: the nudge of the first component gives a direction that meets it.
    expect_on_plane(onto_plane_along({0, 0, 5}, {1, 0, 0}, -1, {0, 1, 0}), {1, 0, 0}, -1);
    // The nudge of the first component still lies in this plane: the normal's largest one is used.
    expect_on_plane(onto_plane_along({1, 2, 5}, {0, 0, 1}, -3, {0, 1, 0}), {0, 0, 1}, -3);
    // The normal has no first component, so a nudge there changes nothing; its largest component,
    // 0.8 in z, has to be nudged instead.
    expect_on_plane(onto_plane_along({1, 2, 5}, {0, 0.6, 0.8}, -3, {1, 0, 0}), {0, 0.6, 0.8}, -3);
    // No direction at all.
    expect_on_plane(onto_plane_along({1, 2, 5}, {0, 0, 1}, -3, {0, 0, 0}), {0, 0, 1}, -3);
    // No plane: the point stays.
    const point3 kept = onto_plane_along({1, 2, 5}, {0, 0, 0}, 0, {0, 0, 0});
    EXPECT_EQ(kept.z, 5);
}

TEST(reslice_overlay_geometry, the_calipers_read_millimetres_at_the_across_pixel_size_both_ways)
{
    // Pixels times centimetres a pixel times 10 gives millimetres: 100 * 0.01 * 10 = 10. The
    // slanted case is a 30-40-50 triangle, 50 * 0.02 * 10 = 10.
    EXPECT_NEAR(reslice_caliper_distance_mm(0, 0, 100, 0, 0.01), 10.0, 1e-12);
    EXPECT_NEAR(reslice_caliper_distance_mm(10, 10, 10, 110, 0.01), 10.0, 1e-12);
    EXPECT_NEAR(reslice_caliper_distance_mm(0, 0, 30, 40, 0.02), 10.0, 1e-12);
    EXPECT_EQ(reslice_caliper_distance_mm(5, 5, 5, 5, 0.01), 0.0);
}

TEST(reslice_overlay_geometry, labels_are_kept_inside_the_window)
{
    struct label_case {
        double x, y;
        double want_x, want_y;
    };
    // Positions are held between 0.5 and the size less 1.5: 320 - 1.5 = 318.5 across and 240 - 1.5
    // = 238.5 along the other axis.
    for (const label_case& c : {label_case{10, 20, 10, 20}, label_case{400, 20, 318.5, 20},
                                label_case{-4, -9, 0.5, 0.5}, label_case{100, 300, 100, 238.5}}) {
        const auto got = label_inside_window(c.x, c.y, 320, 240);
        EXPECT_DOUBLE_EQ(got[0], c.want_x);
        EXPECT_DOUBLE_EQ(got[1], c.want_y);
    }
    // In a window one pixel wide the upper limit, -0.5, falls below the lower one, and the lower
    // one wins.
    const auto tiny = label_inside_window(5, 5, 1, 1);
    EXPECT_DOUBLE_EQ(tiny[0], 0.5);
}

} // namespace
