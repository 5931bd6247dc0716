// Every serial tracker family on a simulated line in real time, as the program reads it: what
// the tests of a noisy line and of a loaded host share.
#pragma once

#include "captured_log.h"
#include "platform/simulated_tracker_line.h"
#include "positions/posinfo.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <type_traits>

namespace tracker_line_kit {

struct family {
    const char* name;
    simulated_tracker_model model;
    int kind;  // pos_detect_t
    int found;  // sensor_t
    int polaris_frame_rate = 60;
};

inline const family families[] = {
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

inline constexpr int line_speed = 38400;
inline constexpr std::uint64_t ticks_per_second = 10'000'000;

inline std::uint64_t clock_now()
{
    std::uint64_t now = 0;
    program_clock->hundred_ns_time(now);
    return now;
}

// A whole number from the environment, or `otherwise`.
inline int from_environment(const char* name, int otherwise)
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
// the settings that find it. The parameter is the family, or a tuple that starts with it (a table
// split into shards that run side by side).
template <class Param>
class tracker_on_a_line_of : public testing::TestWithParam<Param> {
protected:
    const family& unit() const
    {
        if constexpr (std::is_same_v<Param, family>)
            return this->GetParam();
        else
            return std::get<0>(this->GetParam());
    }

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

    // A Polaris's reset takes `polaris_reset_time`.
    void start_line(std::uint64_t handover_delay, std::uint64_t polaris_reset_time = 0)
    {
        simulated_tracker_config config;
        config.model = unit().model;
        config.latency = 20'000;
        config.polaris_frame_rate = unit().polaris_frame_rate;
        config.handover_delay = handover_delay;
        config.polaris_reset_time = polaris_reset_time;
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
        res->pos_detect->write(static_cast<pos_detect_t>(unit().kind));
        res->polaris_port->write(static_cast<polaris_port_t>(1));
    }

    // Idle events for `seconds` of real time, as the program's idle pump raises them, or until
    // `done` holds.
    static void run_for(double seconds, const std::function<bool()>& done = {})
    {
        const std::uint64_t until = clock_now() + static_cast<std::uint64_t>(seconds * 1e7);
        while (clock_now() < until && !(done && done())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res->idle_event->write();
        }
    }

    std::unique_ptr<simulated_tracker_line> line;
};

using tracker_on_a_line = tracker_on_a_line_of<family>;

}  // namespace tracker_line_kit
