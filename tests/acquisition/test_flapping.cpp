/*
 * Drives the flapping motor driver over a port path against a simulated controller, under a clock
 * that the tests control. A test usually homes the driver first, since moves do nothing before
 * that, then gives commands and compares the texts and times the simulator recorded. Sweeps take
 * two calls: priming moves the motor to the start and holds the sweep, and start_sweep releases
 * it. Positions at frame times are compared with separate motion models written out here. The
 * driver takes its port, range, steps and mode from the global res, so these have to be set before
 * the call that uses them.
 */
#include "acquisition/flapping.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "strain/probe_definition.h"

#include "captured_log.h"
#include "motor_controller_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
// Ticks are 100 ns, so this is 100 s. Starting above zero also keeps a real release time apart
// from the 0 that released_at() gives while a sweep is still held.
constexpr std::uint64_t clock_start = 1'000'000'000;

// The complete homing dialogue in order, compared as a whole, so an extra, missing or moved
// command fails the test. Its PF800 is also the speed left in force afterwards, which is why
// single steps right after homing send no PF of their own.
const std::vector<std::string> homing_commands = {
    "", "CR", "PO800", "PF800", "PN9", "PR0.6", "PS0.3", "PM58", "PP58", "PT5", "GI-", "H", "GI+", "H", "IS?"};

// Sets up the globals the driver depends on, program_clock and res, together with a simulator
// whose path is written to flap_port. The driver is not built here, so a test can change resources
// first.
class motor_test : public testing::Test {
protected:
    void SetUp() override
    {
        auto source = std::make_unique<manual_tick_source>(clock_start);
        // The pointer is taken before the source moves into program_clock, which owns it from then
        // on. It stays valid until TearDown deletes program_clock.
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        res = new resource_record;
        sim = std::make_unique<motor_controller_sim>();
        res->flap_port->write(wxString(sim->port_path()));
    }
    void TearDown() override
    {
        // The driver goes first, while the port, the resources and the clock it uses still exist,
        // and the clock goes last. The globals are set to null so that no later test picks up a
        // deleted object.
        driver.reset();
        sim.reset();
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
    }

    std::uint64_t now() const { return clock->now(); }

    // A driver that has found the zero position, with the controller's log emptied.
    flapping& homed_driver()
    {
        // In a loop the new driver is built before the assignment destroys the previous one. That
        // works because the port is not opened until find_centre, and by then the old driver is
        // gone.
        driver = std::make_unique<flapping>();
        driver->find_centre(false);
        // This has to be an EXPECT, as the ASSERT macros can be used only in functions returning
        // void. A failed homing is therefore reported here while the test goes on.
        EXPECT_TRUE(driver->is_initialised());
        sim->clear_commands();
        return *driver;
    }

    manual_tick_source* clock = nullptr;
    std::unique_ptr<motor_controller_sim> sim;
    std::unique_ptr<flapping> driver;
};

// The commands other than status queries.
std::vector<std::string> moves(const std::vector<std::string>& commands)
{
    // An empty text is a status query. How many of them appear depends on how often the driver
    // polls, so tests that wait for a move drop them; order and repeats of the others are kept.
    std::vector<std::string> kept;
    for (const auto& c : commands)
        if (!c.empty())
            kept.push_back(c);
    return kept;
}

// --- Frames -------------------------------------------------------------------------

struct frame_case {
    // The frame is written out in full rather than computed, so a mistake in the driver's framing
    // cannot repeat itself in the expectation.
    std::string text;
    bytes frame;
};

class motor_frame : public motor_test, public testing::WithParamInterface<frame_case> {};

TEST_P(motor_frame, goes_out_byte_for_byte)
{
    // The driver's port opens only in homing.
    flapping& homed = homed_driver();
    const frame_case& c = GetParam();
    // Starts at -1, so a positive value afterwards shows that send_command stored something there.
    int reply = -1;
    ASSERT_TRUE(homed.send_command(c.text.c_str(), static_cast<int>(c.text.size()), &reply));
    EXPECT_EQ(sim->raw(), c.frame);
    EXPECT_GT(reply, 0) << "the controller's reply is collected";
}

