// Every serial tracker family on a loaded host: with one busy process per core, no real-time
// rights and every reply handed over 300 ms late (what a loaded host's receive path did to the
// lost starts; busy loops alone do not), each start and each re-probe finds the tracker.
#include "loaded_machine.h"
#include "polaris_frame_stamps.h"
#include "published_poses.h"
#include "tracker_on_a_line.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tracker_line_kit;

class loaded_host : public tracker_on_a_line {};

TEST_P(loaded_host, every_start_and_every_reprobe_finds_the_tracker_whose_replies_come_300_ms_late)
{
    // Ten rounds in CI; QV_TRACKER_STARTS=50 for the full count.
    const int rounds = from_environment("QV_TRACKER_STARTS", 10);
    without_real_time_rights ordinary_user(true);
    busy_processes busy(true);
    start_line(3'000'000);
    int found_at_start = 0;
    for (int start = 0; start < rounds; ++start) {
        posinfo layer;
        found_at_start += layer.found() == GetParam().found ? 1 : 0;
    }
    EXPECT_EQ(found_at_start, rounds) << "starts that found the tracker";

    posinfo layer;
    ASSERT_EQ(layer.found(), GetParam().found);
    seen_samples seen;
    int found_at_reprobe = 0;
    for (int reprobe = 0; reprobe < rounds; ++reprobe) {
        res->pos_reprobe->write();
        found_at_reprobe += layer.found() == GetParam().found && layer.polling() ? 1 : 0;
    }
    EXPECT_EQ(found_at_reprobe, rounds) << "re-probes that kept the tracker";
    // A unit that numbers its frames, all its replies late, needs a few seconds of them before
    // its counter pins the frames' times: until then its samples are missing.
    run_for(10.0, [&seen] { return seen.count > 0; });
    EXPECT_GT(seen.count, 0u) << "no samples after the re-probes";
}

INSTANTIATE_TEST_SUITE_P(families, loaded_host, testing::ValuesIn(families),
                         [](const auto& info) { return std::string(info.param.name); });

// A Polaris counts 60 frames a second, a Vicra 20. With every core busy for a minute, the stamps
// keep within their exchanges and near the frames' times: the frame clock's rate is held to the
// model's.
struct frame_rate_case {
    const char* name;
    int rate;
};

class counted_frames_on_a_loaded_host : public testing::TestWithParam<frame_rate_case> {};

TEST_P(counted_frames_on_a_loaded_host, stamps_keep_within_their_exchanges_for_a_minute)
{
    const int seconds = from_environment("QV_POLARIS_STAMP_SECONDS", 60);
    program_clock = new timestamp;
    res = new resource_record;
    polaris_frame_stamps stamps;
    {
        without_real_time_rights ordinary_user(true);
        busy_processes busy(true);
        stamps = read_polaris_frame_stamps(GetParam().rate, seconds, 1);
    }
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
    // How many samples a loaded machine lets the reader take is its load's matter; enough to judge.
    ASSERT_GE(stamps.errors_ms.size(), static_cast<std::size_t>(seconds * 2));
    // How late the loaded machine lets the reader see a reply is its load's matter: each stamp
    // is judged by what its own exchange vouches for, and the counter pins it to 12.5 ms.
    EXPECT_EQ(stamps.outside_exchange, 0u) << stamps.first_outside;
    EXPECT_LE(stamps.largest(), 12.5) << stamps.errors_ms.size() << " stamps";
    const double p95 = stamps.percentile_95();
    RecordProperty("p95_ms", std::to_string(p95));
    std::printf("%d Hz: %zu stamps, 95th percentile %.2f ms, largest %.2f ms\n", GetParam().rate,
                stamps.errors_ms.size(), p95, stamps.largest());
}

INSTANTIATE_TEST_SUITE_P(models, counted_frames_on_a_loaded_host,
                         testing::Values(frame_rate_case{"polaris", 60}, frame_rate_case{"vicra", 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
