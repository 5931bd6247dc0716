// The arithmetic under the editing tools: the frame and pixels of a thickness read-out, and
// the fitted model's drag, wheel scaling and turn about its centre.
#include "outline/model_moves.h"
#include "outline/thickness_readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(thickness_readout, the_nearest_posed_frame_takes_the_point_in_pixels)
{
    const pose_t a{0, 0, 0, 0, 0, 0}, b{0, 0, 1, 0, 0, 0}, c{0, 0, 2, 0, 0, 0};
    const struct {
        std::vector<const pose_t*> poses;
        int frame;
        double z_sign;  // of the point's z in the request
    } cases[] = {
        {{&a, &b, &c}, 1, 1},           // sweep towards +z: z stays
        {{&c, &b, &a}, 1, -1},          // sweep towards -z: z turns round
        {{nullptr, &b, &c}, 1, 1},      // a frame without a pose is skipped
        {{nullptr, &b, nullptr}, 1, 1}, // one posed frame: no turn
        {{&c, nullptr, &b}, 2, -1},     // the first two posed frames give the direction
    };
    for (const auto& k : cases) {
        const std::optional<thickness_request> request =
            thickness_request_at({0.5, 0.3, 1.2}, {0, 0, 1}, k.poses, mtx_identity(), 0.1, 0.05);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->frame, k.frame);
        EXPECT_NEAR(request->point[0], 5, 1e-9);
        EXPECT_NEAR(request->point[1], 6, 1e-9) << "y in y-pixels";
        EXPECT_NEAR(request->point[2], k.z_sign * 2, 1e-5) << "z in x-pixels, frame " << k.frame;
        EXPECT_NEAR(request->direction[2], k.z_sign, 1e-12);
    }
    EXPECT_FALSE(thickness_request_at({}, {0, 0, 1}, {nullptr, nullptr}, mtx_identity(), 0.1, 0.1));
}

TEST(thickness_readout, the_normal_turns_into_the_frame_axes_without_the_translation)
{
    const pose_t turned{5, 5, 5, 90, 0, 0};  // azimuth 90: the frame's x is the world's y
    const std::optional<thickness_request> request =
        thickness_request_at({5, 6, 5}, {0, 1, 0}, {&turned}, mtx_identity(), 0.1, 0.1);
    ASSERT_TRUE(request);
    EXPECT_NEAR(request->direction[0], 1, 1e-6);
    EXPECT_NEAR(request->direction[1], 0, 1e-6);
    EXPECT_NEAR(request->point[0], 10, 1e-5);
}

// A GL modelview (column order) of the rotation whose rows are right, up and front.
std::array<double, 16> view_modelview(const point3& right, const point3& up, const point3& front)
{
    std::array<double, 16> gl{};
    const point3 rows[3] = {right, up, front};
    for (int r = 0; r < 3; ++r) {
        gl[0 * 4 + r] = rows[r].x;
        gl[1 * 4 + r] = rows[r].y;
        gl[2 * 4 + r] = rows[r].z;
    }
    gl[15] = 1;
    return gl;
}

TEST(model_moves, a_turn_keeps_the_model_centre_where_the_registration_put_it)
{
    const mtx registration = mtx_from_pose(3, -2, 7, 20, 10, 5);
    const point3 centroid{10, 20, 30};
    const point3 centre = mtx_transform_point(registration, centroid);
    const auto gl = view_modelview({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
    for (const model_drag_button button : {model_drag_button::left, model_drag_button::middle}) {
        const mtx moved = moved_registration(registration, centroid, gl.data(), model_drag_step(12, -5, button, 0.1, 2));
        const point3 after = mtx_transform_point(moved, centroid);
        EXPECT_NEAR(after.x, centre.x, 1e-9);
        EXPECT_NEAR(after.y, centre.y, 1e-9);
        EXPECT_NEAR(after.z, centre.z, 1e-9);
    }
}

TEST(model_moves, a_right_drag_slides_the_model_along_the_screen_axes)
{
    // The screen's right is the world's +z, its up the world's +y.
    const auto gl = view_modelview({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
    const mtx moved = moved_registration(mtx_identity(), {}, gl.data(),
                                         model_drag_step(10, 4, model_drag_button::right, 0.1, 2));
    const point3 origin = mtx_transform_point(moved, {0, 0, 0});
    EXPECT_NEAR(origin.z, 10 * 0.1 * 10 / 2, 1e-12);
    EXPECT_NEAR(origin.y, -10 * 0.1 * 4 / 2, 1e-12);
    EXPECT_NEAR(origin.x, 0, 1e-12);
}

TEST(model_moves, a_left_drag_turns_as_gl_turns_about_the_axis_across_the_motion)
{
    // 90 degrees about (0, 1, 0) (a drag of 90 pixels to the right) takes +x to -z.
    const mtx turn = axis_rotation(90, {0, 1, 0});
    const point3 x = mtx_transform_point(turn, {1, 0, 0});
    EXPECT_NEAR(x.z, -1, 1e-12);
    const mtx step = model_drag_step(90, 0, model_drag_button::left, 0.1, 1);
    const point3 same = mtx_transform_point(step, {1, 0, 0});
    EXPECT_NEAR(same.z, -1, 1e-12);
    const point3 still = mtx_transform_point(model_drag_step(0, 0, model_drag_button::left, 0.1, 1), {1, 2, 3});
    EXPECT_TRUE(still.x == 1 && still.y == 2 && still.z == 3) << "no motion, no turn";
}

TEST(model_moves, the_ctrl_wheel_factor_stays_positive_and_finite)
{
    const struct {
        int rotation, delta;
        double factor;
    } cases[] = {{120, 120, 1 / 0.95}, {-120, 120, 1 / 1.05}, {0, 120, 1}, {120, 0, 1},
                 {2400, 120, 20}, {2520, 120, 20}, {-1'000'000, 120, 1.0 / 20}};
    for (const auto& c : cases)
        EXPECT_NEAR(model_wheel_factor(c.rotation, c.delta), c.factor, 1e-12) << c.rotation << " / " << c.delta;
}

} // namespace
