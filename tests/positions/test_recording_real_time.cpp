// A recording in real time without real-time rights: the simulated grabber and a Fastrak paced
// at its line speed, the pairer and the recorder, the GUI thread as busy as the painting views
// keep it. The tracker falls silent for a second mid-recording: no frame of that second is
// saved with a pose, and the frames saved lie near the path. The benchmark of the same run,
// with every core busy besides, reports the accuracy itself.
#include "real_time_recording.h"
#include "recording_through_an_outage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class recording_real_time : public testing::TestWithParam<int> {};

TEST_P(recording_real_time, frames_of_an_outage_are_withheld_and_the_rest_keep_to_the_path)
{
    real_time_recording_setup setup;
    setup.baud = GetParam();
    setup.busy_cores = false;
    setup.outage = true;
    setup.seed = 11;
    const real_time_recording_figures f = run_real_time_recording(setup);
    SCOPED_TRACE(recording_figures_text(f) << "; seed " << setup.seed);
    std::printf("%s\n", recording_figures_text(f).GetString().c_str());
    expect_outage_withheld_and_the_path_kept(f);
}

INSTANTIATE_TEST_SUITE_P(lines, recording_real_time, testing::Values(115200, 9600),
                         [](const auto& info) { return "baud_" + std::to_string(info.param); });

}  // namespace
