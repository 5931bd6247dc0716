// The point-target solver: its residuals, its verdict on a fit and whole solves of points
// generated from a known calibration and pixel scales.
#include "calibration/point_solve.h"
#include "point_target_phantom.h"
#include "calibration/rotation_zyx.h"
#include "resources/qv_lmder.h"
#include "resources/resource_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Each test gets its own fixture object, so a test may change truth's scales or the bath
// temperature without affecting the next one. The resource record is reached through the global
// res, which is set back to null once the record is deleted.
class point_solve_test : public testing::Test {
protected:
    point_solve_test() { res = new resource_record(); }
    ~point_solve_test() override
    {
        delete res;
        res = nullptr;
    }

    // Reads the temperature at the moment of the call, so a test must write cal_temperature before
    // it generates points. The solver takes its temperature from the same record, and points made
    // with another factor would come back with a wrong depth scale.
    double sound_speed_factor() const { return water_sound_speed(res->cal_temperature->read()) / 1540.0; }

    // Compares pose parameters one by one, in the order x, y, z, azimuth, elevation, roll, with
    // lengths in cm and angles in degrees. It suits only fits whose scales keep their sign: a
    // placement turned to make a scale positive has other angles for the same image.
    void expect_truth(const point_solve& solve, double length_tolerance, double angle_tolerance) const
    {
        EXPECT_NEAR(solve.x_trans, truth.pose[0], length_tolerance);
        EXPECT_NEAR(solve.y_trans, truth.pose[1], length_tolerance);
        EXPECT_NEAR(solve.z_trans, truth.pose[2], length_tolerance);
        EXPECT_NEAR(solve.azimuth, truth.pose[3], angle_tolerance);
        EXPECT_NEAR(solve.elevation, truth.pose[4], angle_tolerance);
        EXPECT_NEAR(solve.roll, truth.pose[5], angle_tolerance);
    }

    point_target_phantom truth;
};

TEST(point_solve_sound_speed, factor_at_bath_temperatures)
{
    struct speed_case {
        double celsius, speed, factor;
    };
    for (const speed_case& c : {speed_case{10.0, 1447.289, 0.939798}, {20.0, 1482.380, 0.962584},
                                {37.0, 1523.653, 0.989385}}) {
        EXPECT_NEAR(water_sound_speed(c.celsius), c.speed, 0.01) << c.celsius;
        // The factor is the tighter check: 1e-6 of 1540 m/s is about 0.0015 m/s, against the 0.01
        // m/s allowed for the speed itself.
        EXPECT_NEAR(water_sound_speed(c.celsius) / 1540.0, c.factor, 1e-6) << c.celsius;
    }
}

TEST_F(point_solve_test, residuals_vanish_at_the_truth_and_grow_with_a_wrong_pose)
{
    point_fit_data data;
    // A factor of 1.0 leaves the phantom's pixel scales as they are, so truth.sx and truth.sy can
    // go straight into the residual functions.
    data.points = observe_points(truth.points(9, 1.0));
    data.x_scale = truth.sx;
    data.y_scale = truth.sy;
    // Each point fills three consecutive entries, so nine points need 27. The vector must be
    // resized together with the number of points.
    std::vector<double> fvec(27);
    // The eight-parameter function takes the scales from x[6] and x[7]. The six-parameter one uses
    // only the pose at the front of the array and reads the scales from data, which is why both
    // can share x.
    double x[8] = {truth.pose[0], truth.pose[1], truth.pose[2], truth.pose[3], truth.pose[4], truth.pose[5],
                   truth.sx, truth.sy};
    EXPECT_EQ(point_solve_fcn8(&data, 27, 8, x, fvec.data(), 1), 0);
    for (double v : fvec)
        EXPECT_NEAR(v, 0.0, 1e-10);
    EXPECT_EQ(point_solve_fcn6(&data, 27, 6, x, fvec.data(), 1), 0);
    for (double v : fvec)
        EXPECT_NEAR(v, 0.0, 1e-10);
    // Moving the calibration 0.1 cm along the image normal shows as that distance in every
    // third entry; the in-plane entries stay zero.
    const mtx calibration = mtx_from_pose(x[0], x[1], x[2], x[3], x[4], x[5]);
    // Row 2 of a rigid matrix is a unit vector, so the three additions together move the
    // translation by exactly 0.1 cm. The angles in x[3] to x[5] stay as they were, so the image
    // plane is shifted but not tilted.
    for (int i = 0; i < 3; ++i)
        x[i] += 0.1 * calibration.m[2][i];
    point_solve_fcn6(&data, 27, 6, x, fvec.data(), 1);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(fvec[3 * i], 0.0, 1e-10);
        EXPECT_NEAR(fvec[3 * i + 1], 0.0, 1e-10);
        // The size alone is compared because the sign of the out-of-plane entry depends on which
        // way the normal points.
        EXPECT_NEAR(std::fabs(fvec[3 * i + 2]), 0.1, 1e-6);
    }
}