INSTANTIATE_TEST_SUITE_P(commands, motor_frame,
    testing::Values(frame_case{"", {0x02, 0x30, 0x3A, 0x30, 0x41, 0x03}},
                    frame_case{"GA0", {0x02, 0x30, 0x47, 0x41, 0x30, 0x3A, 0x33, 0x43, 0x03}},
                    frame_case{"PF800", {0x02, 0x30, 0x50, 0x46, 0x38, 0x30, 0x30, 0x3A, 0x32, 0x34, 0x03}}));

TEST_F(motor_test, command_texts_longer_than_43_bytes_are_refused_unsent)
{
    flapping& motor = homed_driver();
    // The two lengths sit on either side of the limit. The refused text is sent first, so a log
    // holding just the 43 byte text shows that no part of the longer one went out.
    const std::string longest(43, 'P');
    const std::string too_long(44, 'P');
    EXPECT_FALSE(motor.send_command(too_long.c_str(), 44));
    EXPECT_TRUE(motor.send_command(longest.c_str(), 43));
    const auto received = sim->commands();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], longest);
    EXPECT_EQ(sim->bad_frames(), 0);
}

// --- Homing -------------------------------------------------------------------------

TEST_F(motor_test, homing_sends_the_sequence_and_finds_the_zero_position)
{
    driver = std::make_unique<flapping>();
    // Building the driver must not raise the flapping resource; it becomes true after a successful
    // homing.
    EXPECT_FALSE(res->flapping->read());
    driver->find_centre(false);
    EXPECT_TRUE(driver->is_initialised());
    EXPECT_TRUE(driver->is_at_centre());
    EXPECT_TRUE(res->flapping->read());
    EXPECT_EQ(sim->commands(), homing_commands);
    // The parts add up to 7.2 s, or 72,000,000 ticks at 10,000,000 per second. It is a lower
    // bound, since replies and polling may take more time.
    EXPECT_GE(now() - clock_start, 72'000'000u) << "5 s reset, two 1 s searches, two 0.1 s pauses";
    EXPECT_EQ(sim->bad_frames(), 0);
}

// One way for homing to fail. The warning depends on show_progress: a bad port and a silent
// controller are reported when progress is shown and pass quietly otherwise, while a zero position
// that is not found gives no warning even with progress shown.
struct homing_failure {
    const char* what;
    bool bad_port;
    bool silent;
    bool zero_switch;
    bool show_progress;
    const char* warning;  // nullptr: no warning
};

class motor_homing_failure : public motor_test, public testing::WithParamInterface<homing_failure> {};

TEST_P(motor_homing_failure, leaves_the_driver_uninitialised)
{
    // The faults are set before the driver is built and homed, so they are in place when the port
    // is first opened.
    const homing_failure& c = GetParam();
    if (c.bad_port)
        res->flap_port->write(wxString("/dev/quorvane-no-motor"));
    sim->set_silent(c.silent);
    sim->set_zero_switch(c.zero_switch);
    captured_log log;
    driver = std::make_unique<flapping>();
    driver->find_centre(c.show_progress);
    EXPECT_FALSE(driver->is_initialised());
    EXPECT_FALSE(res->flapping->read());
    EXPECT_EQ(driver->go_left(), 0) << "moves do nothing while uninitialised";
    if (c.warning)
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning));
    else
        EXPECT_EQ(log.count(wxLOG_Warning), 0u);
    // The port was closed again: a new homing can open it.
    sim->set_silent(false);
    sim->set_zero_switch(true);
    // Needed for the bad port rows; for the others it writes the same path again. The retry uses
    // the same driver object, so a failure must not leave it in a state that blocks homing.
    res->flap_port->write(wxString(sim->port_path()));
    driver->find_centre(false);
    EXPECT_TRUE(driver->is_initialised());
}

