// Temporal calibration: the cubic solver and the line interpolations, the state machine over
// position events on a simulated clock, and whole runs whose positions are stamped late, from
// trackers of every usual rate.
#include "calibration/rotation_zyx.h"
#include "calibration/temporal_calibration.h"
#include "positions/pos_stat.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"
#include "tests/support/test_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr std::uint64_t ms = 10'000;

TEST(solve_unit_cubic, every_branch_finds_the_root_in_the_unit_interval)
{
    struct cubic_case {
        const char* branch;
        double a, b, c, d, root;
    };
    const cubic_case cases[] = {
        {"linear", 0.0, 0.0, 2.0, -1.0, 0.5},
        {"quadratic, first root", 1e-12, 1.0, 0.0, -0.25, 0.5},
        {"quadratic, second root", 1e-12, 1.0, -3.0, 2.0, 1.0},
        {"one real root", 1.0, -0.5, 1.0, -0.5, 0.5},
        {"three real roots", 1.0, -1.25, -1.75, 0.5, 0.25},
    };
    for (const cubic_case& c : cases)
        EXPECT_NEAR(solve_unit_cubic(c.a, c.b, c.c, c.d), c.root, 1e-9) << c.branch;
    // Three real roots, none within [0, 1]: (s + 1)(s + 2)(s - 3); the third by the formula's order.
    const double s = solve_unit_cubic(1.0, 0.0, -7.0, -6.0);
    EXPECT_TRUE(std::fabs(s + 1.0) < 1e-9 || std::fabs(s + 2.0) < 1e-9 || std::fabs(s - 3.0) < 1e-9) << s;
}