TEST_F(point_solve_test, the_tip_offset_follows_the_line_angle)
{
    // A tip found at the scaled pixel itself: at 0 degrees no error; at +-45 degrees the
    // expected position moves by -+0.0495 cm in x and +0.0205 cm in y.
    struct angle_case {
        double angle, dx, dy;
    };
    // The offset is 0.07 cm long and turns with the line. At 45 degrees its x part is 0.07 *
    // 0.7071 = 0.0495, and its y part shortens from 0.07 to 0.0495, which leaves the difference of
    // 0.0205.
    const double slant = 0.07 * std::sqrt(0.5);
    for (const angle_case& c : {angle_case{0.0, 0.0, 0.0}, {45.0, -slant, 0.07 - slant}, {-45.0, slant, 0.07 - slant}}) {
        // The first generated point has line angle 0: its tip is at the scaled pixel.
        std::vector<calib_point> points = truth.points(1, 1.0);
        // The expected numbers hold only if the tip was generated for angle 0, so the premise is
        // checked before the angle is overwritten.
        ASSERT_EQ(points[0].angle, 0.0);
        // Only the angle changes; the pixel, the pose and the tip stay as generated. The residual
        // is then purely the shift of the expected position, and it appears with the opposite
        // sign: an expected position moved by dx gives -dx.
        points[0].angle = c.angle;
        point_fit_data data{observe_points(points), truth.sx, truth.sy};
        double fvec[3];
        point_solve_fcn6(&data, 3, 6, truth.pose, fvec, 1);
        EXPECT_NEAR(fvec[0], -c.dx, 1e-9) << c.angle;
        EXPECT_NEAR(fvec[1], -c.dy, 1e-9) << c.angle;
        EXPECT_NEAR(fvec[2], 0.0, 1e-12) << c.angle;
    }
}

TEST_F(point_solve_test, points_without_a_usable_pose_are_left_out)
{
    std::vector<calib_point> points = truth.points(4, 1.0);
    points[1].pose = pose_handle();
    // A single NaN component is enough to make a pose unusable. Let through, it would turn the
    // point's residuals into NaN and with them the sum of squares of the whole fit. Point 1 has
    // already lost its pose, so another point is spoiled here.
    points[2].pose.pose()->roll = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(observe_points(points).size(), 2u);
}

TEST(point_fit_verdict_test, the_rms_gate_and_the_convergence_words)
{
    // With every entry equal to c cm, each component's RMS is 10 * |c| mm, and so is the total,
    // because it averages over all entries: 0.1 gives 1.00, not 1.73. The row with 0.1998 is
    // accepted although it prints as 2.00, since the limit is applied to the unrounded value.
    // Codes 0 and 5 fail even with zero residuals.
    struct verdict_case {
        double entry;  // every residual entry, cm
        int info;
        bool valid;
        const char* message_1;
        const char* message_3;
    };
    for (const verdict_case& c : {
             verdict_case{0.0, 2, true, "Calibrated with 3 points.", "RMS error 0.00mm (0.00, 0.00, 0.00)\nGood convergence"},
             {-0.1, 4, true, "Calibrated with 3 points.", "RMS error 1.00mm (1.00, 1.00, 1.00)\nWeak convergence"},
             {0.2, 1, false, "No new calibration.", "RMS error 2.00mm (2.00, 2.00, 2.00)\nLarger than allowable range"},
             {0.1998, 3, true, "Calibrated with 3 points.", "RMS error 2.00mm (2.00, 2.00, 2.00)\nGood convergence"},
             {0.0, 5, false, "No new calibration.", "Points failed to converge"},
             {0.0, 0, false, "No new calibration.", "Points failed to converge"},
         }) {
        const std::vector<double> fvec(9, c.entry);
        const point_fit_verdict v = judge_point_fit(fvec.data(), 3, c.info);
        EXPECT_EQ(v.valid, c.valid) << c.entry << " " << c.info;
        EXPECT_EQ(v.message_1, c.message_1);
        EXPECT_EQ(v.message_3, c.message_3);
    }
}

