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

#include <random>
#include <string>

namespace {

// A Polaris measures a frame every 1/60 s, a Vicra every 1/20 s, and each answers with the
// latest.
class polaris_frame_stamps_in_real_time : public testing::TestWithParam<int> {
protected:
    polaris_frame_stamps read(std::uint64_t late_stretch_max, unsigned seed)
    {
        program_clock = new timestamp;
        res = new resource_record;
        const polaris_frame_stamps stamps = read_polaris_frame_stamps(GetParam(), 6, 10, late_stretch_max, seed);
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
        return stamps;
    }

    // Every published stamp lies within its own exchange's bounds widened by a frame, and the
    // frame counter pins it to within 12.5 ms of its frame's time (a probe swept at 30 cm/s
    // within 4 mm): one it cannot pin so is published as missing.
    void expect_vouched(const polaris_frame_stamps& stamps, const std::string& what)
    {
        ASSERT_FALSE(stamps.errors_ms.empty()) << what;
        EXPECT_EQ(stamps.outside_exchange, 0u) << what << ": " << stamps.first_outside;
        EXPECT_LE(stamps.largest(), 12.5)
            << what << ": " << stamps.errors_ms.size() << " stamps, 95th percentile " << stamps.percentile_95() << " ms";
        // Before the counter has shown its phase and rate a frame may be a whole period older
        // than its exchange shows: such a sample is missing, not stamped late.
        EXPECT_LE(stamps.largest_at_start_ms, 12.5) << what << ": " << stamps.stamps_at_start << " stamps at the start";
        std::printf("%d Hz, %s: %zu poses, 95th percentile %.2f ms, largest %.2f ms, largest of %zu at the start %.2f ms\n",
                    GetParam(), what.c_str(), stamps.poses, stamps.percentile_95(), stamps.largest(),
                    stamps.stamps_at_start, stamps.largest_at_start_ms);
    }
};

TEST_P(polaris_frame_stamps_in_real_time, lie_within_their_exchange_and_near_when_the_frame_was_measured)
{
    const polaris_frame_stamps stamps = read(0, 0);
    ASSERT_GE(stamps.poses, 60u);  // six seconds of a Vicra's 20 frames a second give 120
    expect_vouched(stamps, "replies on time");
}

// Replies handed over up to 300 ms late in random stretches: a late reply's start must not draw
// the frame clock after it.
TEST_P(polaris_frame_stamps_in_real_time, keep_to_their_frames_through_stretches_of_late_replies)
{
    const unsigned seed = std::random_device{}();
    const polaris_frame_stamps stamps = read(3'000'000, seed);
    ASSERT_GE(stamps.poses, 30u) << "seed " << seed;
    expect_vouched(stamps, "replies late in stretches, seed " + std::to_string(seed));
}

INSTANTIATE_TEST_SUITE_P(rates, polaris_frame_stamps_in_real_time, testing::Values(60, 20),
                         [](const auto& info) { return std::to_string(info.param) + "_hz"; });

}  // namespace
