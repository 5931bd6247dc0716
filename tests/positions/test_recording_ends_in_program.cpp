// How a recording in the running program ends: Record released on the toolbar, or the
// tracker's line closed in the middle, which stops it. Every frame the simulated grabber sent
// (by its own stamps) between the press of Record and the stop is saved, or counted by the
// program as withheld for want of a pose, or, when the GUI thread was held back so long that
// the grabber's queue overflowed, counted as lost by the grabber's own count, which the
// status line and the log say: the frames still in the image source's queue and in the pairer
// when the stop came are not dropped. Ten runs of each ending, on a quiet machine and with one
// busy process per core (in the full test run, the busy cases side by side under one shared
// load: what they judge does not hang on the time the program gets); each case starts the
// program in a process of its own.
#include "recording_in_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

namespace {

enum class recording_end { released, line_closed };
enum class machine { quiet, busy };

using ending = std::tuple<recording_end, machine, int>;

class recording_ends_in_program : public testing::TestWithParam<ending> {};

TEST_P(recording_ends_in_program, every_frame_sent_before_the_stop_is_saved_or_counted_without_a_pose)
{
    real_time_recording_setup setup;
    setup.seconds = 1.5;
    setup.line_closed = std::get<0>(GetParam()) == recording_end::line_closed;
    setup.busy_cores = std::get<1>(GetParam()) == machine::busy;
    const real_time_recording_figures f = run_recording_in_program(setup);
    const testing::Message figures = testing::Message()
                                     << f.sent_while_recording << " frames sent between the presses, " << f.sent_saved
                                     << " of them saved, " << f.counted_without_pose << " counted without a pose, "
                                     << f.counted_not_taken << " counted as left in the image source, " << f.counted_lost
                                     << " counted lost by the grabber's full queue; "
                                     << f.saved_outside_recording << " saved frames not sent between the presses";
    SCOPED_TRACE(figures);
    std::printf("%s\n", figures.GetString().c_str());
    ASSERT_TRUE(f.tracker_found);
    ASSERT_TRUE(f.saved);
    EXPECT_TRUE(f.recording_timed_by_the_presses);
    EXPECT_GT(f.sent_saved, 0u);
    EXPECT_EQ(f.sent_saved + f.counted_without_pose + f.counted_lost, f.sent_while_recording);
    EXPECT_EQ(f.counted_not_taken, 0u);
    EXPECT_EQ(f.saved_outside_recording, 0u);
    EXPECT_EQ(f.dialogs, 0);
}

std::string ending_name(const testing::TestParamInfo<ending>& info)
{
    const auto [end, load, run] = info.param;
    return std::string(end == recording_end::released ? "released" : "line_closed") +
           (load == machine::quiet ? "_quiet_" : "_busy_") + std::to_string(run);
}

INSTANTIATE_TEST_SUITE_P(released, recording_ends_in_program,
                         testing::Combine(testing::Values(recording_end::released),
                                          testing::Values(machine::quiet, machine::busy), testing::Range(0, 10)),
                         ending_name);
INSTANTIATE_TEST_SUITE_P(line_closed, recording_ends_in_program,
                         testing::Combine(testing::Values(recording_end::line_closed),
                                          testing::Values(machine::quiet, machine::busy), testing::Range(0, 10)),
                         ending_name);

}  // namespace
