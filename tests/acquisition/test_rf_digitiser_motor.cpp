/*
 * Checks how gage_buffer works together with the probe motor while it records, with both the
 * digitiser board and the motor controller simulated. The set-up connects a flapping object to the
 * simulated controller and publishes it through probe_motor, and record() then selects a mode and
 * polls until enough frames have arrived. The tests compare frame numbers and motor positions:
 * modes 0 and 1 step the motor between frames, while modes 2 and 3 capture whole sweeps during its
 * movement. Sweeps beyond the memory or the motor's speed must be refused at the start.
 */
#include "rf_digitiser_fixture.h"

#include "acquisition/flapping.h"

#include "captured_log.h"
#include "motor_controller_sim.h"

#include <string>
#include <vector>

namespace {

// A motorised probe of 128 vectors on a scanner firing every 80 us: 97.7 frames per
// second, so that a sweep of 10 frames over 10 degrees is within the motor's reach.
class motor_digitiser_test : public digitiser_test {
protected:
    void SetUp() override
    {
        digitiser_test::SetUp();
        rf_probe.vectors = 128;
        board_config.firing_period = 4000;
        board_config.pulse_width = 2400;
        // A frame takes 128 * 4000 = 512000 samples. Each channel has half of the memory, 16000000
        // samples, so the 10 frames of a sweep fit easily, even there and back.
        board_config.info.memory_depth = 32'000'000;
        motor_sim = std::make_unique<motor_controller_sim>();
        res->flap_port->write(wxString(motor_sim->port_path()));
        res->flap_steps->write(10);
        res->flap_volumes->write(2);
        motor = std::make_unique<flapping>();
        // The global only borrows the motor, which the fixture owns, so TearDown has to clear it
        // before the motor is destroyed.
        probe_motor = motor.get();
        motor->find_centre(false);
        ASSERT_TRUE(motor->is_initialised());
        ASSERT_TRUE(res->flapping->read());
    }
    // The order matters: the source stops before its motor goes, the global is cleared before the
    // object it points to, and the motor is released before the simulator behind its port.
    void TearDown() override
    {
        if (gage)
            gage->stop();
        probe_motor = nullptr;
        motor.reset();
        motor_sim.reset();
        digitiser_test::TearDown();
    }

    // Records in the given mode and polls every 10 ms until `frames` frames came (or 400 polls).
    void record(int mode, std::size_t frames)
    {
        res->flap_mode->write(mode);
        res->recording_now->write(true);
        make_listening_source();
        gage->start(3);
        ASSERT_TRUE(gage->is_acquiring());
        // The limit of 400 polls, 4 s of simulated time, ends the loop when frames stop coming.
        // The ASSERT lines need this function to return void.
        for (int poll = 0; poll < 400 && consumer.frames.size() < frames; ++poll)
            poll_after(10 * millisecond);
        ASSERT_GE(consumer.frames.size(), frames);
    }

    std::vector<int> frame_numbers(std::size_t count) const
    {
        std::vector<int> numbers;
        for (std::size_t i = 0; i < count; ++i)
            numbers.push_back(consumer.frames[i].record.frame_no);
        return numbers;
    }
    // The index is not checked, so record() must have been asked for at least first + count
    // frames.
    std::vector<int> positions(std::size_t first, std::size_t count) const
    {
        std::vector<int> p;
        for (std::size_t i = first; i < first + count; ++i)
            p.push_back(consumer.frames[i].record.motor_pos);
        return p;
    }

    std::unique_ptr<motor_controller_sim> motor_sim;
    std::unique_ptr<flapping> motor;
};

// Frames of a sweep count 0, -1, ... -9, then 0 again.
std::vector<int> sweep_numbering(std::size_t count)
{
    // The remainder is cast to int before the minus sign, because negating an unsigned value would
    // wrap round. Index 11 gives -1.
    std::vector<int> numbers;
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(-static_cast<int>(i % 10));
    return numbers;
}

// Equal neighbours count as a failure, so a motor standing still is noticed. Lists of no or one
// element pass.
bool strictly_increasing(const std::vector<int>& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] <= v[i - 1])
            return false;
    return true;
}

bool strictly_decreasing(const std::vector<int>& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] >= v[i - 1])
            return false;
    return true;
}

TEST_F(motor_digitiser_test, mode_0_steps_after_every_frame_and_loops_to_the_left)
{
    record(0, 12);
    EXPECT_EQ(frame_numbers(12), sweep_numbering(12));
    // 10 degrees over 9 steps: 241.5 steps each, from the left end to the right end.
    const std::vector<int> expected{-1086, -845, -603, -362, -120, 120, 362, 603, 845, 1086, -1086, -845};
    // The expected values are cut toward zero, not rounded: the ends lie 4.5 * 241.5 = 1086.75
    // steps from the centre and give 1086, and 2.5 * 241.5 = 603.75 gives 603.
    EXPECT_EQ(positions(0, 12), expected);
    for (const auto& frame : consumer.frames)
        EXPECT_EQ(frame.record.motor_move, 0);
}

TEST_F(motor_digitiser_test, mode_0_without_loop_goes_back_and_forth)
{
    res->flap_loop->write(false);
    record(0, 13);
    // Frames 9 and 10 share the right end: one closes the first sweep and the other opens the way
    // back.
    EXPECT_EQ(positions(8, 5), (std::vector<int>{845, 1086, 1086, 845, 603}))
        << "at the right end one frame turns round without a step";
}

