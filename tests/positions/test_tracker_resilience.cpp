// Every serial tracker family through a noisy cable, in real time: after a minute of random
// bytes on the line, a clean line brings tracking back within a second without a box, and the
// noise gives no pose.
#include "tracker_on_a_line.h"

namespace {

using namespace tracker_line_kit;

class noisy_line : public tracker_on_a_line {};

TEST_P(noisy_line, a_minute_of_random_bytes_then_a_clean_line_brings_tracking_back_within_a_second_without_a_box)
{
    const int noise_seconds = from_environment("QV_TRACKER_NOISE_SECONDS", 60);
    start_line(0);
    captured_log log;
    posinfo layer;
    ASSERT_EQ(layer.found(), GetParam().found);
    seen_samples seen;
    run_for(0.5);
    ASSERT_GT(seen.count, 0u) << "no samples before the noise";

    line->set_fault(tracker_reply_fault::line_noise);
    run_for(0.2);  // what was on its way before the noise
    const std::uint64_t seen_before = seen.count;
    run_for(noise_seconds);
    EXPECT_EQ(seen.count, seen_before) << "line noise was published as poses";

    line->set_fault(tracker_reply_fault::none);
    const std::uint64_t clean = clock_now();
    for (int pass = 0; pass < 400 && seen.count == seen_before; ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res->idle_event->write();
    }
    ASSERT_GT(seen.count, seen_before) << "tracking did not come back";
    EXPECT_LE(seen.last_published - clean, ticks_per_second) << "ticks to the first sample on the clean line";
    EXPECT_TRUE(layer.polling());
    // Warnings and errors are what the program shows in a box.
    EXPECT_EQ(log.count(wxLOG_Warning) + log.count(wxLOG_Error), 0u);
    for (const auto& record : log.records())
        if (record.level <= wxLOG_Warning)
            ADD_FAILURE() << record.text;
}

INSTANTIATE_TEST_SUITE_P(families, noisy_line, testing::ValuesIn(families),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
