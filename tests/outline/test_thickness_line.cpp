// The thickness measurement carried into the world, and the turn of its z components for a
// sweep that runs towards -z, made only when the first two frames have poses.
#include "outline/thickness_line.h"
#include "thickness/thickness.h"

#include <gtest/gtest.h>

namespace {

TEST(thickness_line, is_placed_through_the_frame_and_turned_for_a_downward_sweep)
{
    thickness measured;
    measured.centre = {10, 20, 3};  // pixels, z in x-pixels
    measured.direction = {0, 0.6, 0.8};
    const pose_t frame{5, 0, 0, 0, 0, 0};
    const pose_t up_first{0, 0, 0, 0, 0, 0}, up_second{0, 0, 1, 0, 0, 0};
    const pose_t down_first{0, 0, 1, 0, 0, 0}, down_second{0, 0, 0, 0, 0, 0};
    const struct {
        const char* name;
        const pose_t* first;
        const pose_t* second;
        double z, dz;
    } cases[] = {{"sweep towards +z", &up_first, &up_second, 0.3, 0.8},
                 {"sweep towards -z", &down_first, &down_second, -0.3, -0.8},
                 {"frame 0 without a pose", nullptr, &down_second, 0.3, 0.8},
                 {"frame 1 without a pose", &down_first, nullptr, 0.3, 0.8}};
    for (const auto& c : cases) {
        const thickness_line_geometry g = thickness_line(measured, frame, mtx_identity(), c.first, c.second, 0.1, 0.2);
        EXPECT_NEAR(g.point.x, 5 + 1.0, 1e-12) << c.name;
        EXPECT_NEAR(g.point.y, 4.0, 1e-12) << c.name;
        EXPECT_NEAR(g.point.z, c.z, 1e-12) << c.name;
        EXPECT_NEAR(g.direction.y, 0.6, 1e-12) << c.name;
        EXPECT_NEAR(g.direction.z, c.dz, 1e-12) << c.name;
    }
}

TEST(thickness_line, follows_the_calibration_and_the_frame_rotation)
{
    thickness measured;
    measured.centre = {10, 0, 0};
    measured.direction = {1, 0, 0};
    const pose_t turned{0, 0, 0, 90, 0, 0};  // azimuth 90 degrees about z
    const thickness_line_geometry g =
        thickness_line(measured, turned, mtx_from_pose(1, 0, 0, 0, 0, 0), nullptr, nullptr, 0.1, 0.1);
    EXPECT_NEAR(g.point.x, 0, 1e-9);
    EXPECT_NEAR(g.point.y, 2.0, 1e-9) << "1 cm of calibration plus 1 cm into the image, turned onto +y";
    EXPECT_NEAR(g.direction.x, 0, 1e-9);
    EXPECT_NEAR(g.direction.y, 1, 1e-9);
}

} // namespace