TEST_F(motor_digitiser_test, mode_1_steps_after_every_volume_of_frames)
{
    record(1, 6);
    EXPECT_EQ(frame_numbers(6), sweep_numbering(6));
    // With flap_volumes at 2 each position is held for two frames, while the frame numbers go on
    // counting down at every frame.
    EXPECT_EQ(positions(0, 6), (std::vector<int>{-1086, -1086, -845, -845, -603, -603}));
}

TEST_F(motor_digitiser_test, mode_1_without_volumes_centres_the_motor_with_a_warning)
{
    res->flap_volumes->write(0);
    captured_log log;
    // record() also asserts that the source is acquiring, so the zero volumes must bring a warning
    // but not prevent the start.
    record(1, 3);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Can't do multiframe recording with number of volumes set to 0"));
    EXPECT_EQ(positions(0, 3), (std::vector<int>{0, 0, 0}));
}

TEST_F(motor_digitiser_test, mode_2_reads_one_sweep_per_capture)
{
    record(2, 20);
    EXPECT_EQ(frame_numbers(20), sweep_numbering(20));
    // Every sweep runs left to right with the loop on.
    EXPECT_TRUE(strictly_increasing(positions(0, 10))) << testing::PrintToString(positions(0, 10));
    EXPECT_TRUE(strictly_increasing(positions(10, 10))) << testing::PrintToString(positions(10, 10));
    // The limits are looser than the nominal ends at 1086 because the motor is moving while the
    // frames are taken.
    EXPECT_LT(positions(0, 1)[0], -900);
    EXPECT_GT(positions(9, 1)[0], 900);
    // A positive motor_move goes with the sweep from left to right. The stepping modes report 0
    // here. At 50 MHz the 512000 samples of a frame last 10.24 ms, or 102400 clock units of 100
    // ns.
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_GT(consumer.frames[i].record.motor_move, 0) << i;
    // One capture per sweep: its frames lie one frame period (512000 samples) apart, and
    // the next capture began after the tenth frame was read.
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_EQ(consumer.frames[i].record.time - consumer.frames[i - 1].record.time, 102'400u) << i;
    EXPECT_GT(consumer.frames[10].record.time, consumer.frames[9].record.time);
}

TEST_F(motor_digitiser_test, mode_2_without_loop_alternates_the_sweeps)
{
    res->flap_loop->write(false);
    record(2, 20);
    EXPECT_TRUE(strictly_increasing(positions(0, 10))) << testing::PrintToString(positions(0, 10));
    EXPECT_TRUE(strictly_decreasing(positions(10, 10))) << testing::PrintToString(positions(10, 10));
}

TEST_F(motor_digitiser_test, mode_3_sweeps_back_and_forth_in_one_capture_and_skips_the_turnaround)
{
    board_config.busy_polls = 30;  // the capture runs while both sweeps are made
    record(3, 20);
    EXPECT_EQ(frame_numbers(20), sweep_numbering(20));
    EXPECT_TRUE(strictly_increasing(positions(0, 10))) << testing::PrintToString(positions(0, 10));
    EXPECT_TRUE(strictly_decreasing(positions(10, 10))) << testing::PrintToString(positions(10, 10));
    // Positions within the sweep stay near 1086 at most, so 10000 is far outside anything a
    // delivered frame should carry.
    for (const auto& frame : consumer.frames)
        EXPECT_LT(std::abs(frame.record.motor_pos), 10000) << "turnaround frames are not delivered";
}

TEST_F(motor_digitiser_test, a_sweep_the_memory_cannot_hold_is_refused)
{
    // Half of the memory is 2000000 samples per channel, and 2000000 / 512000 = 3.9, hence the
    // maximum of 3 frames in the warning.
    board_config.info.memory_depth = 4'000'000;
    res->flap_mode->write(2);
    res->recording_now->write(true);
    captured_log log;
    make_listening_source();
    gage->start(3);
    EXPECT_FALSE(gage->is_acquiring());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Not enough gage memory for volume with 10 frames - maximum is 3."));
}

TEST_F(motor_digitiser_test, a_sweep_too_fast_for_the_motor_is_refused)
{
    // Three frames of 10.24 ms leave about 31 ms for the 10 degrees, against 102 ms with the usual
    // ten frames.
    res->flap_steps->write(3);
    res->flap_mode->write(2);
    res->recording_now->write(true);
    captured_log log;
    make_listening_source();
    gage->start(3);
    EXPECT_FALSE(gage->is_acquiring());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Not able to move probe motor fast enough.\n"
                                            "Try increasing the number of steps, or reducing the range."));
}

TEST_F(motor_digitiser_test, without_recording_the_motor_is_centred_and_frames_carry_its_position)
{
    make_listening_source();
    gage->start(3);
    for (int i = 0; i < 3; ++i)
        poll_after(60 * millisecond);
    ASSERT_EQ(consumer.frames.size(), 3u);
    // The numbers go up here, unlike the 0 to -9 of a recorded sweep, and the first frame
    // delivered already has number 2.
    EXPECT_EQ(frame_numbers(3), (std::vector<int>{2, 3, 4})) << "counted from 1 with the motor";
    EXPECT_EQ(positions(0, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(motor->is_at_centre());
}

}  // namespace
