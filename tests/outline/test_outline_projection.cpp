// Frustum numbers of the outline view's orthographic and perspective projections.
#include "outline/outline_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct frustum_case {
    const char* name;
    projection_inputs in;
    outline_frustum expected;
};

class frustum : public testing::TestWithParam<frustum_case> {};

TEST_P(frustum, spans_the_window_at_the_depth_of_the_centre)
{
    const frustum_case& c = GetParam();
    const outline_frustum f = compute_outline_frustum(c.in);
    EXPECT_EQ(f.perspective, c.expected.perspective);
    EXPECT_NEAR(f.left, c.expected.left, 1e-9);
    EXPECT_NEAR(f.right, c.expected.right, 1e-9);
    EXPECT_NEAR(f.bottom, c.expected.bottom, 1e-9);
    EXPECT_NEAR(f.top, c.expected.top, 1e-9);
    EXPECT_NEAR(f.near_plane, c.expected.near_plane, 1e-9);
    EXPECT_NEAR(f.far_plane, c.expected.far_plane, 1e-9);
    EXPECT_NEAR(f.eye_distance, c.expected.eye_distance, 1e-9);
}

const double d30 = 5 / std::tan(15 * std::numbers::pi / 180);
const double k30 = d30 / (d30 - 5);
const double d170 = 5 / std::tan(85 * std::numbers::pi / 180);

INSTANTIATE_TEST_SUITE_P(
    cases, frustum,
    testing::Values(
        // 100 pixels per cm: a 200 x 100 window shows 2 x 1 cm of a 10 cm scene, scrolled.
        frustum_case{"scrolled", {1.0, 0.01, 200, 100, 300, 50, 10, 0}, {false, -2, 0, 3.5, 4.5, 0, 10, 5}},
        // The whole scene fits: the window is centred on the centre of gravity.
        frustum_case{"fitting", {0.1, 0.01, 200, 100, 0, 0, 10, 0}, {false, -10, 10, -5, 5, 0, 10, 5}},
        frustum_case{"perspective_30",
                     {0.1, 0.01, 200, 100, 0, 0, 10, 30},
                     {true, -10 / k30, 10 / k30, -5 / k30, 5 / k30, d30 / k30, 5 + d30, d30}},
        // A wide angle puts the eye inside the scene sphere: the near plane stops at d / 16.
        frustum_case{"perspective_170",
                     {0.1, 0.01, 200, 100, 0, 0, 10, 170},
                     {true, -10.0 / 16, 10.0 / 16, -5.0 / 16, 5.0 / 16, d170 / 16, 5 + d170, d170}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
