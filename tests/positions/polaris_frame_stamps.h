// A simulated Polaris or Vicra read in real time: its probe moves along x at 10 cm/s, so the x
// of a published pose tells when its frame was measured (to 0.1 ms). The program is not told
// the frame rate: the frame counter shows it.
#pragma once

#include "published_poses.h"

#include "platform/simulated_tracker_line.h"
#include "positions/posinfo.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

struct polaris_frame_stamps {
    std::size_t poses = 0;
    // Each settled stamp's error in ms, smallest first by size.
    std::vector<double> errors_ms;

    double percentile_95() const { return std::abs(errors_ms[errors_ms.size() * 95 / 100]); }
    double largest() const { return std::abs(errors_ms.back()); }
};

// Reads a unit counting `rate` frames a second for `seconds`, the GUI thread publishing with
// `idle_passes` idle passes every 5 ms, on the program clock and resources already made. The
// first replies fall at few phases of the frames and the rate is not yet known: the stamps are
// judged from the 30th frame on (0.5 s of a Polaris, 1.5 s of a Vicra).
inline polaris_frame_stamps read_polaris_frame_stamps(int rate, int seconds, int idle_passes)
{
    constexpr double speed_cm_per_s = 10.0;
    constexpr std::uint64_t latency = 30'000;  // 3 ms between a frame and the reply
    constexpr std::uint64_t ticks_per_second = 10'000'000;
    const auto now = [] {
        std::uint64_t ticks = 0;
        program_clock->hundred_ns_time(ticks);
        return ticks;
    };
    const std::uint64_t start = now();
    simulated_tracker_config config;
    config.model = simulated_tracker_model::polaris;
    config.latency = latency;
    config.polaris_frame_rate = rate;
    auto path = [start](int, std::uint64_t ticks) {
        simulated_pose p;
        p.x = speed_cm_per_s * (static_cast<double>(ticks) - static_cast<double>(start)) / 1e7;
        p.y = 1.0;
        p.z = 20.0;
        return p;
    };
    simulated_tracker_line line(make_tracker_simulator(config, path), now);
    res->serial_port->write(wxString(line.port_path()));
    res->serial_speed->write(115200);
    res->pos_detect->write(pos_detect_polaris);
    res->polaris_port->write(static_cast<polaris_port_t>(1));
    res->temp_calib->write(static_cast<long>(latency / 10'000));
    polaris_frame_stamps stamps;
    posinfo layer;
    if (layer.found() != sensor_polaris) {
        ADD_FAILURE() << "the Polaris was not found";
        return stamps;
    }
    published_poses collector;
    const std::uint64_t listening = now();
    while (now() - listening < static_cast<std::uint64_t>(seconds) * ticks_per_second) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int pass = 0; pass < idle_passes; ++pass)
            res->idle_event->write();
    }
    stamps.poses = collector.poses.size();
    const std::uint64_t settled = listening + 30 * ticks_per_second / static_cast<std::uint64_t>(rate);
    for (const timed_pose& pose : collector.poses)
        if (pose.time >= settled) {
            const double measured = static_cast<double>(start) + pose.pose.x / speed_cm_per_s * 1e7;
            stamps.errors_ms.push_back((static_cast<double>(pose.time) - measured) / 1e4);
        }
    std::sort(stamps.errors_ms.begin(), stamps.errors_ms.end(),
              [](double a, double b) { return std::abs(a) < std::abs(b); });
    return stamps;
}