INSTANTIATE_TEST_SUITE_P(cases, motor_homing_failure,
    testing::Values(homing_failure{"bad port", true, false, true, true, "Initialisation failed: invalid port"},
                    homing_failure{"bad port quiet", true, false, true, false, nullptr},
                    homing_failure{"silent", false, true, true, true, "Initialisation failed: no response on port"},
                    homing_failure{"silent quiet", false, true, true, false, nullptr},
                    homing_failure{"no zero", false, false, false, true, nullptr}),
    [](const testing::TestParamInfo<homing_failure>& info) {
        // Test name suffixes may hold letters, digits and underscores, so the spaces of the case
        // names are replaced. The names must also differ from each other.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// Stands in for a progress dialog on which Cancel is pressed at the first update: returning false
// is the cancel signal.
class cancelling_progress : public flapping_progress {
public:
    explicit cancelling_progress(std::vector<int>& values) : seen(values) {}
    bool update(int value, const wxString&) override
    {
        seen.push_back(value);
        return false;
    }

private:
    // A reference to the test's vector, because the driver receives the progress object as a
    // unique_ptr and it may be gone when the values are checked.
    std::vector<int>& seen;
};

TEST_F(motor_test, cancelled_homing_shortens_the_waits_but_sends_everything)
{
    std::vector<int> values;
    driver = std::make_unique<flapping>();
    // The factory must be set before find_centre, which calls it with the title, message and
    // maximum checked here. Both lambda and progress object refer to values, so that has to
    // outlive them.
    driver->set_progress_factory([&](const wxString& title, const wxString& message, int maximum) {
        EXPECT_EQ(title, "Initialising motor driver");
        EXPECT_EQ(message, "Reseting GLD");
        EXPECT_EQ(maximum, 8);
        return std::make_unique<cancelling_progress>(values);
    });
    driver->find_centre(true);
    // Cancelling does not abort the homing. The full sequence is sent and the driver ends up
    // initialised; just the waiting is cut, from 7.2 s to less than 1 s.
    EXPECT_EQ(sim->commands(), homing_commands);
    EXPECT_TRUE(driver->is_initialised());
    EXPECT_EQ(values, std::vector<int>{0}) << "after Cancel no later update waits";
    EXPECT_LT(now() - clock_start, 10'000'000u);
}

// --- Moves --------------------------------------------------------------------------

TEST_F(motor_test, ends_follow_the_range_and_stop_at_3200_steps)
{
    // An end is half the range divided by 0.0046 degrees per step, cut to a whole number: 5 /
    // 0.0046 = 1086.96 gives 1086, and 1 / 0.0046 = 217.39 gives 217. For 40 degrees it would be
    // 4347, so the limit of 3200 applies.
    const std::pair<int, int> cases[] = {{10, 1086}, {40, 3200}, {2, 217}};
    for (const auto& [range, end] : cases) {
        res->flap_range->write(range);
        flapping& motor = homed_driver();
        EXPECT_EQ(motor.go_left(), -end) << range;
        EXPECT_TRUE(motor.is_at_left());
        EXPECT_EQ(motor.go_right(), end) << range;
        EXPECT_TRUE(motor.is_at_right());
        // PF5000 appears once for two moves: the speed is sent when it changes, not with each
        // move.
        EXPECT_EQ(sim->commands(), (std::vector<std::string>{"PF5000", "GA" + std::to_string(-end), "GA" + std::to_string(end)}));
    }
}

TEST_F(motor_test, stepping_from_the_right_end_reaches_the_left_end_after_49_steps)
{
    flapping& motor = homed_driver();
    motor.go_right();
    int steps = 0;
    // The bound of 100 ends the loop if the left end is not recognised.
    while (!motor.is_at_left() && steps < 100) {
        motor.step_left();
        ++steps;
    }
    // The full range of 2173.9 steps is 49 x 44.37, so the fraction has to be kept between steps.
    // Whole steps of 44 would cover just 2156 and fall short of the end.
    EXPECT_EQ(steps, 49);
    EXPECT_EQ(motor.get_position(), -1086);
    // go_right had set the speed to 5000, so stepping must have brought it back to 800.
    EXPECT_DOUBLE_EQ(motor.commanded_speed(), 800);

    sim->clear_commands();
    EXPECT_EQ(motor.step_left(), -1086);
    EXPECT_TRUE(sim->commands().empty()) << "at the left end nothing is sent";
}

TEST_F(motor_test, a_single_step_moves_by_the_frame_step_at_slow_speed)
{
    flapping& motor = homed_driver();
    EXPECT_EQ(motor.step_right(), 44);  // 10 / (49 x 0.0046) = 44.37 steps
    // Two steps make 88.73, which is cut to 88 rather than rounded to 89.
    EXPECT_EQ(motor.step_right(), 88);
    EXPECT_EQ(motor.step_left(), 44);
    EXPECT_EQ(sim->commands(), (std::vector<std::string>{"GA44", "GA88", "GA44"}));
    EXPECT_EQ(motor.go_centre(), 0);
    EXPECT_TRUE(motor.is_at_centre());
}

TEST_F(motor_test, waiting_until_stopped_follows_the_controller)
{
    flapping& motor = homed_driver();
    std::uint64_t before = now();
    motor.wait_until_stopped();
    // The log would also hold status queries, so an empty one means that the driver returned
    // without asking the controller.
    EXPECT_TRUE(sim->commands().empty()) << "nothing was commanded yet";
    EXPECT_EQ(now(), before);

    motor.go_left();  // 1086.96 steps at 5000 units (40000 steps/s): about 27 ms
    before = now();
    EXPECT_TRUE(motor.is_moving());
    motor.wait_until_stopped();
    EXPECT_FALSE(motor.is_moving());
    // The bounds are 20 ms and 2 s in ticks. The move lasts about 27 ms, so the wait must neither
    // return at once nor run into its time limit.
    EXPECT_GE(now() - before, 200'000u);
    EXPECT_LT(now() - before, 20'000'000u);

    // A controller that reports motion without end tests the time limit. The wait has to end
    // between 2 s and 2.5 s.
    sim->set_always_moving(true);
    before = now();
    motor.wait_until_stopped();
    EXPECT_GE(now() - before, 20'000'000u) << "gives up after 2 s";
    EXPECT_LT(now() - before, 25'000'000u);
}

TEST_F(motor_test, single_steps_need_at_least_two_steps_per_sweep)
{
    flapping& motor = homed_driver();
    // The size of a step is the range divided by steps - 1, as in 10 / (49 x 0.0046) for 50 steps.
    // One step per sweep would divide by zero, and smaller values would turn the direction round.
    for (int steps : {1, 0, -3}) {
        res->flap_steps->write(steps);
        // A new log for each value, so one warning cannot satisfy the check for the next.
        captured_log log;
        EXPECT_EQ(motor.step_right(), 0);
        EXPECT_EQ(motor.step_left(), 0);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "at least 2 steps per sweep"));
    }
    EXPECT_TRUE(sim->commands().empty());
}

// --- Sweeps -------------------------------------------------------------------------

struct rate_case {
    int range;
    int steps;
    double rate;
    bool possible;
};

class motor_sweep_rate : public motor_test, public testing::WithParamInterface<rate_case> {};

// Uses a driver that was not homed, since the answer comes from range, steps and rate alone. The
// rows also cover input that describes no sweep at all: a zero or negative rate, and a single
// step.
TEST_P(motor_sweep_rate, is_possible_within_speed_5000)
{
    res->flap_range->write(GetParam().range);
    res->flap_steps->write(GetParam().steps);
    flapping motor;
    EXPECT_EQ(motor.sweep_rate_possible(GetParam().rate), GetParam().possible);
}

// 10 degrees over 50 frames at 30/s: constant 163 units. 10 frames at 100/s: the
// acceleration-limited 4158 units. At 120/s no speed fits (D < 0). 20 degrees over 10
// frames at 70/s needs 5698 units.
INSTANTIATE_TEST_SUITE_P(cases, motor_sweep_rate,
    testing::Values(rate_case{10, 50, 30, true}, rate_case{10, 10, 100, true}, rate_case{10, 10, 120, false},
                    rate_case{20, 10, 70, false}, rate_case{10, 50, 0, false}, rate_case{10, 1, 30, false},
                    rate_case{10, 50, -5, false}));

TEST_F(motor_test, priming_moves_to_the_start_and_holds_the_sweep)
{
    flapping& motor = homed_driver();
    motor.prime_go_right(30, 0);
    // The sweep itself is already sent here, behind GW, and waits for its release. Its speed is
    // 1086.96 / (4 x 50 / 30) = 163.04, sent as 163. Status queries are filtered out because the
    // move to the start is polled.
    EXPECT_EQ(moves(sim->commands()), (std::vector<std::string>{"PF5000", "GA-1086", "PF163", "GW", "GA1086"}));
    // The driver already reports the end of the held sweep, although the motor is still at its
    // start on the left.
    EXPECT_TRUE(motor.is_at_right());
    EXPECT_EQ(motor.get_position(), 1086);
    EXPECT_EQ(sim->released_at(), 0u);

    const std::uint64_t before = now();
    // The argument is the index given when priming. The release time must be later than or equal
    // to the time before this call, which shows that priming did not let the sweep go.
    EXPECT_TRUE(motor.start_sweep(0));
    EXPECT_GE(sim->released_at(), before);
    EXPECT_DOUBLE_EQ(sim->target(), 1086);
    EXPECT_TRUE(motor.is_moving());
}

TEST_F(motor_test, a_sweep_too_fast_is_neither_sent_nor_prepared)
{
    res->flap_steps->write(10);
    flapping& motor = homed_driver();
    // Ten frames at 120 per second leave too little time at any speed, as the motor's acceleration
    // is limited. Such a sweep is dropped completely, including the move to its start.
    motor.prime_go_left(120, 0);
    EXPECT_TRUE(sim->commands().empty());
    EXPECT_FALSE(motor.is_at_left());
}

TEST_F(motor_test, a_sweep_above_5000_is_capped_with_a_warning)
{
    res->flap_range->write(20);
    res->flap_steps->write(10);
    flapping& motor = homed_driver();
    captured_log log;
    // The sweep would need 5698 units. sweep_rate_possible says no to these values, yet priming
    // still sends the sweep at the highest speed; it refuses just those that no speed can fit.
    motor.prime_go_left(70, 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "steps/s is greater than the maximum allowable rate of 5000 steps/s"));
    const auto sent = sim->commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "PF5000"), 1) << "the move to the start and the sweep share it";
    // Half of 20 degrees is 10 / 0.0046 = 2173.9 steps, cut to -2173 at the left end.
    EXPECT_EQ(sent.back(), "GA-2173");
}

