// The plane-phantom solver: its three stages' residuals and Jacobians, the angle conventions,
// and whole solves of lines generated from a known plane, calibration and pixel scales.
#include "calibration/plane_solve.h"
#include "plane_phantom.h"
#include "calibration/rotation_zyx.h"
#include "resources/qv_lmder.h"
#include "resources/resource_record.h"
#include "resources/tick_source.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Checks the solver from the inside out: its angle, random-number and sound-speed helpers, then
// the residuals and Jacobians of the stages, then whole runs. A phantom with a known plane, pose
// and scales makes the lines. These pass through observe_lines into the stage functions, or
// straight into run_plane_solve, whose result apply_plane_solution writes to the resources. The
// resource record and the clock are globals that the fixture replaces for each test. The bath
// temperature has to be written before lines are made, because their depth factor is read from it.
constexpr double pi = std::numbers::pi;
constexpr double radians = pi / 180.0;

// A clock that moves on with every reading, as the real one does between the solver's pairs of trials.
class stepping_ticks final : public tick_source {
public:
    // Each reading adds 7919 ticks, so the first returns 1,007,919 and successive readings differ.
    // The counter is mutable because now() is const.
    std::uint64_t now() const override { return time += 7919; }
    // Jumps to the requested tick instead of waiting; the maximum keeps the clock from running
    // backwards when that tick has already passed.
    void sleep_until(std::uint64_t ticks) override { time = std::max(time, ticks); }

private:
    mutable std::uint64_t time = 1'000'000;
};

class counting_proc final : public base_functor {
public:
    void operator()() override { ++calls; }
    int calls = 0;
};

class plane_solve_test : public testing::Test {
protected:
    // The phantom member is built before this body runs, so its width can already be copied into
    // the new resource record.
    plane_solve_test()
    {
        res = new resource_record();
        program_clock = new timestamp(std::make_unique<stepping_ticks>());
        res->buf_width->write(truth.width);
    }
    // The globals are deleted in reverse order of creation and set to null, so no pointer to a
    // freed object outlives the test.
    ~plane_solve_test() override
    {
        delete program_clock;
        program_clock = nullptr;
        delete res;
        res = nullptr;
    }

    // Read afresh at each call, so it follows the temperature resource: at 20 degrees it is
    // 1482.38 / 1540 = 0.9626.
    double sound_speed_factor() const { return water_sound_speed(res->cal_temperature->read()) / 1540.0; }

    std::vector<calib_line_status> phantom_lines(int count, double noise = 0.0, std::uint32_t seed = 11) const
    {
        return truth.lines(count, sound_speed_factor(), noise, seed);
    }

    // The truth's nine stage-3 parameters.
    std::vector<double> true_parameters() const
    {
        // The order is the one fcnp3 takes: plane distance, two plane angles, translation, three
        // image angles. The phantom keeps the image angles in degrees, so only those are
        // converted.
        return {truth.d, truth.t1, truth.t2, truth.t[0], truth.t[1], truth.t[2],
                truth.azimuth * radians, truth.elevation * radians, truth.roll * radians};
    }

    plane_phantom truth;
};

TEST(plane_solve_angles, wrapping_and_the_canonical_triple)
{
    struct wrap_case {
        double in, out;
    };
    // Whole turns are removed until the angle lies within half a turn of zero: 7 pi + 0.25 loses
    // four turns, 8 pi, and becomes -pi + 0.25.
    for (const wrap_case& c : {wrap_case{0.0, 0.0}, {3.0 * pi / 2, -pi / 2}, {-3.0 * pi / 2, pi / 2},
                               {7.0 * pi + 0.25, -pi + 0.25}, {-0.5, -0.5}})
        EXPECT_NEAR(plane_solve::wrap_angle(c.in), c.out, 1e-12) << c.in;

    // An elevation of 2.0 lies beyond pi / 2, so it folds to pi - 2.0 = 1.1416, and azimuth and
    // roll each turn by pi to make up for it: 0.3 becomes -2.8416 and -0.2 becomes 2.9416.
    double az = 0.3, el = 2.0, roll = -0.2;
    plane_solve::canonical_angles(az, el, roll);
    EXPECT_NEAR(el, pi - 2.0, 1e-12);
    EXPECT_NEAR(az, 0.3 - pi, 1e-12);
    EXPECT_NEAR(roll, pi - 0.2, 1e-12);
    // The folded triple is the same rotation.
    const rotation_zyx a(0.3, 2.0, -0.2), b(az, el, roll);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.r.a[i][j], b.r.a[i][j], 1e-12);

    double plane[4];
    // The first three coefficients form a unit normal, which is what makes the fourth a true
    // distance, here the -7.5 passed in.
    plane_solve::plane_coefficients(-7.5, 0.4, -1.1, plane);
    EXPECT_NEAR(std::hypot(plane[0], plane[1], plane[2]), 1.0, 1e-12);
    EXPECT_NEAR(plane[3], -7.5, 1e-12);
}

