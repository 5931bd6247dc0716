// A recording in real time in the running program, as an ordinary user makes one on a busy
// machine: one busy process per core, no real-time rights, the simulated grabber and a Fastrak
// paced at its line speed, live imaging on so that the review view paints every frame as it
// comes, Record pressed on the toolbar. The tracker falls silent for a second mid-recording: no
// frame of that second is saved with a pose, every other frame that the published samples
// bracket is, and the frames saved lie near the path. The benchmark of the same run reports the
// share of the grabber's frames saved and the accuracy.
#include "recording_in_program.h"
#include "recording_through_an_outage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class recording_in_program : public testing::TestWithParam<int> {};

TEST_P(recording_in_program, frames_of_an_outage_are_withheld_and_the_rest_keep_to_the_path_while_the_views_paint)
{
    real_time_recording_setup setup;
    setup.baud = GetParam();
    setup.outage = true;
    setup.review_picture = wxString::Format("recording_in_program_%d.png", setup.baud);
    const real_time_recording_figures f = run_recording_in_program(setup);
    SCOPED_TRACE(recording_figures_text(f) << "; " << f.review_paints << " paints of the review view showing "
                                           << f.live_frames_shown << " live frames");
    std::printf("%s\n", recording_figures_text(f).GetString().c_str());
    expect_outage_withheld_and_the_path_kept(f);
    // Frames wait in the pairer for the samples of their time, however late a busy machine
    // hands them over: every frame the image source handed over is saved wherever the samples
    // the tracker's reader was let take bracket it. How many of the grabber's frames that is
    // (at least 95 % when the machine has one busy process per core and nothing else) is the
    // machine's: the benchmark of the same run prints it.
    EXPECT_GT(f.pairable_frames, 0u);
    EXPECT_EQ(f.pairable_frames_saved, f.pairable_frames);
    EXPECT_EQ(f.dialogs, 0);
    // The review view painted the live frames as they came, not once at the end: at least one
    // a second of the recording. How many more a machine this busy lets the view paint is its.
    EXPECT_GE(f.live_frames_shown, 4u);
}

INSTANTIATE_TEST_SUITE_P(lines, recording_in_program, testing::Values(115200, 9600),
                         [](const auto& info) { return "baud_" + std::to_string(info.param); });

}  // namespace