TEST_F(motor_test, sweeps_are_refused_without_a_rate_steps_or_a_prepared_sweep)
{
    flapping& motor = homed_driver();
    captured_log log;
    motor.prime_go_left(0, 0);
    res->flap_steps->write(1);
    motor.prime_go_right(30, 0);
    // Steps go back to a valid 50, so the refusals that follow come from the missing sweep and
    // from the index -1, not from the step count.
    res->flap_steps->write(50);
    EXPECT_FALSE(motor.start_sweep(0));
    motor.prime_go_left(30, -1);
    // Starts at a value other than 0, so the check below shows that the call writes it even when
    // there is no sweep to look at.
    int movement = 7;
    EXPECT_EQ(motor.position_at_time(now(), &movement), 0);
    EXPECT_EQ(movement, 0);
    EXPECT_EQ(motor.turnaround_frames(0), 0);
    EXPECT_TRUE(sim->commands().empty());
    EXPECT_GE(log.count(wxLOG_Warning), 5u);
}

TEST_F(motor_test, turnaround_frames_only_in_mode_3)
{
    flapping motor;
    EXPECT_EQ(motor.turnaround_frames(30), 0);  // mode 2
    res->flap_mode->write(3);
    EXPECT_EQ(motor.turnaround_frames(30), 6);  // ceil(4 x 30 x 0.042) = ceil(5.04)
    // With a single volume there is no change of direction to wait for, so mode 3 gives 0 as well.
    res->flap_volumes->write(1);
    EXPECT_EQ(motor.turnaround_frames(30), 0);
}

