// What a recording in real time through the tracker's second of silence must show, whichever
// kit made it: no frame of that second saved with a pose, and the frames saved near the path.
// How many of the grabber's frames a loaded machine lets the program take is its own; the
// program's test asserts them on the machine as it is.
#pragma once

#include "real_time_recording.h"

#include <gtest/gtest.h>

// The figures the tests report.
inline testing::Message recording_figures_text(const real_time_recording_figures& f)
{
    return testing::Message() << f.grabbed_frames_saved << " of " << f.grabbed_frames << " grabbed frames saved ("
                              << 100.0 * saved_fraction(f) << " %, " << f.grabbed_frames_handed_over
                              << " handed over by the image source, " << f.pairable_frames_saved << " of the "
                              << f.pairable_frames << " that published samples bracket saved, "
                              << f.bent_gap_frames << " across a gap where the path bends too much to pose) outside the "
                              << f.unsampled_ms
                              << " ms without samples; " << f.frames << " frames saved, median " << f.median_mm
                              << " mm, 95th percentile " << f.p95_mm << " mm, largest " << f.max_mm << " mm, "
                              << f.frames_near_outage << " within 0.1 s of the outage";
}

inline void expect_outage_withheld_and_the_path_kept(const real_time_recording_figures& f)
{
    ASSERT_TRUE(f.tracker_found);
    EXPECT_TRUE(f.real_time_refused) << "the run was to have no real-time rights";
    ASSERT_TRUE(f.saved);
    // 25 frames a second for 4 s, less the second of the outage.
    EXPECT_GE(f.frames, 10u);
    // The pairer interpolated across the silence, and saved the frames of that second as valid.
    EXPECT_EQ(f.frames_in_outage, 0u);
    // A loose bound, as the machine may be busy with other tests: the benchmark measures the
    // accuracy itself.
    EXPECT_LE(f.median_mm, 2.0);
}
