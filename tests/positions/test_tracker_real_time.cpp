// Tracking in real time: a simulated Fastrak paced at its line speed, the machine's clock,
// the GUI thread as busy as the painting views make it (20 ms to 200 ms at a time), a frame
// every 10 ms paired with the samples. What the program does with the time the machine gives
// it: every published pose lies near the path at its time stamp, however late its reply was
// read; no frame is paired across a stretch the reader left without samples, however long
// the machine held it back; and the poses keep coming while the GUI thread is busy. How often
// and how long a loaded machine holds the reader back is its own: the benchmark of the same
// run reports the figures.
#include "published_poses.h"
#include "real_time_tracking.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class tracker_real_time : public testing::TestWithParam<int> {};

TEST_P(tracker_real_time, poses_keep_to_the_path_and_no_frame_is_paired_across_a_gap_while_the_views_paint)
{
    const int baud = GetParam();
    const unsigned seed = 7;
    const double seconds = 3.0;
    const real_time_tracking_figures f = run_real_time_tracking(baud, seconds, seed);
    const testing::Message figures = testing::Message()
                                     << "seed " << seed << ", " << f.samples << " samples (" << f.samples_during_paints
                                     << " during paints), 95th percentile " << f.p95_mm
                                     << " mm, largest " << f.max_mm << " mm, largest gap " << f.largest_gap_ms
                                     << " ms, device period " << f.device_period_ms << " ms; " << f.frames_paired
                                     << " of " << f.frames << " frames paired, 95th percentile " << f.frame_p95_mm
                                     << " mm, largest " << f.frame_max_mm << " mm, widest bracket "
                                     << f.widest_bracket_ms << " ms";
    SCOPED_TRACE(figures);
    std::printf("%s\n", figures.GetString().c_str());
    ASSERT_TRUE(f.tracker_found);
    // Read on the GUI thread between paints, the poses came only between paints: the reader's
    // own thread asks while the GUI thread paints, however often a loaded machine lets it.
    ASSERT_GT(f.samples, 0u);
    EXPECT_GE(static_cast<double>(f.samples_during_paints), 0.5 * static_cast<double>(f.samples));
    // Stamped by when their replies were read, poses lay up to 70 mm off on a loaded machine.
    EXPECT_LE(f.p95_mm, 4.0);
    EXPECT_LE(f.max_mm, 6.0);
    // Interpolated across the stretches a held-back reader left, frames lay far off the path.
    EXPECT_EQ(f.frames_paired_across_gaps, 0u);
    EXPECT_GT(f.frames_paired, 0u);
    EXPECT_LE(f.frame_max_mm, 6.0);
}

INSTANTIATE_TEST_SUITE_P(lines, tracker_real_time, testing::Values(115200, 9600),
                         [](const auto& info) { return "baud_" + std::to_string(info.param); });

}  // namespace

// --- A device that numbers its frames ---------------------------------------------------

#include "polaris_frame_stamps.h"

namespace {

// A Polaris measures a frame every 1/60 s, a Vicra every 1/20 s, and each answers with the
// latest.
class polaris_frame_stamps_in_real_time : public testing::TestWithParam<int> {};

TEST_P(polaris_frame_stamps_in_real_time, lie_within_a_few_ms_of_when_the_frame_was_measured)
{
    program_clock = new timestamp;
    res = new resource_record;
    const polaris_frame_stamps stamps = read_polaris_frame_stamps(GetParam(), 6, 10);
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
    ASSERT_GE(stamps.poses, 60u);  // six seconds of a Vicra's 20 frames a second give 120
    ASSERT_FALSE(stamps.errors_ms.empty());
    // Stamped when the reply came, the stamps lay anywhere up to a frame (16.7 ms) late.
    EXPECT_LE(stamps.percentile_95(), 2.0) << stamps.errors_ms.size() << " stamps, largest error " << stamps.largest() << " ms";
    EXPECT_LE(stamps.largest(), 4.0) << stamps.errors_ms.size() << " stamps, 95th percentile " << stamps.percentile_95() << " ms";
}

INSTANTIATE_TEST_SUITE_P(rates, polaris_frame_stamps_in_real_time, testing::Values(60, 20),
                         [](const auto& info) { return std::to_string(info.param) + "_hz"; });

}  // namespace