// --- Position at a frame time -------------------------------------------------------

// Constant-speed model of a sweep from `start` at `speed` units, over the full range.
int expected_position(double start, double speed, double elapsed, double full_range)
{
    // Before the start the motor rests at start, and after full_range / (8 x speed) seconds at the
    // opposite end. Speed 163.04 means 1304.35 steps per second, so 0.5 s into a sweep from
    // -1086.96 the result is -434.78, cut to -434. The casts cut towards zero on both sides.
    if (elapsed <= 0)
        return static_cast<int>(start);
    if (elapsed > full_range / (8 * speed))
        return static_cast<int>(-start);
    const double d = 8 * speed * elapsed;
    return static_cast<int>(start > 0 ? start - d : start + d);
}

// Checks the frames stamped e seconds (each of `elapsed`) after the sweep's start against a
// model of the sweep: a frame spans 8 ms before its stamp to one frame period later.
void expect_frame_positions(flapping& motor, std::uint64_t started, std::uint64_t period_ticks,
                            std::initializer_list<double> elapsed, const std::function<int(double)>& model)
{
    for (double e1 : elapsed) {
        // The 80,000 ticks are the 8 ms by which a frame begins before its stamp, so the frame
        // begins e1 seconds after the sweep. The cast must be to a signed type: e1 may be
        // negative, and converting a negative double to an unsigned integer is undefined.
        const std::uint64_t t = started + 80'000 + static_cast<std::int64_t>(e1 * 1e7);
        const int p1 = model(e1);
        const int p2 = model(e1 + period_ticks / 1e7);
        int movement = 0;
        // Both positions are cut to whole steps before the halving, which cuts again. Averaging
        // the exact values could differ by one step. The movement is half of the distance covered
        // during the frame.
        EXPECT_EQ(motor.position_at_time(t, &movement), (p1 + p2) / 2) << e1;
        EXPECT_EQ(movement, (p2 - p1) / 2) << e1;
    }
}

