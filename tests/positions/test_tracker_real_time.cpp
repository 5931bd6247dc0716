// Tracking in real time: a simulated Fastrak paced at its line speed, the machine's clock,
// the GUI thread as busy as the painting views make it (20 ms to 200 ms at a time). Every
// published pose lies near the path at its time stamp, and the poses keep coming while the
// GUI thread is busy. The bounds leave room for a loaded machine; the benchmark of the same
// run reports the figures themselves.
#include "published_poses.h"
#include "real_time_tracking.h"

#include <gtest/gtest.h>

namespace {

class tracker_real_time : public testing::TestWithParam<int> {};

TEST_P(tracker_real_time, poses_keep_to_the_path_and_keep_coming_while_the_views_paint)
{
    const int baud = GetParam();
    const unsigned seed = 7;
    const double seconds = 3.0;
    const real_time_tracking_figures f = run_real_time_tracking(baud, seconds, seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << f.samples << " samples, 95th percentile " << f.p95_mm
                                    << " mm, largest " << f.max_mm << " mm, largest gap " << f.largest_gap_ms
                                    << " ms, device period " << f.device_period_ms << " ms");
    // Read on the GUI thread between paints, the poses lay 8 mm off at the 95th percentile and
    // came only between paints.
    EXPECT_GE(static_cast<double>(f.samples), 0.5 * seconds * 1000.0 / f.device_period_ms);
    EXPECT_LE(f.p95_mm, 4.0);
    EXPECT_LE(f.largest_gap_ms, 100.0);
}

INSTANTIATE_TEST_SUITE_P(lines, tracker_real_time, testing::Values(115200, 9600),
                         [](const auto& info) { return "baud_" + std::to_string(info.param); });

}  // namespace

// --- A device that numbers its frames ---------------------------------------------------

#include "platform/simulated_tracker_line.h"
#include "positions/posinfo.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr double polaris_speed_cm_per_s = 10.0;
constexpr std::uint64_t polaris_latency = 30'000;  // 3 ms between a frame and the reply

std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    program_clock->hundred_ns_time(now);
    return now;
}

// A Polaris measures a frame every 1/60 s, a Vicra every 1/20 s, and each answers with the
// latest; the probe moves along x at 10 cm/s, so the x of a pose tells when its frame was
// measured (to 0.1 ms). The program is not told the rate: the frame counter shows it.
class polaris_frame_stamps : public testing::TestWithParam<int> {};

TEST_P(polaris_frame_stamps, lie_within_a_few_ms_of_when_the_frame_was_measured)
{
    program_clock = new timestamp;
    res = new resource_record;
    std::vector<double> errors_ms;
    {
        const std::uint64_t start = clock_now();
        simulated_tracker_config config;
        config.model = simulated_tracker_model::polaris;
        config.latency = polaris_latency;
        config.polaris_frame_rate = GetParam();
        auto path = [start](int, std::uint64_t ticks) {
            simulated_pose p;
            p.x = polaris_speed_cm_per_s * (static_cast<double>(ticks) - static_cast<double>(start)) / 1e7;
            p.y = 1.0;
            p.z = 20.0;
            return p;
        };
        simulated_tracker_line line(make_tracker_simulator(config, path), clock_now);
        res->serial_port->write(wxString(line.port_path()));
        res->serial_speed->write(115200);
        res->pos_detect->write(pos_detect_polaris);
        res->polaris_port->write(static_cast<polaris_port_t>(1));
        res->temp_calib->write(static_cast<long>(polaris_latency / 10'000));
        posinfo layer;
        ASSERT_EQ(layer.found(), sensor_polaris);
        published_poses collector;
        const std::uint64_t listening = clock_now();
        while (clock_now() - listening < 60'000'000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            for (int pass = 0; pass < 10; ++pass)
                res->idle_event->write();
        }
        ASSERT_GE(collector.poses.size(), 60u);  // six seconds of a Vicra's 20 frames a second give 120
        // The first replies fall at few phases of the frames, and the frame rate is not yet known:
        // the estimate settles within 30 frames (0.5 s of a Polaris, 1.5 s of a Vicra).
        const std::uint64_t settled = listening + 30 * 10'000'000 / static_cast<std::uint64_t>(GetParam());
        for (const published_pose& pose : collector.poses) {
            if (pose.time < settled)
                continue;
            const double measured = static_cast<double>(start) + pose.pose.x / polaris_speed_cm_per_s * 1e7;
            errors_ms.push_back((static_cast<double>(pose.time) - measured) / 1e4);
        }
    }
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
    ASSERT_FALSE(errors_ms.empty());
    std::sort(errors_ms.begin(), errors_ms.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    const double p95 = std::abs(errors_ms[errors_ms.size() * 95 / 100]);
    const double largest = std::abs(errors_ms.back());
    // Stamped when the reply came, the stamps lay anywhere up to a frame (16.7 ms) late.
    EXPECT_LE(p95, 2.0) << errors_ms.size() << " stamps, largest error " << largest << " ms";
    EXPECT_LE(largest, 4.0) << errors_ms.size() << " stamps, 95th percentile " << p95 << " ms";
}

INSTANTIATE_TEST_SUITE_P(rates, polaris_frame_stamps, testing::Values(60, 20),
                         [](const auto& info) { return std::to_string(info.param) + "_hz"; });

}  // namespace