TEST_F(point_solve_test, recovers_a_known_calibration_and_scales_at_bath_temperatures)
{
    for (double celsius : {10.0, 20.0, 37.0}) {
        // This must come before the points are generated, because both the phantom's factor and
        // the solver depend on the temperature in the record.
        res->cal_temperature->write(celsius);
        for (int count : {10, 15, 20}) {
            point_solve solve;
            // The second argument is the known pixel scale in cm; 0.0 asks the solver to fit both
            // scales along with the pose.
            ASSERT_TRUE(solve.run_point_solve(truth.points(count, sound_speed_factor()), 0.0))
                << celsius << " " << count << " " << res->cal_message_3->read();
            expect_truth(solve, 0.01, 0.1);
            EXPECT_NEAR(solve.x_scale, truth.sx, 0.001 * truth.sx);
            EXPECT_NEAR(solve.y_scale, truth.sy, 0.001 * truth.sy);
            EXPECT_EQ(res->cal_message_1->read(), wxString::Format("Calibrated with %i points.", count));
            EXPECT_EQ(res->cal_message_3->read(), "RMS error 0.00mm (0.00, 0.00, 0.00)\nGood convergence");
        }
    }
}

TEST_F(point_solve_test, the_fitted_depth_scale_is_referred_to_1540_metres_per_second)
{
    // A depth scale of 0.01 cm per pixel seen in water at 20 degrees.
    res->cal_temperature->write(20.0);
    // At 20 degrees the factor is 0.962584, so the true scale becomes 0.01 / 0.962584 = 0.0103887.
    // Generating with the same factor brings it back to the 0.01 cm per pixel seen in the water.
    truth.sy = 0.01 / sound_speed_factor();
    point_solve solve;
    ASSERT_TRUE(solve.run_point_solve(truth.points(15, sound_speed_factor()), 0.0));
    EXPECT_NEAR(solve.y_scale, 0.0103887, 0.001 * 0.0103887);
}

TEST_F(point_solve_test, an_image_turned_half_round_is_stored_turned_not_mirrored)
{
    // Both axes flipped: the same as the image turned half round in its plane. The placement
    // stored with positive scales puts the image where it is; only the tip's offset along its
    // track, which does not turn with the image, leaves up to a millimetre.
    truth.sx = -truth.sx;
    truth.sy = -truth.sy;
    point_solve solve;
    ASSERT_TRUE(solve.run_point_solve(truth.points(15, sound_speed_factor()), 0.0)) << res->cal_message_3->read();
    EXPECT_GT(solve.x_scale, 0.0);
    EXPECT_GT(solve.y_scale, 0.0);
    // The signs are restored to get the magnitudes back; the explicit minus signs in the expected
    // corners below then describe the flipped image the points were made from.
    truth.sx = -truth.sx;
    truth.sy = -truth.sy;
    const mtx found = mtx_from_pose(solve.x_trans, solve.y_trans, solve.z_trans, solve.azimuth, solve.elevation, solve.roll);
    const mtx expected = mtx_from_pose(truth.pose[0], truth.pose[1], truth.pose[2], truth.pose[3], truth.pose[4],
                                       truth.pose[5]);
    // The corners of a 768 by 576 image are compared instead of the pose, because turning the
    // placement half round changes its angles while each pixel stays in its place.
    for (const point3& pixel : {point3{0, 0, 0}, point3{768, 0, 0}, point3{0, 576, 0}, point3{768, 576, 0}}) {
        const point3 a = mtx_transform_point(found, point3{solve.x_scale * pixel.x, solve.y_scale * pixel.y, 0.0});
        const point3 b = mtx_transform_point(expected, point3{-truth.sx * pixel.x, -truth.sy * pixel.y, 0.0});
        EXPECT_NEAR(a.x, b.x, 0.1);
        EXPECT_NEAR(a.y, b.y, 0.1);
        EXPECT_NEAR(a.z, b.z, 0.1);
    }
}