TEST_F(motor_test, position_at_time_follows_a_slow_sweep)
{
    flapping& motor = homed_driver();
    const double rate = 30;
    motor.prime_go_right(rate, 0);
    // The sweep's time is stamped right after "GX" is written.
    const std::uint64_t started = now();
    motor.start_sweep(0);
    // The models take the unrounded half range, 5 / 0.0046, not the 1086 that is sent, because the
    // driver's own position keeps the fraction.
    const double start = -1086.9565;
    const double speed = 1086.9565 / (4 * 50 / rate);
    const double full_range = 10 / 0.0046;

    // (one frame period, in whole ticks)
    expect_frame_positions(motor, started, 333'333, {-0.2, 0.0, 0.25, 0.5, 1.0, 1.55, 2.5},
                           [&](double e) { return expected_position(start, speed, e, full_range); });
}

// Trapezoidal model of a fast sweep from `start`: the step rate 8 x speed is reached, and
// left, at 960000 steps per second squared.
int accelerated_position(double start, double speed, double elapsed, double full_range)
{
    // The step rate is 8 times the speed unit, so it takes step_rate / 960000 seconds to reach it.
    const double step_rate = 8 * speed, step_acceleration = 960000;
    const double ramp = step_rate / step_acceleration;
    // The two ramps together cover the distance of one ramp time at full rate, so the sweep lasts
    // one ramp longer than at constant speed. The slowing branch counts back from this end, where
    // d equals full_range, and meets the constant branch at end - ramp.
    const double end = full_range / step_rate + ramp;
    double d = 0;
    if (elapsed <= 0)
        d = 0;
    else if (elapsed <= ramp)
        d = step_acceleration * elapsed * elapsed / 2;
    else if (elapsed <= end - ramp)
        d = step_acceleration * ramp * ramp / 2 + step_rate * (elapsed - ramp);
    else if (elapsed <= end)
        d = step_rate * (end - ramp) - step_acceleration * (end - elapsed) * (end - elapsed) / 2;
    else
        return static_cast<int>(-start);
    return static_cast<int>(start > 0 ? start - d : start + d);
}

