// Temporal calibration: the cubic solver and the line interpolations, the state machine over
// position events on a simulated clock, and whole runs whose positions are stamped late.
#include "calibration/temporal_calibration.h"
#include "positions/pos_stat.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"

#include <gtest/gtest.h>

#include <cmath>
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
        sample.time = stamp;
        sample.pose = make_pose_handle(std::move(pose));
        res->position_capture_event->write(&sample);
    }

    void line(std::uint64_t time, double row)
    {
        const float ends[4] = {0.0f, 640.0f, static_cast<float>(row), static_cast<float>(row)};
        machine->record_line(true, ends, time);
    }

    // The probe held still for 3 s, then moved up and down; positions at 40 Hz are stamped
    // `late_ms` after their true time less RES_TEMP_CALIB, lines come at 25 Hz. Returns the
    // prompts shown, in order.
    std::vector<wxString> run(double late_ms, std::uint64_t origin)
    {
        machine = std::make_unique<temporal_calibration>();
        machine->start();
        std::vector<wxString> prompts{res->cal_message_1->read()};
        const auto height = [](double seconds) {
            return seconds < 3.0 ? 0.0 : 2.0 * std::sin(2.0 * std::numbers::pi * 0.7 * (seconds - 3.0));
        };
        std::uint64_t next_position = 0, next_frame = 0;
        while (machine->running() && next_position < 20'000 * ms) {
            if (next_frame <= next_position) {
                line(origin + next_frame, 200.0 + 60.0 * height(next_frame / 1e7));
                next_frame += 40 * ms;
            } else {
                const double shift_ms = late_ms - static_cast<double>(res->temp_calib->read());
                position(origin + next_position + static_cast<std::uint64_t>(std::llround(shift_ms * ms)),
                         height(next_position / 1e7));
                next_position += 25 * ms;
            }
            if (res->cal_message_1->read() != prompts.back())
                prompts.push_back(res->cal_message_1->read());
        }
        return prompts;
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
    position(t0, 0.0);
    EXPECT_EQ(machine->state(), 1);
    position(t0 + 25 * ms, 0.2);
    EXPECT_EQ(machine->state(), 0) << "2 mm between samples is not still";
    EXPECT_EQ(res->cal_message_1->read(), "Hold probe still and upright");
    position(t0 + 50 * ms, 0.2);
    EXPECT_EQ(machine->state(), 1);
    position(t0 + 50 * ms + 25'000'000, 0.2);
    EXPECT_EQ(machine->state(), 1) << "exactly 2.5 s is not enough";
    position(t0 + 50 * ms + 25'000'001, 0.2);
    EXPECT_EQ(machine->state(), 2);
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
    EXPECT_EQ(machine->state(), 1) << "time going backwards starts again, from this still sample";
}

TEST(temporal_computation, signals_without_range_give_their_outcome_instead_of_dividing_by_zero)
{
    res = new resource_record();
    temporal_phases phases{1'000, 2'000, 100'000'000};
    temporal_rings still;
    for (int i = 0; i < temporal_ring_size; ++i) {
        still.positions[i] = position_sample{1.0, 2.0, 3.0, 1.0, true, 2'000u + i * 250'000u};
        still.lines[i] = line_sample{150.0 + (i % 7) * 30.0, 2'000u + i * 400'000u};
    }
    EXPECT_EQ(compute_temporal_offset(still, phases, 0).outcome, temporal_not_moved) << "the probe never moved";

    temporal_rings flat_line = still;
    for (int i = 0; i < temporal_ring_size; ++i) {
        flat_line.positions[i].z = i * 0.05;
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
}

} // namespace
