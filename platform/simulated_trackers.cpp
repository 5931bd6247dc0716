/*
 * Starts the simulated device that the environment variable asks for, giving it a steady clock and
 * a motion path computed from the sensor number and the time alone. Times are in ticks of 100 ns,
 * 10,000,000 to a second.
 */
#include "platform/simulated_trackers.h"

#include "platform/simulation_request.h"

#include <chrono>
#include <cmath>

namespace {

struct named_model {
    const char* name;
    simulated_tracker_model model;
};

constexpr named_model simulated_models[] = {
    {"fastrak", simulated_tracker_model::fastrak},   {"liberty", simulated_tracker_model::liberty},
    {"patriot", simulated_tracker_model::patriot},   {"flock", simulated_tracker_model::flock},
    {"minibird", simulated_tracker_model::minibird}, {"laserbird", simulated_tracker_model::laserbird},
    {"trakstar", simulated_tracker_model::trakstar}, {"polaris", simulated_tracker_model::polaris},
};

constexpr double sweep_seconds = 8.0;

// The device keeps its own time, whatever becomes of the program's clock.
std::uint64_t monotonic_ticks()
{
    using ticks = std::chrono::duration<std::uint64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::duration_cast<ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<simulated_tracker_line> start_requested_simulated_tracker()
{
    // The table's order decides, not the variable's: "patriot,liberty" starts the liberty model.
    for (const auto& entry : simulated_models) {
        if (!simulation_requested(entry.name))
            continue;
        simulated_tracker_config config;
        config.model = entry.model;
        // A tracker's usual delay between measuring and answering.
        config.latency = 100'000;
        auto line = std::make_unique<simulated_tracker_line>(make_tracker_simulator(config, sweeping_probe_path),
                                                             monotonic_ticks);
        // When the terminal could not be opened the result is null, and no later entry is tried.
        return line->ok() ? std::move(line) : nullptr;
    }
    return nullptr;
}

std::unique_ptr<simulated_motive> start_requested_simulated_motive()
{
    if (!simulation_requested("optitrack"))
        return nullptr;
    return std::make_unique<simulated_motive>(simulated_motive_config{}, sweeping_probe_path, monotonic_ticks);
}

simulated_pose sweeping_probe_path(int sensor, std::uint64_t ticks)
{
    const double seconds = static_cast<double>(ticks) / 10'000'000.0;
    // One full sweep lasts 8 s. At 2 s the phase is 1, so sensor 0 stands at x = 10 and y = 20
    // with azimuth 10 and roll -20; at 6 s the phase is -1, and x, azimuth and roll change sign.
    const double phase = std::sin(2.0 * M_PI * seconds / sweep_seconds);
    simulated_pose pose;
    pose.x = 10.0 * phase + 5.0 * sensor;
    pose.y = 20.0 + 2.0 * std::cos(2.0 * M_PI * seconds / sweep_seconds);
    pose.z = 15.0;
    pose.azimuth = 10.0 * phase;
    pose.elevation = 5.0;
    pose.roll = -20.0 * phase;
    return pose;
}
