// Every serial tracker family on a line as a busy machine and a noisy cable make it, in real
// time: after a minute of random bytes on the line, a clean line brings tracking back within a
// second without a box; and with one busy process per core, no real-time rights and every
// reply handed over 300 ms late, each start and each re-probe finds the tracker.
#include "loaded_machine.h"

#include "captured_log.h"
#include "platform/simulated_tracker_line.h"
#include "positions/posinfo.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

struct family {
    const char* name;
    simulated_tracker_model model;
    int kind;  // pos_detect_t
    int found;  // sensor_t
    int polaris_frame_rate = 60;
};

const family families[] = {
    {"fastrak", simulated_tracker_model::fastrak, pos_detect_fastrak, sensor_fastrak},
    {"liberty", simulated_tracker_model::liberty, pos_detect_patriot, sensor_liberty},
    {"patriot", simulated_tracker_model::patriot, pos_detect_patriot, sensor_liberty},
    {"flock", simulated_tracker_model::flock, pos_detect_flock, sensor_bird},
    {"minibird", simulated_tracker_model::minibird, pos_detect_mini, sensor_bird},
    {"laserbird", simulated_tracker_model::laserbird, pos_detect_laser, sensor_bird},
    {"trakstar", simulated_tracker_model::trakstar, pos_detect_star, sensor_bird},
    {"polaris", simulated_tracker_model::polaris, pos_detect_polaris, sensor_polaris, 60},
    {"vicra", simulated_tracker_model::polaris, pos_detect_polaris, sensor_polaris, 20},
};

constexpr int line_speed = 38400;
constexpr std::uint64_t ticks_per_second = 10'000'000;

std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    program_clock->hundred_ns_time(now);
    return now;
}

// A whole number from the environment, or `otherwise`.
int from_environment(const char* name, int otherwise)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : otherwise;
}

// Seen samples of the probe, and when the last one was published.
class seen_samples {
public:
    seen_samples() : proc(this, &seen_samples::take) { res->position_capture_event->read(&proc); }
    ~seen_samples() { res->position_capture_event->remove_proc(&proc); }
    seen_samples(const seen_samples&) = delete;
    seen_samples& operator=(const seen_samples&) = delete;

    std::uint64_t count = 0;
    std::uint64_t last_published = 0;

private:
    void take()
    {
        const pos_stat_t* record = res->position_capture_event->read();
        if (record->status == pos_seen) {
            ++count;
            last_published = clock_now();
        }
    }
    pmf_functor<seen_samples> proc;
};

// The program's clock and resources, a simulated tracker of the family on a pseudo-terminal and
// the settings that find it.
class tracker_on_a_line : public testing::TestWithParam<family> {
protected:
    void SetUp() override
    {
        program_clock = new timestamp;
        res = new resource_record;
    }
    void TearDown() override
    {
        line.reset();
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
    }

    void start_line(std::uint64_t handover_delay)
    {
        simulated_tracker_config config;
        config.model = GetParam().model;
        config.line_baud = line_speed;
        config.latency = 20'000;
        config.polaris_frame_rate = GetParam().polaris_frame_rate;
        config.handover_delay = handover_delay;
        line = std::make_unique<simulated_tracker_line>(
            make_tracker_simulator(config, [](int sensor, std::uint64_t ticks) {
                simulated_pose p;
                const double s = static_cast<double>(ticks % (60 * ticks_per_second)) / 1e7;
                p.x = 5.0 * sensor + 10.0 * std::sin(s);
                p.y = 20.0;
                p.z = 15.0;
                p.roll = 20.0 * std::cos(s);
                return p;
            }),
            clock_now);
        ASSERT_TRUE(line->ok());
        res->serial_port->write(wxString(line->port_path()));
        res->serial_speed->write(line_speed);
        res->pos_detect->write(static_cast<pos_detect_t>(GetParam().kind));
        res->polaris_port->write(static_cast<polaris_port_t>(1));
    }

    // Idle events for `seconds` of real time, as the program's idle pump raises them.
    static void run_for(double seconds)
    {
        const std::uint64_t until = clock_now() + static_cast<std::uint64_t>(seconds * 1e7);
        while (clock_now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res->idle_event->write();
        }
    }

    std::unique_ptr<simulated_tracker_line> line;
};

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

class loaded_host : public tracker_on_a_line {};

TEST_P(loaded_host, every_start_and_every_reprobe_finds_the_tracker_whose_replies_come_300_ms_late)
{
    const int rounds = from_environment("QV_TRACKER_STARTS", 50);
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

}  // namespace