TEST_F(motor_test, position_at_time_follows_an_accelerated_sweep)
{
    flapping& motor = homed_driver();
    // 50 frames at 200 per second: the constant speed 1086.96 / (4 x 0.25) is above 800, so
    // the acceleration-limited speed applies.
    const double rate = 200;
    const double sweep_seconds = 50 / rate;
    const double half_range = 10 / 0.0092;
    // The smaller root of the equation that makes both ramps and the constant part fit into
    // sweep_seconds. Here it is about 1129.5 units, with a ramp of 9.4 ms, and full_range / (8 x
    // speed) + ramp comes back to 0.25 s.
    const double speed = (sweep_seconds - std::sqrt(sweep_seconds * sweep_seconds - half_range / 120000)) * 60000;
    // The model below has ramps, so the test means something only while the speed is in the range
    // where the driver uses them too.
    ASSERT_GT(speed, 800);
    motor.prime_go_left(rate, 0);
    const std::uint64_t started = now();
    motor.start_sweep(0);
    const double start = half_range;
    const double full_range = 10 / 0.0046;
    const double ramp = speed / 120000;
    const double end = full_range / (8 * speed) + ramp;

    // While speeding up, at full speed, while slowing down, and past the end.
    expect_frame_positions(motor, started, 50'000,
                           {0.0, 0.002, ramp / 2, 0.1, end - ramp, end - 0.004, end - 0.001, end + 0.01},
                           [&](double e) { return accelerated_position(start, speed, e, full_range); });
}