TEST_F(point_solve_test, a_mirrored_image_axis_is_stored_with_a_positive_scale)
{
    // Columns counted from the right: the scale fit ends negative, and the pose turned half
    // round about the image's depth axis carries the points with the scale's magnitude.
    truth.sx = -truth.sx;
    const std::vector<calib_point> points = truth.points(15, sound_speed_factor());
    // The first stage alone, from the solver's start: it ends with the columns' scale negative.
    point_fit_data data;
    data.points = observe_points(points);
    // Fifteen points with three residuals each.
    std::vector<double> fvec(45);
    double x[8] = {0, 0, 0, 0, 0, 0, 1.0, 1.0};
    int info = 0;
    qv_lmdif(point_solve_fcn8, &data, 45, 8, x, fvec.data(), 0.0001, info, nullptr);
    // This makes sure the fit really arrives at a negative column scale. Without it the rest could
    // pass without the solver ever having to turn the pose.
    ASSERT_LT(x[6], 0.0);

    point_solve solve;
    // A half turn about the depth axis negates x and z. Image points have z = 0, so for them it
    // looks just like a mirrored column axis, and a rotation with a positive scale can stand in
    // for the mirror.
    ASSERT_TRUE(solve.run_point_solve(points, 0.0)) << res->cal_message_3->read();
    EXPECT_GT(solve.x_scale, 0.0);
    EXPECT_NEAR(solve.x_scale, -truth.sx, 0.001 * -truth.sx);
    EXPECT_NEAR(solve.y_scale, truth.sy, 0.001 * truth.sy);
    const mtx found = mtx_from_pose(solve.x_trans, solve.y_trans, solve.z_trans, solve.azimuth, solve.elevation, solve.roll);
    const mtx expected = mtx_from_pose(truth.pose[0], truth.pose[1], truth.pose[2], truth.pose[3], truth.pose[4],
                                       truth.pose[5]);
    for (const point3& pixel : {point3{0, 0, 0}, point3{768, 0, 0}, point3{0, 576, 0}, point3{768, 576, 0}}) {
        const point3 a = mtx_transform_point(found, point3{solve.x_scale * pixel.x, solve.y_scale * pixel.y, 0.0});
        // Unlike in the half-round test, truth.sx is still negative here, so it is used without a
        // further minus sign.
        const point3 b = mtx_transform_point(expected, point3{truth.sx * pixel.x, truth.sy * pixel.y, 0.0});
        // The tip's offset along a slanted track does not mirror with the columns: the points
        // at 45 degrees pull the fit by up to half a millimetre.
        EXPECT_NEAR(a.x, b.x, 0.05);
        EXPECT_NEAR(a.y, b.y, 0.05);
        EXPECT_NEAR(a.z, b.z, 0.05);
    }
}

TEST_F(point_solve_test, a_known_scale_is_stored_for_both_axes)
{
    // One known scale serves both axes, so the phantom needs square pixels for the stored result
    // to match it.
    truth.sy = truth.sx;
    res->cal_temperature->write(20.0);
    point_solve solve;
    ASSERT_TRUE(solve.run_point_solve(truth.points(12, sound_speed_factor()), truth.sx)) << res->cal_message_3->read();
    expect_truth(solve, 0.01, 0.1);
    EXPECT_DOUBLE_EQ(solve.x_scale, truth.sx);
    EXPECT_NEAR(solve.y_scale, truth.sx, 1e-15);
}

TEST_F(point_solve_test, noise_is_judged_by_the_rms_gate)
{
    point_solve small;
    // Noise is given in cm: 0.02 is 0.2 mm, far under the 2 mm limit, while the 1.0 used below is
    // 10 mm and far over it.
    EXPECT_TRUE(small.run_point_solve(truth.points(20, sound_speed_factor(), 0.02), 0.0)) << res->cal_message_3->read();
    expect_truth(small, 0.2, 2.0);
    point_solve large;
    EXPECT_FALSE(large.run_point_solve(truth.points(20, sound_speed_factor(), 1.0), 0.0));
    EXPECT_EQ(res->cal_message_1->read(), "No new calibration.");
    // The prefix shows that the fit was turned down for its size; a fit that does not converge
    // reports "Points failed to converge" instead.
    EXPECT_TRUE(res->cal_message_3->read().StartsWith("RMS error")) << res->cal_message_3->read();
}

// The largest distance (mm) between where the found and the true calibration put an image
// corner, and the angle (degrees) between their rotations.
struct point_fit_error {
    double corner_mm = 0.0, rotation_degrees = 0.0;
};

