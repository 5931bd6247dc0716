/*
 * Checks the poses that manual_poses makes from a typed motion, one for each frame, against values
 * worked out separately. Distances go in as millimetres and angles as degrees, while the image
 * width and the resulting positions are in centimetres. Pure translations are compared field by
 * field. Motions with a rotation mostly send image points through the pose and compare where they
 * land, because offset, turn and translation act together there.
 */
#include "config/manual_positions.h"
#include "resources/mtx.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

point3 image_point_to_space(const pose_t& pose, const point3& p) { return mtx_transform_point(mtx_from_pose_f(pose), p); }

// A turn about the origin alone, used to build expected points without manual_poses.
point3 rotated(const point3& p, double azimuth, double elevation, double roll)
{
    return mtx_transform_point(mtx_from_pose(0, 0, 0, azimuth, elevation, roll), p);
}

// The tolerance of 1e-4 cm is one micrometre.
void expect_near(const point3& a, const point3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
}

struct translation_case {
    const char* name;
    manual_motion motion;
    std::int64_t frames;
    double spacing_mm;
    point3 step_cm;
};

TEST(manual_positions, translations_spread_the_span_or_take_the_spacing)
{
    // A span is shared among the gaps, not the frames: 49 mm over 50 frames has 49 gaps, so the
    // step is 1 mm, or 0.1 cm. A spacing of 0 means none was typed; the typed 0.5 mm wins over the
    // 25 mm span.
    const translation_case cases[] = {
        {"elevational 49 mm over 50 frames", {1, 49, 0, 0, 0}, 50, 0, {0, 0, 0.1}},
        {"lateral 49 mm over 50 frames", {2, 49, 0, 0, 0}, 50, 0, {0.1, 0, 0}},
        {"axial -98 mm over 50 frames", {3, -98, 0, 0, 0}, 50, 0, {0, -0.2, 0}},
        {"typed spacing 0.5 mm", {1, 25, 0, 0, 0}, 50, 0.5, {0, 0, 0.05}},
    };
    for (const translation_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<pose_t> poses = manual_poses(c.motion, c.frames, 4.0, c.spacing_mm);
        ASSERT_EQ(poses.size(), static_cast<std::size_t>(c.frames));
        for (std::size_t i = 0; i < poses.size(); ++i) {
            const double n = static_cast<double>(i);
            EXPECT_NEAR(poses[i].x, c.step_cm.x * n, 1e-5);
            EXPECT_NEAR(poses[i].y, c.step_cm.y * n, 1e-5);
            EXPECT_NEAR(poses[i].z, c.step_cm.z * n, 1e-5);
            EXPECT_EQ(poses[i].azimuth, 0);
            EXPECT_EQ(poses[i].elevation, 0);
            EXPECT_EQ(poses[i].roll, 0);
        }
    }
}

TEST(manual_positions, a_lateral_rotation_turns_the_offset_image_about_the_x_axis)
{
    // 90 degrees over 91 frames is one degree a frame, so frame i has roll i. The 10 mm offset
    // puts the image 1 cm along y, which takes the corner's depth from 2.0 to 3.0 before the turn.
    const std::vector<pose_t> poses = manual_poses({0, 0, 1, 90, 10}, 91, 4.0, 0);
    ASSERT_EQ(poses.size(), 91u);
    expect_near({poses[0].x, poses[0].y, poses[0].z}, {0, 1, 0});
    for (std::size_t i : {1u, 45u, 90u}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(poses[i].roll, static_cast<double>(i), 1e-4);
        const point3 corner{1.5, 2.0, 0};
        expect_near(image_point_to_space(poses[i], corner), rotated({1.5, 3.0, 0}, 0, 0, static_cast<double>(i)));
    }
}

TEST(manual_positions, an_axial_rotation_without_offset_turns_about_the_image_middle)
{
    const double width = 4.0;
    // Two depths on the middle column must stay on the y axis in all seven frames, which pins the
    // whole column and not just one point.
    for (const pose_t& pose : manual_poses({0, 0, 2, 60, 0}, 7, width, 0))
        for (double depth : {0.0, 3.0})
            expect_near(image_point_to_space(pose, {width / 2, depth, 0}), {0, depth, 0});
}

TEST(manual_positions, frames_carry_the_offset_then_the_turns_then_the_translations)
{
    // Rotate about the elevational axis 30 degrees over 4 frames, 20 mm off it, while moving
    // 6 mm laterally: frame i is O, then i turns of 10 degrees, then i moves of 2 mm.
    const double width = 3.0;
    const std::vector<pose_t> poses = manual_poses({2, 6, 3, 30, 20}, 4, width, 0);
    ASSERT_EQ(poses.size(), 4u);
    const point3 p{0.7, 1.1, 0};
    for (std::size_t i = 0; i < poses.size(); ++i) {
        SCOPED_TRACE(i);
        const double n = static_cast<double>(i);
        // The point is first centred by half the width and moved 2 cm off the axis, then turned.
        // The translation is added last, so it runs along the x axis of space and not along the
        // turned image.
        point3 expected = rotated({p.x - width / 2, p.y, 2.0}, 10 * n, 0, 0);
        expected.x += 0.2 * n;
        expect_near(image_point_to_space(poses[i], p), expected);
    }
}

TEST(manual_positions, one_frame_has_the_offset_alone_and_no_frames_no_poses)
{
    // One frame has no gap to share a span or an angle over, so neither is applied. What remains
    // is half the width, 4.0 / 2 = 2, to the left and the 10 mm offset as 1 cm on z.
    const std::vector<pose_t> one = manual_poses({1, 49, 3, 90, 10}, 1, 4.0, 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].x, -2.0f);
    EXPECT_FLOAT_EQ(one[0].y, 0.0f);
    EXPECT_FLOAT_EQ(one[0].z, 1.0f);
    EXPECT_EQ(one[0].azimuth, 0);
    // Zero and negative frame counts both give an empty list.
    EXPECT_TRUE(manual_poses({1, 49, 0, 0, 0}, 0, 4.0, 0).empty());
    EXPECT_TRUE(manual_poses({1, 49, 0, 0, 0}, -3, 4.0, 0).empty());
}

} // namespace