TEST_F(motor_test, position_at_time_picks_the_sweep_running_at_the_frame)
{
    flapping& motor = homed_driver();
    motor.prime_go_right(30, 0);
    const std::uint64_t first = now();
    motor.start_sweep(0);
    motor.wait_until_stopped();
    // Leaves 2 s between the sweeps, so that a frame 0.5 s before the second start falls well
    // after the end of the first.
    clock->advance(20'000'000);
    motor.prime_go_left(30, 1);
    const std::uint64_t second = now();
    motor.start_sweep(1);
    ASSERT_GT(second, first);

    // Just after the second start the motor is at the right end, heading left.
    int movement = 0;
    // This frame begins at the second start and lasts 1/30 s, in which the motor covers about 43
    // steps. The mean lies near 1064, hence the bound of 1000 instead of an exact value.
    EXPECT_GT(motor.position_at_time(second + 80'000, &movement), 1000);
    EXPECT_LT(movement, 0);
    // A frame before the second sweep belongs to the first: at the right end, still.
    EXPECT_EQ(motor.position_at_time(second - 5'000'000, &movement), 1086);
    EXPECT_EQ(movement, 0);
}

TEST_F(motor_test, mode_3_marks_frames_beyond_a_sweep)
{
    res->flap_mode->write(3);
    res->flap_steps->write(3);
    res->flap_volumes->write(2);
    flapping& motor = homed_driver();
    motor.prime_go_right(30, 0);
    const std::uint64_t t = now() + 1'000'000;
    motor.start_sweep(0);
    // In mode 3 each call counts as one frame of the sweep. The same time is passed on purpose:
    // the fourth call gives 10000 because three frames were used up, not because time went on. The
    // value lies beyond the 3200 steps a real position can reach.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_LT(motor.position_at_time(t, nullptr), 10000);
    EXPECT_EQ(motor.position_at_time(t, nullptr), 10000);
    EXPECT_EQ(motor.position_at_time(t, nullptr), 10000) << "the count does not change";

    motor.prime_go_left(30, 1);
    const std::uint64_t t1 = now() + 1'000'000;
    // Starting the next sweep begins a new count. With two volumes this is the last sweep, so the
    // call after its third frame gives 20000 instead of 10000.
    motor.start_sweep(1);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_LT(motor.position_at_time(t1, nullptr), 10000);
    EXPECT_EQ(motor.position_at_time(t1, nullptr), 20000) << "the last sweep is complete";
}

// --- Plane of a step ----------------------------------------------------------------

TEST_F(motor_test, plane_for_step_without_motion_keeps_the_pose)
{
    // rf_probe is a global that the fixture does not restore, so both plane tests set the values
    // they need.
    rf_probe.vectors = 128;
    rf_probe.vector_scale = 0.03;
    // The offsets and angles of the probe are all different from zero, so the pose comes back
    // unchanged only if the way into the motor's frame and the way out cancel each other.
    res->xtrans->write(1.5);
    res->ytrans->write(-2.0);
    res->ztrans->write(0.5);
    res->azimuth->write(20.0);
    res->elevation->write(-10.0);
    res->roll->write(5.0);
    flapping motor;
    float pose[6] = {10, 20, 30, 40, 25, -15};
    const std::vector<float> before(pose, pose + 6);
    motor.plane_for_step(0, pose, 0);
    // The pose passes through float transformations, so it is compared with a tolerance rather
    // than exactly.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(pose[i], before[static_cast<std::size_t>(i)], 1e-3) << i;
}

TEST_F(motor_test, plane_for_step_tilts_about_the_motor_axis)
{
    rf_probe.vectors = 128;
    rf_probe.vector_scale = 0.03;
    flapping motor;
    const int k = 1000;  // 4.6 degrees
    // From a zero pose the result is the motor's turn alone. Theta is 0.0803 rad, so with the axis
    // 7.8 away the expected shift is about -0.025 in pose[1] and -0.626 in pose[2].
    float pose[6] = {0, 0, 0, 0, 0, 0};
    motor.plane_for_step(k, pose, 0);
    const double theta = k * 0.0046 * M_PI / 180;
    const double axis = 7.8;  // crop at the top: the axis is 7.8 above the first row
    EXPECT_NEAR(pose[0], 0, 1e-4);
    EXPECT_NEAR(pose[1], (std::cos(theta) - 1) * axis, 1e-4);
    EXPECT_NEAR(pose[2], -axis * std::sin(theta), 1e-4);
    // Checks the size of the angle and leaves its sign open.
    EXPECT_NEAR(std::abs(pose[5]), 4.6, 1e-3) << "a turn about the image x axis is a roll";
    EXPECT_NEAR(pose[3], 0, 1e-3);
    EXPECT_NEAR(pose[4], 0, 1e-3);

    // Motion during the frame skews the plane about the centre vector.
    float skewed[6] = {0, 0, 0, 0, 0, 0};
    motor.plane_for_step(k, skewed, 20);
    // Without motion both angles stayed at zero, so either of them growing is enough to show the
    // skew; the amount is not fixed here.
    EXPECT_GT(std::abs(skewed[4]) + std::abs(skewed[3]), 0.01);
}

}  // namespace
