// What a recording keeps of the frames it is given: automatic stops, the rolling buffer,
// motor alignment and trimming, and what Clear discards while recording.
#include "acquisition/vid_stat.h"
#include "positions/frame_recorder.h"
#include "positions/vidpos_stat.h"
#include "reslice/multi_sweeps.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class recorder_test : public testing::Test {
protected:
    // Hands paired frames over until the recorder stops or `limit` frames were given;
    // motor frames are numbered 0, -1, ... along each sweep. Returns the frames given.
    int record_pairs(const recording_settings& settings, int limit, bool in_sweep = true)
    {
        for (int n = 0; n < limit; ++n) {
            // With 50 steps the numbers run from 0 to -49 and start again at 0. The remainder
            // needs at least 1 step when the motor is on.
            frame.frame_no = settings.motor ? -(n % static_cast<int>(settings.steps)) : n;
            // Times count up from 1000, so a timestamp left in the buffer tells which frame it
            // belongs to: 1500 is the 501st.
            frame.time = 1000 + static_cast<std::uint64_t>(n);
            pair.in_sweep = in_sweep;
            bool closed = false;
            if (recorder.record_pair(pair, settings, closed) == record_step::stopped)
                return n + 1;
        }
        return limit;
    }
    int record_images(const recording_settings& settings, int limit)
    {
        for (int n = 0; n < limit; ++n) {
            frame.time = 1000 + static_cast<std::uint64_t>(n);
            if (recorder.record_image(frame, settings) == record_step::stopped)
                return n + 1;
        }
        return limit;
    }
    // Goes round the recorder, so no stop, rolling or sweep record comes into play. Image,
    // position and timestamp are pushed together to keep the buffer's lists equally long.
    void fill(long frames)
    {
        for (long i = 0; i < frames; ++i) {
            buffer.push_image(frame.frame);
            buffer.push_position(pair.probe_pose);
            buffer.push_timestamp(static_cast<std::uint64_t>(i));
        }
    }

    dynabuf buffer;
    multi_sweeps sweeps;
    frame_recorder recorder{buffer, sweeps};
    vid_stat_t frame;
    vidpos_stat_t pair;

    // Makes a pair that the recorder accepts: without the gate or the pose it would be ignored.
    // The pair holds the frame's address, so the helpers' changes to the frame reach it.
    void SetUp() override
    {
        pair.frame = &frame;
        pair.gate = true;
        pair.probe_pose = make_pose_handle(std::make_unique<pose_t>());
    }
};

struct stop_case {
    const char* name;
    recording_settings settings;
    bool positions;
    int given;     // frames handed over before the stop, or all when it never stops
    long kept;
};

// Rate -3 stops after one group: a single frame without the motor, a sweep of 50 with it, 2 * 50
// in mode 1 with 2 volumes. Rates 0 and -1 stop with the motor after volumes * steps, 5 * 50 =
// 250, and 0 volumes means no stop. The limit of 600 lies beyond every stop, so 600 means none
// came.
TEST_F(recorder_test, stops_by_itself_where_the_rate_and_motor_say)
{
    const stop_case cases[] = {
        {"single shot without motor", {false, true, 2, 50, 5, -3}, true, 1, 1},
        {"single shot without positions", {false, false, 2, 50, 5, -3}, false, 1, 1},
        {"single shot with motor, mode 2", {true, true, 2, 50, 5, -3}, true, 50, 50},
        {"single shot with motor, mode 0", {true, false, 0, 50, 5, -3}, true, 50, 50},
        {"single shot with motor, mode 1 with 2 volumes", {true, false, 1, 50, 2, -3}, true, 100, 100},
        {"motor with 5 volumes, full speed", {true, true, 2, 50, 5, 0}, true, 250, 250},
        {"motor with 5 volumes, gated", {true, true, 2, 50, 5, -1}, true, 250, 250},
        {"full speed never stops", {false, true, 2, 50, 5, 0}, true, 600, 600},
        {"motor with unlimited volumes never stops", {true, true, 2, 50, 0, 0}, true, 600, 600},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.erase_frames(0, 0);
        sweeps.clear();
        const int given = c.positions ? record_pairs(c.settings, 600) : record_images(c.settings, 600);
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(recorder.count(), c.kept);
    }
}

TEST_F(recorder_test, buffered_keeps_the_latest_thousand_in_order)
{
    for (const bool positions : {true, false}) {
        buffer.erase_frames(0, 0);
        const recording_settings settings{false, true, 2, 50, 5, -5};
        EXPECT_EQ(positions ? record_pairs(settings, 1500) : record_images(settings, 1500), 1500);
        ASSERT_EQ(recorder.count(), 1000);
        EXPECT_EQ(buffer.timestamps.front(), 1000u + 500u) << "frame 501 first";
        EXPECT_EQ(buffer.timestamps.back(), 1000u + 1499u);
        EXPECT_EQ(buffer.positions.size(), positions ? 1000u : 0u);
    }
}

// The buffer holds 5 * 50 = 250 frames, but whole sweeps leave: the 300th, 350th and 400th frame
// each push out the oldest 50, 150 in all. Sweep records are buffer positions and shift with the
// erased frames, so the last one ends at 249, not 399.
TEST_F(recorder_test, buffered_motor_rolls_whole_sweeps_and_their_records)
{
    const recording_settings settings{true, true, 2, 50, 5, -5};
    EXPECT_EQ(record_pairs(settings, 400), 400);
    EXPECT_EQ(recorder.count(), 250) << "at 300 the oldest sweep goes";
    ASSERT_FALSE(sweeps.sweeps.empty());
    EXPECT_EQ(sweeps.sweeps.back().last_frame, 249);
    EXPECT_EQ(buffer.timestamps.front(), 1000u + 150u);
}

