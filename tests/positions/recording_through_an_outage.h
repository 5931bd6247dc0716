// What a recording in real time through the tracker's second of silence must show, whichever
// kit made it: no frame of that second saved with a pose, and the frames saved near the path.
#pragma once

#include "real_time_recording.h"

#include <gtest/gtest.h>

inline void expect_outage_withheld_and_the_path_kept(const real_time_recording_figures& f)
{
    ASSERT_TRUE(f.tracker_found);
    EXPECT_TRUE(f.real_time_refused) << "the run was to have no real-time rights";
    ASSERT_TRUE(f.saved);
    // 25 frames a second for 4 s, less the second of the outage and the frames a busy machine
    // left without a pose of their time.
    EXPECT_GE(f.frames, 10u);
    // The pairer interpolated across the silence, and saved the frames of that second as valid.
    EXPECT_EQ(f.frames_in_outage, 0u);
    // A loose bound, as the machine may be busy with other tests: the benchmark measures the
    // accuracy itself.
    EXPECT_LE(f.median_mm, 2.0);
}
