// The scene extent and its fit: the centre and diameter the outline view's camera frames.
#include "outline/scene_extent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The factor scales the fitted size and leaves the centre alone, as the rows "two_points" and
// "live_margin" show by differing in nothing else.
struct fit_case {
    const char* name;
    std::vector<point3> points;
    double factor;
    point3 cog;
    double size;
};

class scene_fit : public testing::TestWithParam<fit_case> {};

TEST_P(scene_fit, centres_on_the_centroid_and_spans_the_farthest_corner)
{
    const fit_case& c = GetParam();
    // A fresh extent is used for each row, because points accumulate until a reset.
    scene_extent extent;
    for (const point3& p : c.points)
        extent.add_point(p);
    const fitted_scene scene = extent.fit(c.factor);
    EXPECT_NEAR(scene.cog.x, c.cog.x, 1e-12);
    EXPECT_NEAR(scene.cog.y, c.cog.y, 1e-12);
    EXPECT_NEAR(scene.cog.z, c.cog.z, 1e-12);
    EXPECT_NEAR(scene.size, c.size, 1e-12);
}

// The size is twice the distance from the centroid to the farthest corner, times the factor. An
// extent without any spread, empty or a single point, would give 0 and gets 10 instead. In
// "lopsided" three points at the origin pull the centroid to (1, 1, 0); the farther bounds are 3
// away in x and y, so the half-extent is sqrt(9 + 9).
INSTANTIATE_TEST_SUITE_P(
    cases, scene_fit,
    testing::Values(fit_case{"empty", {}, 1.0, {0, 0, 0}, 10.0},
                    fit_case{"one_point_is_flat", {{3, -2, 7}}, 1.0, {3, -2, 7}, 10.0},
                    fit_case{"two_points", {{0, 0, 0}, {2, 0, 0}}, 1.0, {1, 0, 0}, 2.0},
                    fit_case{"live_margin", {{0, 0, 0}, {2, 0, 0}}, 1.5, {1, 0, 0}, 3.0},
                    // The half-extent takes the farther bound of each axis from the centroid.
                    fit_case{"lopsided", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 4, 0}}, 1.0, {1, 1, 0},
                             2.0 * std::sqrt(18.0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(scene_extent, image_corners_follow_the_transform)
{
    scene_extent extent;
    // The four corners land on x = 10 or 4.24 and y = 0 or 7.68, so the centroid is the image's
    // middle.
    extent.add_image_corners(mtx_from_pose(10, 0, 0, 90, 0, 0), 7.68, 5.76);
    const fitted_scene scene = extent.fit(1.0);
    // Turned 90 degrees about z: x becomes y, y becomes -x, then moved 10 along x.
    EXPECT_NEAR(scene.cog.x, 10 - 2.88, 1e-9);
    EXPECT_NEAR(scene.cog.y, 3.84, 1e-9);
    // This is the image's diagonal: the square root of 7.68² + 5.76² = 92.16.
    EXPECT_NEAR(scene.size, 9.6, 1e-9);
    EXPECT_NEAR(extent.minimum().x, 10 - 5.76, 1e-9);
    EXPECT_NEAR(extent.maximum().y, 7.68, 1e-9);
}

TEST(scene_extent, containment_is_checked_on_every_axis_and_reset_empties)
{
    scene_extent extent;
    extent.add_point({0, 0, 0});
    extent.add_point({2, 2, 2});
    // The fit is a copy of the state at this moment, centred on (1, 1, 1) with size 2 * sqrt(3),
    // and later points do not change it.
    const fitted_scene scene = extent.fit(1.0);
    EXPECT_TRUE(extent.contained_in(scene));
    // The new point sits on the centre in x and y and a full size away in z, so the z axis alone
    // can make the check fail.
    extent.add_point({1, 1, 1 + scene.size});
    EXPECT_FALSE(extent.contained_in(scene));
    extent.reset();
    EXPECT_EQ(extent.count(), 0);
    // An empty extent has its bounds inverted, maximum below minimum, so that the first point
    // added within them can set both.
    EXPECT_EQ(extent.maximum().x, -10000);
    EXPECT_EQ(extent.minimum().z, 10000);
}

} // namespace