// Each step breaks one condition and mends the one before, so every refusal has a single cause. An
// empty buffer expects frame 0, which puts -3 out of step.
TEST_F(recorder_test, motor_frames_out_of_step_and_ungated_pairs_are_dropped)
{
    const recording_settings settings{true, false, 2, 50, 5, 0};
    frame.frame_no = -3;
    bool closed = false;
    EXPECT_EQ(recorder.record_pair(pair, settings, closed), record_step::ignored) << "not the expected position";
    frame.frame_no = 0;
    pair.gate = false;
    EXPECT_EQ(recorder.record_pair(pair, settings, closed), record_step::ignored) << "not kept by the pairer";
    pair.gate = true;
    pair.probe_pose.release();
    EXPECT_EQ(recorder.record_pair(pair, settings, closed), record_step::ignored) << "no pose to record";
    EXPECT_EQ(recorder.count(), 0);
}

TEST_F(recorder_test, a_partial_motor_sweep_before_the_sweep_start_is_dropped)
{
    const recording_settings settings{true, false, 2, 50, 0, 0};
    record_pairs(settings, 70);
    ASSERT_EQ(recorder.count(), 70);
    // The pose was lost and the pairer waits for the next sweep start again.
    frame.frame_no = 0;
    // The 70 frames are one sweep of 50 and 20 of the next. Frame 0 outside a sweep starts that
    // second sweep again: the 20 go, the 50 stay and the new frame makes 51.
    pair.in_sweep = false;
    bool closed = false;
    EXPECT_EQ(recorder.record_pair(pair, settings, closed), record_step::appended);
    EXPECT_EQ(recorder.count(), 51) << "the 20 frames of the partial sweep went";
}

// A buffer of `before` frames and what an operation leaves of it.
struct group_case {
    const char* name;
    recording_settings settings;
    long before;
    long after;
};

// A group is one sweep in mode 2, whatever the volumes, and volumes * steps in mode 1: 230 - 230 %
// 100 = 200. With 0 volumes mode 1 falls back to single sweeps, and with 0 steps nothing is
// trimmed.
TEST_F(recorder_test, manual_stop_keeps_whole_motor_groups)
{
    const group_case cases[] = {
        {"mode 2: 130 keeps 100", {true, true, 2, 50, 5, 0}, 130, 100},
        {"mode 2: 100 keeps 100", {true, true, 2, 50, 5, 0}, 100, 100},
        {"mode 1 with 2 volumes: 230 keeps 200", {true, true, 1, 50, 2, 0}, 230, 200},
        {"mode 1 with unlimited volumes: sweeps are the group", {true, true, 1, 50, 0, 0}, 130, 100},
        {"steps below 1 never divide by 0", {true, true, 2, 0, 5, 0}, 7, 7},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.erase_frames(0, 0);
        fill(c.before);
        recorder.trim_motor_groups(c.settings);
        EXPECT_EQ(recorder.count(), c.after);
    }
}

// The records 9 and 19 are last frames: the closed sweeps are 0 to 9 and 10 to 19, and 20 to 29 is
// still open. Each call drops the newest sweep left and returns true once the buffer is empty.
TEST_F(recorder_test, clear_discards_the_sweeps_one_at_a_time)
{
    const recording_settings settings{false, true, 2, 50, 5, 0};
    fill(30);
    sweeps.add_sweep(9);
    sweeps.add_sweep(19);
    EXPECT_FALSE(recorder.clear_while_recording(settings, true));
    EXPECT_EQ(recorder.count(), 20) << "the sweep in progress";
    EXPECT_EQ(sweeps.sweeps.size(), 2u);
    EXPECT_FALSE(recorder.clear_while_recording(settings, true));
    EXPECT_EQ(recorder.count(), 10) << "the last closed sweep";
    EXPECT_EQ(sweeps.sweeps.size(), 1u);
    EXPECT_TRUE(recorder.clear_while_recording(settings, true));
    EXPECT_EQ(recorder.count(), 0);
    EXPECT_TRUE(sweeps.sweeps.empty());
}

// The opposite of the trim at a manual stop: whole groups go and the remainder stays, 130 % 50 =
// 30 or 230 % 100 = 30. Less than one group is left as it is.
TEST_F(recorder_test, clear_with_the_motor_leaves_the_group_in_progress)
{
    const group_case cases[] = {
        {"mode 2", {true, true, 2, 50, 5, 0}, 130, 30},
        {"mode 2, first sweep", {true, true, 2, 50, 5, 0}, 30, 30},
        {"mode 1 with 2 volumes", {true, true, 1, 50, 2, 0}, 230, 30},
        {"mode 1 with unlimited volumes", {true, true, 1, 50, 0, 0}, 130, 30},
    };
    for (const group_case& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.erase_frames(0, 0);
        fill(c.before);
        recorder.clear_while_recording(c.settings, true);
        EXPECT_EQ(recorder.count(), c.after);
    }
    // These settings equal those of the first case; what differs is the second argument. Without
    // positions the motor's groups do not count and everything goes.
    const recording_settings without_positions{true, true, 2, 50, 5, 0};
    EXPECT_TRUE(recorder.clear_while_recording(without_positions, false)) << "images only: everything";
}

}  // namespace