TEST(calibration_random, draws_stay_within_0_and_32767_and_repeat_from_a_seed)
{
    calibration_random a, b;
    a.seed(0xBEEF);
    b.seed(0xBEEF);
    int lowest = 32767, highest = 0;
    // With 100000 draws over 32768 possible values, each value is expected about three times, so
    // both ends of the range should turn up.
    for (int i = 0; i < 100000; ++i) {
        const int value = a.next();
        ASSERT_EQ(value, b.next());
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
    b.seed(0xBEF0);
    EXPECT_NE(a.next(), b.next());
}

TEST(plane_solve_angles, speed_of_sound_in_the_bath)
{
    EXPECT_NEAR(water_sound_speed(10.0), 1447.289, 1e-3);
    EXPECT_NEAR(water_sound_speed(10.0) / 1540.0, 0.939798, 1e-6);
    EXPECT_NEAR(water_sound_speed(20.0), 1482.3795, 1e-3);
    EXPECT_NEAR(water_sound_speed(20.0) / 1540.0, 0.962584, 1e-6);
}

TEST_F(plane_solve_test, residuals_of_every_stage_vanish_at_the_truth)
{
    // Stage 1 takes line directions in pixels, unscaled: it sees the truth only with square pixels.
    truth.sx = truth.sy;
    const std::vector<line_observation> lines = observe_lines(phantom_lines(8), sound_speed_factor());
    ASSERT_EQ(lines.size(), 8u);
    const std::vector<double> x = true_parameters();
    // Stage 1 solves for the angles itself, so no held angles are given yet; they must be set
    // before fcnp2 is called.
    plane_stage_data data{lines.data(), truth.sx, truth.sy, nullptr};
    std::vector<double> fvec(16);
    // Picks the five angles out of the nine parameters; stage 2 below takes the remaining four,
    // distance and translation, while these stay held.
    const double stage1[5] = {x[1], x[2], x[6], x[7], x[8]};
    fcnp1(&data, 8, 5, stage1, fvec.data(), nullptr, 8, 1);
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(fvec[k], 0.0, 1e-3) << "stage 1, line " << k << " (pixels)";
    data.held_angles = stage1;
    const double stage2[4] = {x[0], x[3], x[4], x[5]};
    // Stages 2 and 3 give two residuals per line, one for each end, so 8 lines make 16; stage 1
    // gives one per line.
    fcnp2(&data, 16, 4, stage2, fvec.data(), nullptr, 16, 1);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(fvec[k], 0.0, 1e-5) << "stage 2, residual " << k << " (cm)";
    fcnp3(&data, 16, 9, x.data(), fvec.data(), nullptr, 16, 1);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(fvec[k], 0.0, 1e-5) << "stage 3, residual " << k << " (cm)";
}

TEST_F(plane_solve_test, jacobians_match_finite_differences)
{
    const std::vector<line_observation> lines = observe_lines(phantom_lines(6), sound_speed_factor());
    const double held[5] = {0.3, -0.2, 0.5, 0.1, 1.2};
    plane_stage_data data{lines.data(), truth.sx, truth.sy, held};
    struct stage_case {
        lmder_function fcn;
        int m, n;
        std::vector<double> x;
        double scale;  // residuals of stage 1 are in pixels, the others in centimetres
    };
    // Six lines give 6 residuals in stage 1 and 12 in the others. The parameter values lie away
    // from a solution, so the derivatives are not tested only where the residuals vanish.
    const stage_case cases[] = {
        {fcnp1, 6, 5, {0.3, -0.2, 0.5, 0.1, 1.2}, 100.0},
        {fcnp2, 12, 4, {-9.0, 1.0, 2.0, -0.5}, 1.0},
        {fcnp3, 12, 9, {-9.0, 0.3, -0.2, 1.0, 2.0, -0.5, 0.5, 0.1, 1.2}, 1.0},
    };
    for (const stage_case& c : cases) {
        std::vector<double> jacobian(static_cast<std::size_t>(c.m * c.n)), plus(c.m), minus(c.m);
        // The last argument selects the work, as in MINPACK's lmder: 2 fills the Jacobian, 1 the
        // residuals. The output not asked for may therefore be null.
        c.fcn(&data, c.m, c.n, c.x.data(), nullptr, jacobian.data(), c.m, 2);
        for (int j = 0; j < c.n; ++j) {
            std::vector<double> x = c.x;
            // A central difference has an error that shrinks with the square of the step, which
            // leaves room for the 1e-5 tolerance.
            const double h = 1e-6;
            x[j] = c.x[j] + h;
            c.fcn(&data, c.m, c.n, x.data(), plus.data(), nullptr, c.m, 1);
            x[j] = c.x[j] - h;
            c.fcn(&data, c.m, c.n, x.data(), minus.data(), nullptr, c.m, 1);
            // The Jacobian is stored column by column with m rows: in stage 1, residual 2 of
            // parameter 3 is at 2 + 3 * 6 = 20.
            for (int i = 0; i < c.m; ++i)
                EXPECT_NEAR(jacobian[i + j * c.m], (plus[i] - minus[i]) / (2 * h), 1e-5 * c.scale)
                    << "residual " << i << ", parameter " << j << " of " << c.n;
        }
    }
}

TEST_F(plane_solve_test, stage_residuals_follow_the_geometry)
{
    std::vector<calib_line_status> status = phantom_lines(3);
    // Elements 0 and 1 hold one coordinate of the two ends, elements 2 and 3 the other, so both
    // pairs must be made equal to get a single point.
    status[1].line[1] = status[1].line[0];  // a line whose ends coincide
    status[1].line[3] = status[1].line[2];
    const std::vector<line_observation> lines = observe_lines(status, sound_speed_factor());
    const double angles[5] = {0.4, 0.2, 0.3, -0.6, 1.1};
    std::vector<double> fvec(6), scaled(6);
    plane_stage_data data{lines.data(), truth.sx, truth.sy, angles};
    fcnp1(&data, 3, 5, angles, fvec.data(), nullptr, 3, 1);
    EXPECT_EQ(fvec[1], 0.0) << "no direction, no stage-1 residual";
    plane_stage_data other_scales{lines.data(), 0.5, 0.07, angles};
    fcnp1(&other_scales, 3, 5, angles, scaled.data(), nullptr, 3, 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(fvec[k], scaled[k]) << "stage 1 does not see the pixel scales";

    const double x[9] = {-10.0, 0.4, 0.2, 1.0, 1.0, 1.0, 0.3, -0.6, 1.1};
    fcnp3(&data, 6, 9, x, fvec.data(), nullptr, 6, 1);
    // Exact equality is right here, because both ends go through the same arithmetic with
    // identical inputs.
    EXPECT_EQ(fvec[2], fvec[3]) << "both ends of the point line lie equally far from the plane";
    // The other angle pair of the same plane gives the same residuals.
    const double y[9] = {-10.0, pi - 0.4, 0.2 + pi, 1.0, 1.0, 1.0, 0.3, -0.6, 1.1};
    fcnp3(&data, 6, 9, y, scaled.data(), nullptr, 6, 1);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(fvec[k], scaled[k], 1e-12) << k;
}

TEST_F(plane_solve_test, stages_refuse_too_few_lines_and_leave_their_start)
{
    const std::vector<line_observation> lines = observe_lines(phantom_lines(4), sound_speed_factor());
    plane_solve solver;
    solver.x_scale = truth.sx;
    solver.y_scale = truth.sy;
    // Four lines give 4 residuals for the 5 unknowns of stage 1, and 8 for the 9 of stage 3, so
    // both must report 0 and hand back their start values. Stage 2 has 4 unknowns and two
    // residuals per line, so it can run.
    double p[5] = {0.1, 0.2, 0.3, 0.4, 0.5};
    double rms = 0;
    int info = -1;
    solver.stage1(4, lines.data(), p, rms, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(p[4], 0.5);
    const double in[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    double out[9];
    solver.stage3(4, lines.data(), in, out, rms, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(out[8], 9.0);
    const double truth_angles[5] = {truth.t1, truth.t2, truth.azimuth * radians, truth.elevation * radians,
                                    truth.roll * radians};
    double d_and_t[4];
    solver.stage2(4, lines.data(), truth_angles, d_and_t, rms, info);
    EXPECT_GE(info, 1) << "stage 2 runs from two lines";
    EXPECT_LE(info, 3);
    EXPECT_NEAR(rms, 0.0, 1e-5);
}

TEST_F(plane_solve_test, exact_lines_give_back_the_calibration_at_either_bath_temperature)
{
    for (double temperature : {10.0, 37.0}) {
        // Must come before phantom_lines, which reads the temperature to set the depth factor of
        // the lines it makes.
        res->cal_temperature->write(temperature);
        plane_solve solver;
        ASSERT_TRUE(solver.run_plane_solve(phantom_lines(25), truth.sx, truth.sy)) << temperature;
        EXPECT_EQ(res->cal_message_1->read(), "Calibrated with 25 frames.");
        EXPECT_TRUE(res->cal_message_3->read().StartsWith("RMS error = "));

        // One counter is attached to all ten resources; separate commits would call it several
        // times, a single batch calls it once.
        counting_proc batch;
        for (base_res_t* r : std::initializer_list<base_res_t*>{res->xtrans, res->ytrans, res->ztrans, res->azimuth,
                                                                res->elevation, res->roll, res->xscale, res->yscale,
                                                                res->cal_plane_a, res->cal_plane_valid})
            r->add_proc(&batch);
        solver.apply_plane_solution();
        EXPECT_EQ(batch.calls, 1) << "the calibration commits in one batch";
        // The counter lives only for this pass of the loop while the resources live on, so it has
        // to be detached before it goes out of scope.
        for (base_res_t* r : std::initializer_list<base_res_t*>{res->xtrans, res->ytrans, res->ztrans, res->azimuth,
                                                                res->elevation, res->roll, res->xscale, res->yscale,
                                                                res->cal_plane_a, res->cal_plane_valid})
            r->remove_proc(&batch);

        EXPECT_EQ(res->yscale->read(), truth.sy) << "the scale as passed, not corrected";
        EXPECT_LE(std::fabs(res->elevation->read()), 90.0);
        EXPECT_LE(std::fabs(res->azimuth->read()), 180.0);
        EXPECT_LE(std::fabs(res->roll->read()), 180.0);
        EXPECT_TRUE(res->cal_plane_valid->read());
        // Image corners mapped by the stored calibration land where the truth puts them.
        plane_phantom found = truth;
        // Only the six pose values are replaced; the scales stay those of the truth, so a corner
        // can differ only through the pose.
        found.t = {res->xtrans->read(), res->ytrans->read(), res->ztrans->read()};
        found.azimuth = res->azimuth->read();
        found.elevation = res->elevation->read();
        found.roll = res->roll->read();
        const double f = sound_speed_factor();
        // The stored row scale is uncorrected, so the sound-speed factor is applied to the row
        // instead: at 10 degrees row 480 becomes 480 * 0.9398, about 451.1.
        for (const auto& [x, row] : {std::pair{0.0, 0.0}, {640.0, 0.0}, {0.0, 480.0}, {640.0, 480.0}}) {
            const vec3 want = truth.sensor_point(x, row * f), got = found.sensor_point(x, row * f);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], want[i], 0.01) << temperature << " C, corner " << x << "," << row;
        }
        // Negating both the normal and the distance describes the same plane, so the sign of the
        // distance may differ from the truth.
        EXPECT_NEAR(std::fabs(res->cal_plane_d->read()), std::fabs(truth.d), 0.01);
    }
}

TEST_F(plane_solve_test, row_noise_shows_in_the_rms)
{
    plane_solve solver;
    ASSERT_TRUE(solver.run_plane_solve(phantom_lines(30, 0.5, 5), truth.sx, truth.sy));
    const double rms = solver.trials[solver.chosen].rms;
    // Noise of half a row is 0.5 * sy in centimetres; the tolerance is half of that, so the RMS
    // must lie between 0.25 and 0.75 of sy.
    EXPECT_NEAR(rms, 0.5 * truth.sy, 0.5 * 0.5 * truth.sy);
    for (const plane_trial& trial : solver.trials) {
        // An RMS of -1.0 marks a trial without a result; compared as a number it would pass for
        // the smallest.
        if (trial.rms != -1.0) {
            EXPECT_GE(trial.rms, rms) << "the smallest RMS is chosen";
        }
    }
}

TEST_F(plane_solve_test, fewer_than_five_lines_fail_and_change_no_calibration)
{
    // A recognisable value, so that the check after apply_plane_solution shows that a failed solve
    // leaves the stored calibration alone.
    res->xtrans->write(3.25);
    plane_solve solver;
    EXPECT_FALSE(solver.run_plane_solve(phantom_lines(4), truth.sx, truth.sy));
    EXPECT_EQ(res->cal_message_1->read(), "Calibrated with 4 frames.");
    EXPECT_EQ(res->cal_message_3->read(), "Failed to converge.");
    solver.apply_plane_solution();
    EXPECT_EQ(res->xtrans->read(), 3.25);
    EXPECT_FALSE(res->cal_plane_valid->read());
}

TEST_F(plane_solve_test, lines_without_a_pose_are_left_out)
{
    std::vector<calib_line_status> lines = phantom_lines(6);
    lines[2].pose.release();
    EXPECT_EQ(observe_lines(lines, 1.0).size(), 5u);
}

} // namespace
