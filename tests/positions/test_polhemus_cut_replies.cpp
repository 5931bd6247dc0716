// A Polhemus tracker with two active stations whose replies are now and then cut short after
// some byte, or whose bytes from some point on reach the program late: read by the tracker's
// reader in real time, every pose it gives is the probe's (the first station's), never the
// second station's record taken for a reply of its own, and samples keep coming.
#include "positions/polhemus_trackers.h"
#include "positions/serial.h"
#include "positions/serial_tracker.h"
#include "positions/tracker_reader.h"

#include "tracker_line_fixture.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

struct family_case {
    const char* name;
    simulated_tracker_model model;
    std::unique_ptr<serial_tracker> (*detect)(serial_t&);
    unsigned record_size;
};

class polhemus_cut_replies : public tracker_line_test, public testing::WithParamInterface<family_case> {
protected:
    polhemus_cut_replies() : tracker_line_test(line_clock::real) {}
};

constexpr int line_baud = 38400;
constexpr int stations = 2;
constexpr double probe_z = 12.0;  // moving_path's z of sensor 0; each further sensor lies 1 cm higher
constexpr auto run_time = std::chrono::seconds(4);
const std::uint32_t seeds[] = {3, 41, 20261215};

TEST_P(polhemus_cut_replies, give_only_the_probes_poses_and_keep_tracking)
{
    const family_case& family = GetParam();
    for (const std::uint32_t seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        simulated_tracker_config config;
        config.model = family.model;
        config.active_stations = stations;
        start(config);
        serial_t port;
        ASSERT_TRUE(port.open_port(line->port_path()));
        ASSERT_TRUE(port.set_params(line_baud, 8, 0, false, false));
        auto tracker = family.detect(port);
        ASSERT_NE(tracker, nullptr);

        const std::uint64_t period = tracker_measurement_period(tracker->kind());
        tracker_reader reader(port, *tracker, {period, line_baud}, nullptr);
        reader.start(true, false, 0);
        std::mt19937 random(seed);
        const unsigned reply_size = family.record_size * stations;
        std::uniform_int_distribution<std::size_t> cut_point(1, reply_size - 1);
        // Late by nothing to far beyond the reader's wait for the rest of a reply (0.1 s); a
        // delay of 0 cuts the reply.
        std::uniform_int_distribution<int> late_ms(0, 300);
        int seen = 0, seen_in_last_second = 0, faults = 0;
        const auto began = std::chrono::steady_clock::now();
        for (auto now = began; now - began < run_time; now = std::chrono::steady_clock::now()) {
            // One faulty reply now and then, among good ones.
            // Half of them between the two records, where the first is a whole reply of one.
            const std::size_t cut = random() % 2 == 0 ? family.record_size : cut_point(random);
            line->set_split(cut, static_cast<std::uint64_t>(late_ms(random)) * one_ms);
            line->set_fault(tracker_reply_fault::split_reply, 1);
            ++faults;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (const tracker_reading& reading : reader.take()) {
                if (reading.kind != tracker_reading::reply || !reading.probe_wanted || reading.probe.status != pos_seen)
                    continue;
                ++seen;
                if (std::chrono::steady_clock::now() - began > run_time - std::chrono::seconds(1))
                    ++seen_in_last_second;
                const double z = reading.probe.pose.pose()->z;
                ASSERT_EQ(z, probe_z) << "a pose of station " << z - probe_z + 1 << " taken for the probe's, sample "
                                      << seen << " after " << faults << " faulty replies";
            }
        }
        reader.stop();
        std::printf("seed %u: %d probe poses, %d faulty replies\n", seed, seen, faults);
        EXPECT_GT(seen, faults) << faults << " faulty replies";
        // The line resynchronises after each: the samples keep coming to the end.
        EXPECT_GT(seen_in_last_second, 0);
        port.close_port();
    }
}

INSTANTIATE_TEST_SUITE_P(families, polhemus_cut_replies,
                         testing::Values(family_case{"fastrak", simulated_tracker_model::fastrak, detect_fastrak, 29},
                                         family_case{"liberty", simulated_tracker_model::liberty, detect_liberty, 34},
                                         family_case{"patriot", simulated_tracker_model::patriot, detect_liberty, 34}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