TEST(line_interpolation, linear_cubic_and_their_guards)
{
    const line_sample a{100.0, 40 * ms}, b{140.0, 80 * ms};
    EXPECT_DOUBLE_EQ(interpolate_line_linear(a, b, 50 * ms), 110.0);
    EXPECT_DOUBLE_EQ(interpolate_line_linear(a, b, 30 * ms), 100.0) << "before the first sample";
    EXPECT_DOUBLE_EQ(interpolate_line_linear(a, b, 90 * ms), 140.0) << "after the second";
    // Samples of a straight line: the cubic follows it.
    const line_sample p0{60.0, 0}, p3{180.0, 120 * ms};
    EXPECT_NEAR(interpolate_line_cubic(p0, a, b, p3, 65 * ms), 125.0, 1e-6);
    // Samples of a sine: the cubic lands closer than the chord.
    const auto sine = [](std::uint64_t t) { return line_sample{200.0 + 60.0 * std::sin(t / 1e6), t}; };
    const std::uint64_t t = 1'500'000;
    const double exact = 200.0 + 60.0 * std::sin(t / 1e6);
    const double cubic = interpolate_line_cubic(sine(400'000), sine(800'000), sine(1'200'000 + 1'000'000), sine(2'600'000), t);
    EXPECT_LT(std::fabs(cubic - exact), std::fabs(interpolate_line_linear(sine(800'000), sine(2'200'000), t) - exact));
    // Four samples at one time give the cubic no root: the value stays finite.
    const line_sample same{150.0, 70 * ms};
    EXPECT_DOUBLE_EQ(interpolate_line_cubic(same, same, same, same, 70 * ms), 150.0);
}

// A probe over the floor of a water bath, moved up and down from rest along a direction near
// the image's depth axis. Positions come from a tracker whose axes are turned against the
// bath's; the line's row is where the floor crosses the image.
struct bath_motion {
    double hertz = 0.7;
    double amplitude_cm = 2.0;
    double late_ms = 0.0;           // the position stamps' delay behind the images
    bool calibrated = true;         // the stored probe calibration gives the image's depth axis
    double position_hertz = 40.0;   // tracker rate; frames come at 25 Hz
    double position_noise_cm = 0.0;
    double stamp_jitter_ms = 0.0;   // each position stamp up to this much early or late
    double row_noise = 0.0;         // pixels
    mat3 tracker{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // world to tracker
    vec3 probe_axis{0.0, 0.0, -1.0};                   // image depth axis in the world, down into the bath
    vec3 movement{0.0, 0.0, 1.0};                      // unit direction of the movement in the world
    double calibration_angles[3] = {0.0, 0.0, 0.0};    // degrees
};

constexpr double radians = std::numbers::pi / 180.0;
constexpr double row_scale = 0.02;    // cm per pixel
constexpr double rest_height = 4.8;   // cm of the image origin above the floor

vec3 unit(const vec3& v)
{
    const double length = std::sqrt(dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

class temporal_test : public testing::Test {
protected:
    temporal_test()
    {
        res = new resource_record();
        res->toggle_live->write(true);
        res->position_source->write(sensor_fastrak);
        res->temp_calib->write(0);
    }
    ~temporal_test() override
    {
        machine.reset();
        delete res;
        res = nullptr;
    }

    void position(std::uint64_t stamp, double z, double x = 0.0)
    {
        auto pose = std::make_unique<pose_t>();
        pose->x = static_cast<float>(x);
        pose->z = static_cast<float>(z);
        send(stamp, std::move(pose));
    }

    void send(std::uint64_t stamp, std::unique_ptr<pose_t> pose)
    {
        sample.time = stamp;
        sample.pose = make_pose_handle(std::move(pose));
        res->position_capture_event->write(&sample);
    }

    void line(std::uint64_t time, double row)
    {
        const float ends[4] = {0.0f, 640.0f, static_cast<float>(row), static_cast<float>(row)};
        machine->record_line(true, ends, time);
    }

    // The probe held still for 3 s, then moved; returns the prompts shown, in order. Position
    // stamps are `late_ms` after their true time less RES_TEMP_CALIB.
    std::vector<wxString> run(const bath_motion& motion, std::uint64_t origin, std::uint32_t seed = 1)
    {
        std::mt19937 random(seed);
        std::normal_distribution<double> noise(0.0, 1.0);
        res->cal_date->write(motion.calibrated ? "Sunday, 13 December 2026" : "");
        res->azimuth->write(motion.calibration_angles[0]);
        res->elevation->write(motion.calibration_angles[1]);
        res->roll->write(motion.calibration_angles[2]);
        // The image's axes in the world: columns level, rows along the probe's axis.
        const vec3 across = unit(cross(motion.probe_axis, {0.0, 1.0, 0.0}));
        const vec3 image_axes[3] = {across, motion.probe_axis, cross(across, motion.probe_axis)};
        mat3 image;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                image.a[i][j] = image_axes[j][static_cast<std::size_t>(i)];
        const mat3 calibration = rotation_zyx(motion.calibration_angles[0] * radians,
                                              motion.calibration_angles[1] * radians,
                                              motion.calibration_angles[2] * radians).r;
        const mat3 sensor = motion.tracker * (image * transposed(calibration));
        const auto displacement = [&](double seconds) {
            return seconds < 3.0 ? 0.0 : motion.amplitude_cm * std::sin(2.0 * std::numbers::pi * motion.hertz * (seconds - 3.0));
        };
        const auto image_origin = [&](double seconds) {
            const double s = displacement(seconds);
            return vec3{s * motion.movement[0], s * motion.movement[1], rest_height + s * motion.movement[2]};
        };

        machine = std::make_unique<temporal_calibration>();
        machine->start();
        std::vector<wxString> prompts{res->cal_message_1->read()};
        const std::uint64_t position_interval = static_cast<std::uint64_t>(std::llround(1e7 / motion.position_hertz));
        std::uint64_t next_position = seed % 7 * 10'000, next_frame = 0;
        while (machine->running() && next_position < 20'000 * ms) {
            if (next_frame <= next_position) {
                // The floor z = 0 crosses the image's rows where the depth axis reaches it.
                const double row = image_origin(next_frame / 1e7)[2] / (row_scale * -motion.probe_axis[2]);
                line(origin + next_frame, row + motion.row_noise * noise(random));
                next_frame += 40 * ms;
            } else {
                vec3 world = image_origin(next_position / 1e7);
                for (double& v : world)
                    v += motion.position_noise_cm * noise(random);
                const vec3 at = motion.tracker * world;
                auto pose = std::make_unique<pose_t>();
                pose->x = static_cast<float>(at[0]);
                pose->y = static_cast<float>(at[1]);
                pose->z = static_cast<float>(at[2]);
                pose->elevation = static_cast<float>(-std::asin(std::clamp(sensor.a[2][0], -1.0, 1.0)) / radians);
                pose->azimuth = static_cast<float>(std::atan2(sensor.a[1][0], sensor.a[0][0]) / radians);
                pose->roll = static_cast<float>(std::atan2(sensor.a[2][1], sensor.a[2][2]) / radians);
                const double shift_ms = motion.late_ms - static_cast<double>(res->temp_calib->read());
                const double jitter_ms =
                    motion.stamp_jitter_ms * (2.0 * std::generate_canonical<double, 32>(random) - 1.0);
                send(origin + next_position + static_cast<std::uint64_t>(std::llround((shift_ms + jitter_ms) * ms)),
                     std::move(pose));
                next_position += position_interval;
            }
            if (res->cal_message_1->read() != prompts.back())
                prompts.push_back(res->cal_message_1->read());
        }
        return prompts;
    }

    // The earlier runs: the probe moved along z at 0.7 Hz with no stored calibration.
    std::vector<wxString> run(double late_ms, std::uint64_t origin)
    {
        bath_motion motion;
        motion.late_ms = late_ms;
        motion.calibrated = false;
        return run(motion, origin);
    }

    pos_stat_t sample;
    std::unique_ptr<temporal_calibration> machine;
};

TEST_F(temporal_test, positions_stamped_60_ms_late_move_the_offset_by_60_ms)
{
    res->temp_calib->write(5);
    const std::vector<wxString> prompts = run(65.0, 100'000'000);
    ASSERT_EQ(prompts.size(), 7u);
    EXPECT_EQ(prompts[0], "Hold probe still and upright");
    EXPECT_EQ(prompts[1], "Keep holding probe upright");
    EXPECT_EQ(prompts[2], "Now move probe up and down");
    EXPECT_EQ(prompts[3], "Keep moving probe");
    EXPECT_EQ(prompts[4], "Acquiring more frames");
    EXPECT_EQ(prompts[5], "Calculating offset");
    EXPECT_TRUE(prompts[6].StartsWith("Temporal calibration ")) << prompts[6];
    EXPECT_NEAR(res->temp_calib->read(), 65, 1);
    EXPECT_FALSE(machine->running()) << "the machine stops itself after its result";
    EXPECT_TRUE(res->cal_message_1->read().StartsWith("Temporal calibration ")) << "the result stays shown";

    const long first = res->temp_calib->read();
    run(65.0, 400'000'000);
    EXPECT_NEAR(res->temp_calib->read(), first, 1) << "a second run finds what is left: nothing";
}

TEST_F(temporal_test, the_offset_is_truncated_towards_zero_in_milliseconds)
{
    for (const auto& [late, expected] : {std::pair{37.5, 47L}, {-37.5, -27L}}) {
        res->temp_calib->write(10);
        run(late + 10.0, late > 0 ? 100'000'000 : 900'000'000);
        EXPECT_EQ(res->temp_calib->read(), expected) << late;
    }
}

// Random motions at 0.5 to 2 Hz of 1 to 3 cm with positions 200 ms early to 300 ms late, from
// trackers of 25, 40, 60 and 120 Hz whose stamps wander by half a millisecond, and the
// grabber's 25 frames a second stamped by their slot, with tracker and detection noise. Half
// of the runs have a stored probe calibration that tells which way the line moves; half start
// from an earlier temporal calibration up to 100 ms wrong. Every result stored is right within
// 2 ms; everything else is refused with a message; a wrong offset never claims more than 50 %
// confidence; at every rate, with and without a probe calibration, at least 9 runs in 10 give
// the delay.
TEST_F(temporal_test, random_motions_give_the_delay_at_every_tracker_rate)
{
    const double rates[] = {25.0, 40.0, 60.0, 120.0};
    constexpr int runs_per_case = draws(50, 5);
    for (int r = 0; r < 4; ++r) {
        for (int calibrated = 0; calibrated < 2; ++calibrated) {
            int answered = 0;
            double worst_ms = 0.0, sum_ms = 0.0;
            std::vector<std::uint32_t> refused;
            for (int k = 0; k < runs_per_case; ++k) {
                const auto seed = static_cast<std::uint32_t>(1 + 1000 * r + 100 * calibrated + k);
                std::mt19937 random(seed * 7919u);
                const auto uniform = [&](double low, double high) {
                    return std::uniform_real_distribution<double>(low, high)(random);
                };
                const auto tilted = [&](vec3 axis, double most_degrees) {
                    const double angle = uniform(0.0, most_degrees) * radians, turn = uniform(-180.0, 180.0) * radians;
                    const vec3 side{std::cos(turn), std::sin(turn), 0.0};
                    return unit(vec3{axis[0] * std::cos(angle) + side[0] * std::sin(angle),
                                     axis[1] * std::cos(angle) + side[1] * std::sin(angle),
                                     axis[2] * std::cos(angle) + side[2] * std::sin(angle)});
                };
                bath_motion motion;
                motion.position_hertz = rates[r];
                motion.calibrated = calibrated == 1;
                motion.hertz = uniform(0.5, 2.0);
                motion.amplitude_cm = uniform(1.0, 3.0);
                motion.late_ms = uniform(-200.0, 300.0);
                motion.position_noise_cm = 0.01;
                motion.stamp_jitter_ms = 0.5;
                motion.row_noise = 0.5;
                motion.tracker = rotation_zyx(uniform(-3.0, 3.0), uniform(-1.5, 1.5), uniform(-3.0, 3.0)).r;
                motion.probe_axis = tilted({0.0, 0.0, -1.0}, 20.0);
                const vec3 up{-motion.probe_axis[0], -motion.probe_axis[1], -motion.probe_axis[2]};
                motion.movement = tilted(up, 15.0);
                motion.calibration_angles[0] = uniform(-180.0, 180.0);
                motion.calibration_angles[1] = uniform(-80.0, 80.0);
                motion.calibration_angles[2] = uniform(-180.0, 180.0);
                const long earlier = k % 2 == 0 ? 0 : std::lround(motion.late_ms + uniform(-100.0, 100.0));
                res->temp_calib->write(earlier);
                run(motion, 100'000'000 + seed * 1'000'000'000ull, seed);

                SCOPED_TRACE(testing::Message() << "seed " << seed << ": tracker " << motion.position_hertz << " Hz, "
                                                << motion.hertz << " Hz, " << motion.amplitude_cm << " cm, "
                                                << motion.late_ms << " ms late, earlier offset " << earlier << " ms, "
                                                << (motion.calibrated ? "calibrated" : "not calibrated"));
                ASSERT_FALSE(machine->running()) << "no result within 20 s";
                const wxString shown = res->cal_message_1->read();
                const temporal_result& result = machine->result();
                if (shown.StartsWith("Temporal calibration ")) {
                    ++answered;
                    const double error = std::fabs(res->temp_calib->read() - motion.late_ms);
                    EXPECT_LE(error, 2.0) << shown;
                    worst_ms = std::max(worst_ms, error);
                    sum_ms += error;
                } else {
                    refused.push_back(seed);
                    EXPECT_EQ(res->temp_calib->read(), earlier) << shown;
                    EXPECT_TRUE(shown.EndsWith("try again")) << shown;
                }
                if (result.outcome == temporal_computed && std::fabs(result.offset_ms - motion.late_ms) > 2.0) {
                    EXPECT_LE(result.confidence, 50) << result.offset_ms << " ms";
                }
                // Slow movements with a known direction leave no other offset within a second to mistake.
                if (motion.calibrated && motion.hertz < 1.0) {
                    EXPECT_TRUE(shown.StartsWith("Temporal calibration ")) << shown;
                }
            }
            std::printf("tracker %5.1f Hz, %-14s: answered %2d of %d, error of the stored offsets mean %.2f ms, "
                        "largest %.2f ms\n",
                        rates[r], calibrated ? "calibrated" : "not calibrated", answered, runs_per_case,
                        answered ? sum_ms / answered : 0.0, worst_ms);
            testing::Message seeds;
            for (std::uint32_t seed : refused)
                seeds << " " << seed;
            EXPECT_GE(10 * answered, 9 * runs_per_case)
                << "tracker " << rates[r] << " Hz, " << (calibrated ? "calibrated" : "not calibrated")
                << ": refused seeds" << seeds;
        }
    }
}

TEST_F(temporal_test, it_starts_only_with_live_images_and_a_position_source)
{
    res->cal_message_1->write("unchanged");
    for (int c = 0; c < 2; ++c) {
        res->toggle_live->write(c == 1);
        res->position_source->write(c == 1 ? sensor_none : sensor_fastrak);
        temporal_calibration machine;
        machine.start();
        EXPECT_FALSE(machine.running());
        EXPECT_EQ(res->cal_message_1->read(), "unchanged");
    }
}

TEST_F(temporal_test, holding_needs_stillness_for_more_than_two_and_a_half_seconds)
{
    machine = std::make_unique<temporal_calibration>();
    machine->start();
    const std::uint64_t t0 = 50'000'000;
    // Whatever samples an earlier run left behind: a fast move, then the first still sample.
    position(t0 - 1'000'000, 0.5);
    position(t0 - 500'000, 0.0);
    EXPECT_EQ(machine->state(), 0);
    position(t0, 0.0);
    EXPECT_EQ(machine->state(), 1);
    position(t0 + 40 * ms, 0.2);
    EXPECT_EQ(machine->state(), 0) << "5 cm/s is not still";
    EXPECT_EQ(res->cal_message_1->read(), "Hold probe still and upright");
    position(t0 + 80 * ms, 0.2);
    EXPECT_EQ(machine->state(), 1);
    position(t0 + 80 * ms + 25'000'000, 0.2);
    EXPECT_EQ(machine->state(), 1) << "exactly 2.5 s is not enough";
    position(t0 + 80 * ms + 25'000'001, 0.2);
    EXPECT_EQ(machine->state(), 2);
    position(t0 + 59'600'000, 0.2);
    position(t0 + 60'000'000, 0.5);
    EXPECT_EQ(machine->state(), 2) << "movement counts only after a usable line";
    const float steep[4] = {0.0f, 640.0f, 100.0f, 131.0f};
    machine->record_line(true, steep, t0 + 60'000'000);
    EXPECT_FALSE(machine->line_valid()) << "ends more than 30 rows apart";
    const float flat[4] = {0.0f, 640.0f, 100.0f, 130.0f};
    machine->record_line(true, flat, t0 + 60'100'000);
    EXPECT_TRUE(machine->line_valid());
    position(t0 + 60'250'000, 0.8);
    EXPECT_EQ(machine->state(), 3);
    position(t0 + 60'000'000, 0.8);
    EXPECT_EQ(machine->state(), 0) << "time going backwards starts again";
    position(t0 + 60'400'000, 0.8);
    EXPECT_EQ(machine->state(), 1) << "from the samples after it";
}

// During a tracker outage the position layer publishes the last seen pose as not seen: a
// moving probe whose tracker drops out for three seconds is not taken to be held still.
TEST_F(temporal_test, samples_the_tracker_did_not_see_are_no_stillness)
{
    machine = std::make_unique<temporal_calibration>();
    machine->start();
    std::uint64_t t = 50'000'000;
    double z = 0.0;
    for (int i = 0; i < 25; ++i, t += 40 * ms)
        position(t, z += 0.2);
    ASSERT_EQ(machine->state(), 0);
    for (int i = 0; i < 75; ++i, t += 40 * ms) {
        sample.status = pos_not_seen;
        position(t, z);
    }
    sample.status = pos_seen;
    EXPECT_EQ(machine->state(), 0) << "an outage is not a hold";
}

// A probe drifting at 2 cm/s is held still and one moving at 3 cm/s moves, whatever the
// tracker's rate: at 120 Hz 3 cm/s is a quarter of a millimetre between samples.
TEST_F(temporal_test, stillness_and_movement_are_judged_by_speed_at_every_tracker_rate)
{
    std::mt19937 random(74);
    std::normal_distribution<double> noise(0.0, 0.002);  // cm: the tracker's jitter
    std::uint64_t t = 20'000'000'000;
    for (const double rate : {25.0, 40.0, 60.0, 120.0}) {
        SCOPED_TRACE(testing::Message() << "tracker " << rate << " Hz");
        machine = std::make_unique<temporal_calibration>();
        machine->start();
        const auto period = static_cast<std::uint64_t>(std::llround(1e7 / rate));
        double z = 0.0;
        const auto advance = [&](double cm_per_second) {
            t += period;
            z += cm_per_second * static_cast<double>(period) / 1e7;
            position(t, z + noise(random), noise(random));
        };
        // The longest the speed takes to follow a change: its 30 ms baseline and a sample.
        const std::uint64_t following = 300'000 + 2 * period;

        t += 10'000'000;
        for (int i = 0; i < rate; ++i)
            advance(5.0);
        EXPECT_EQ(machine->state(), 0) << "5 cm/s";
        const std::uint64_t drift_start = t;
        bool held = true;
        while (machine->state() != 2 && t < drift_start + 40'000'000) {
            advance(2.0);
            held = held && (machine->state() != 0 || t < drift_start + following);
        }
        EXPECT_TRUE(held) << "2 cm/s counts as still";
        ASSERT_EQ(machine->state(), 2);
        EXPECT_GT(t - drift_start, 25'000'000u);
        EXPECT_LE(t - drift_start, 25'000'000u + following);

        const float flat[4] = {0.0f, 640.0f, 200.0f, 200.0f};
        machine->record_line(true, flat, t);
        for (int i = 0; i < rate; ++i)
            advance(2.0);
        EXPECT_EQ(machine->state(), 2) << "2 cm/s is no movement";
        const std::uint64_t move_start = t;
        while (machine->state() == 2 && t < move_start + 10'000'000)
            advance(3.0);
        EXPECT_EQ(machine->state(), 3) << "3 cm/s is";
        EXPECT_LE(t - move_start, following);
    }
}

TEST(temporal_computation, signals_without_range_give_their_outcome_instead_of_dividing_by_zero)
{
    res = new resource_record();
    temporal_phases phases{1'000, 2'000, 100'000'000};
    temporal_rings still;
    for (int i = 0; i < 128; ++i) {
        still.positions.push_back(position_sample{1.0, 2.0, 3.0, 1.0, true, 2'000u + i * 250'000u});
        still.lines.push_back(line_sample{150.0 + (i % 7) * 30.0, 2'000u + i * 400'000u});
    }
    EXPECT_EQ(compute_temporal_offset(still, phases, 0).outcome, temporal_not_moved) << "the probe never moved";

    temporal_rings flat_line = still;
    for (std::size_t i = 0; i < flat_line.positions.size(); ++i) {
        flat_line.positions[i].z = static_cast<double>(i) * 0.05;
        flat_line.lines[i].height = 150.0;
    }
    EXPECT_EQ(compute_temporal_offset(flat_line, phases, 0).outcome, temporal_not_moved) << "the line never moved";

    temporal_rings no_lines = flat_line;
    for (line_sample& s : no_lines.lines)
        s.height = 0.0;
    EXPECT_EQ(compute_temporal_offset(no_lines, phases, 0).outcome, temporal_line_not_tracked);
    delete res;
    res = nullptr;
}

// Rings that hold nothing but a steady movement, 40 ms late, without the still start: offsets
// a period apart, or half a period with the sign left free, fit equally well.
TEST(temporal_computation, a_steady_movement_leaves_offsets_a_period_apart_ambiguous)
{
    res = new resource_record();
    struct steady_case {
        double hertz;
        bool depth_axis_known;
        int outcome;
    };
    const steady_case cases[] = {
        {2.0, false, temporal_ambiguous},
        {2.0, true, temporal_ambiguous},
        {0.7, false, temporal_ambiguous},
        {0.7, true, temporal_computed},
    };
    for (const steady_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hertz << " Hz, depth axis " << (c.depth_axis_known ? "known" : "unknown"));
        const std::uint64_t t0 = 1'000'000'000;
        const auto swing = [&](std::uint64_t t) { return std::sin(2.0 * std::numbers::pi * c.hertz * (t - t0) / 1e7); };
        temporal_rings rings;
        for (int i = 0; i < 128; ++i) {
            const std::uint64_t seen = t0 + i * 250'000u;  // 40 Hz
            // Moving up the depth axis (z) brings the floor closer: the line rises.
            position_sample p{0.0, 0.0, 2.0 * swing(seen), 1.0, true, seen + 400'000u};
            if (c.depth_axis_known)
                p.depth_axis = {0.0, 0.0, 1.0};
            rings.positions.push_back(p);
            const std::uint64_t frame = t0 - 10'000'000 + i * 400'000u;  // 25 Hz, from a second earlier
            rings.lines.push_back(line_sample{240.0 - 100.0 * swing(frame), frame});
        }
        const temporal_phases phases{t0 - 20'000'000, t0, t0 + 40'000'000};
        const temporal_result result = compute_temporal_offset(rings, phases, 0);
        EXPECT_EQ(result.outcome, c.outcome);
        if (result.outcome == temporal_computed) {
            EXPECT_EQ(result.offset_ms, 40);
        }
    }
    delete res;
    res = nullptr;
}

TEST(temporal_prompt, result_texts)
{
    temporal_result result;
    result.outcome = temporal_computed;
    result.offset_ms = 47;
    result.confidence = 90;
    EXPECT_EQ(temporal_prompt(6, result), "Temporal calibration 47 ms (90% confidence)");
    result.confidence = 89;
    EXPECT_EQ(temporal_prompt(6, result), "Low confidence (<90%), try again");
    result.outcome = temporal_line_not_tracked;
    EXPECT_EQ(temporal_prompt(6, result), "Not able to track line - try again");
    result.outcome = temporal_not_moved;
    EXPECT_EQ(temporal_prompt(6, result), "Probe not moved far enough - try again");
    result.outcome = temporal_ambiguous;
    EXPECT_EQ(temporal_prompt(6, result), "Offset ambiguous - move probe more slowly and try again");
}

} // namespace