// Corners are the pixels farthest from the image origin, so an error in angle or scale shows there
// most clearly. Lengths are in cm and are multiplied by 10 for the result.
point_fit_error error_against(const point_solve& found, const point_target_phantom& truth)
{
    const mtx right = mtx_from_pose(truth.pose[0], truth.pose[1], truth.pose[2], truth.pose[3], truth.pose[4], truth.pose[5]);
    const mtx got = mtx_from_pose(found.x_trans, found.y_trans, found.z_trans, found.azimuth, found.elevation, found.roll);
    point_fit_error error;
    for (int column : {0, truth.width})
        for (int row : {0, truth.height}) {
            const point3 a = mtx_transform_point(right, {truth.sx * column, truth.sy * row, 0.0});
            const point3 b = mtx_transform_point(got, {found.x_scale * column, found.y_scale * row, 0.0});
            error.corner_mm = std::max(error.corner_mm, 10.0 * std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                                                         (a.z - b.z) * (a.z - b.z)));
        }
    // The sum of products of matching elements is the trace of one rotation times the inverse of
    // the other, which equals 1 + 2 cos(angle). Equal rotations give 3, hence a cosine of 1 and an
    // angle of 0.
    double trace = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += right.m[i][k] * got.m[i][k];
    // Rounding can push the cosine slightly past 1 for nearly equal rotations, where acos would
    // return NaN; the clamp prevents that.
    error.rotation_degrees = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    return error;
}

// Takes its argument by value, so sorting leaves the caller's order alone. For 20 values it
// averages those at indices 9 and 10; for an odd count both indices are the same. The vector must
// not be empty.
double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2.0;
}

// Tips touched with 0.5 mm of noise, twenty draws each of 10, 20 and 40 points (the smaller
// sets the first points of the larger): more points give a better calibration.
TEST_F(point_solve_test, more_points_with_half_a_millimetre_of_noise_give_a_better_fit)
{
    // Starting from infinity lets the first count pass with any finite error; each later count
    // must beat the one before it.
    double previous_corner = HUGE_VAL, previous_rotation = HUGE_VAL;
    for (int count : {10, 20, 40}) {
        std::vector<double> corners, rotations;
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            point_solve solve;
            // A rejected solve ends the test here, so each median is taken over all twenty draws
            // and not just the successful ones.
            ASSERT_TRUE(solve.run_point_solve(truth.points(count, sound_speed_factor(), 0.05, seed), 0.0))
                << "seed " << seed << ", " << count << " points: " << res->cal_message_3->read();
            const point_fit_error error = error_against(solve, truth);
            corners.push_back(error.corner_mm);
            rotations.push_back(error.rotation_degrees);
        }
        const double corner = median_of(corners), rotation = median_of(rotations);
        std::printf("%d points: median worst corner %.3f mm, rotation %.3f degrees\n", count, corner, rotation);
        EXPECT_LT(corner, previous_corner) << count << " points";
        EXPECT_LT(rotation, previous_rotation) << count << " points";
        previous_corner = corner;
        previous_rotation = rotation;
    }
}

TEST_F(point_solve_test, too_few_points_fail_to_converge)
{
    // One point gives three residuals for at least six unknowns and no points give none, so
    // neither can determine a pose.
    for (int count : {0, 1}) {
        point_solve solve;
        EXPECT_FALSE(solve.run_point_solve(truth.points(count, sound_speed_factor()), 0.0));
        EXPECT_EQ(res->cal_message_1->read(), "No new calibration.");
        EXPECT_EQ(res->cal_message_3->read(), "Points failed to converge");
    }
}

TEST_F(point_solve_test, applying_writes_the_probe_calibration_only_when_valid)
{
    // This solver has not been run and therefore holds no valid solution, so applying it must
    // leave the record alone even though a field has been filled in.
    point_solve invalid;
    invalid.x_scale = 0.5;
    invalid.apply_point_solution();
    EXPECT_NE(res->xscale->read(), 0.5);

    res->cal_temperature->write(20.0);
    point_solve solve;
    ASSERT_TRUE(solve.run_point_solve(truth.points(12, sound_speed_factor()), 0.0));
    solve.apply_point_solution();
    EXPECT_DOUBLE_EQ(res->xscale->read(), solve.x_scale);
    EXPECT_DOUBLE_EQ(res->yscale->read(), solve.y_scale);
    EXPECT_DOUBLE_EQ(res->xtrans->read(), solve.x_trans);
    EXPECT_DOUBLE_EQ(res->ytrans->read(), solve.y_trans);
    EXPECT_DOUBLE_EQ(res->ztrans->read(), solve.z_trans);
    EXPECT_DOUBLE_EQ(res->azimuth->read(), solve.azimuth);
    EXPECT_DOUBLE_EQ(res->elevation->read(), solve.elevation);
    EXPECT_DOUBLE_EQ(res->roll->read(), solve.roll);
}

} // namespace
