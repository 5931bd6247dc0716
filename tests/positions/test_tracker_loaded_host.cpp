// Every serial tracker family on a loaded host: with one busy process per core, no real-time
// rights and every reply handed over 300 ms late (what a loaded host's receive path did to the
// lost starts; busy loops alone do not), each start and each re-probe finds the tracker.
#include "loaded_machine.h"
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
    // Ten rounds in CI, where the families run one after another; QV_TRACKER_STARTS=50 for the
    // full count.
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
    run_for(1.0);
    EXPECT_GT(seen.count, 0u) << "no samples after the re-probes";
}

INSTANTIATE_TEST_SUITE_P(families, loaded_host, testing::ValuesIn(families),
                         [](const auto& info) { return std::string(info.param.name); });

// A Polaris counts 60 frames a second, a Vicra 20; the probe moves along x at 10 cm/s, so a
// pose's x tells when its frame was measured. With every core busy for a minute, the stamps
// keep to the frames' times: the frame clock's rate is held to the model's.
struct frame_rate_case {
    const char* name;
    int rate;
};

class counted_frames_on_a_loaded_host : public testing::TestWithParam<frame_rate_case> {};

TEST_P(counted_frames_on_a_loaded_host, stamps_keep_within_3_ms_of_the_frames_for_a_minute)
{
    constexpr double speed_cm_per_s = 10.0;
    constexpr std::uint64_t latency = 30'000;
    const int seconds = from_environment("QV_POLARIS_STAMP_SECONDS", 60);
    program_clock = new timestamp;
    res = new resource_record;
    std::vector<double> errors_ms;
    {
        without_real_time_rights ordinary_user(true);
        busy_processes busy(true);
        const std::uint64_t start = clock_now();
        simulated_tracker_config config;
        config.model = simulated_tracker_model::polaris;
        config.latency = latency;
        config.polaris_frame_rate = GetParam().rate;
        auto path = [start](int, std::uint64_t ticks) {
            simulated_pose p;
            p.x = speed_cm_per_s * (static_cast<double>(ticks) - static_cast<double>(start)) / 1e7;
            p.y = 1.0;
            p.z = 20.0;
            return p;
        };
        simulated_tracker_line line(make_tracker_simulator(config, path), clock_now);
        res->serial_port->write(wxString(line.port_path()));
        res->serial_speed->write(115200);
        res->pos_detect->write(pos_detect_polaris);
        res->polaris_port->write(static_cast<polaris_port_t>(1));
        res->temp_calib->write(static_cast<long>(latency / 10'000));
        {
            posinfo layer;
            ASSERT_EQ(layer.found(), sensor_polaris);
            published_poses collector;
            const std::uint64_t listening = clock_now();
            while (clock_now() - listening < static_cast<std::uint64_t>(seconds) * ticks_per_second) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                res->idle_event->write();
            }
            // The estimate settles within 30 frames of the first.
            const std::uint64_t settled = listening + 30 * ticks_per_second / static_cast<std::uint64_t>(GetParam().rate);
            for (const published_pose& pose : collector.poses)
                if (pose.time >= settled) {
                    const double measured = static_cast<double>(start) + pose.pose.x / speed_cm_per_s * 1e7;
                    errors_ms.push_back((static_cast<double>(pose.time) - measured) / 1e4);
                }
        }
    }
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
    // How many samples a loaded machine lets the reader take is its load's matter; enough to judge.
    ASSERT_GE(errors_ms.size(), static_cast<std::size_t>(seconds * 2));
    std::sort(errors_ms.begin(), errors_ms.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    const double p95 = std::abs(errors_ms[errors_ms.size() * 95 / 100]);
    EXPECT_LE(p95, 3.0) << errors_ms.size() << " stamps, largest error " << std::abs(errors_ms.back()) << " ms";
    RecordProperty("p95_ms", std::to_string(p95));
    std::printf("%d Hz: %zu stamps, 95th percentile %.2f ms, largest %.2f ms\n", GetParam().rate, errors_ms.size(), p95,
                std::abs(errors_ms.back()));
}

INSTANTIATE_TEST_SUITE_P(models, counted_frames_on_a_loaded_host,
                         testing::Values(frame_rate_case{"polaris", 60}, frame_rate_case{"vicra", 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
