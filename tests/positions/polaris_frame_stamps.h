// A simulated tracker of any family read in real time (in an executable linked with the timed
// line writes): its probe moves along x at 10 cm/s, so the x of a published pose tells when its
// frame was measured (to 0.1 ms), and the line tells when the request carrying it reached the
// unit and when its reply was handed over. The program is not told a Polaris's frame rate: the
// frame counter shows it.
#pragma once

#include "loaded_tracker_families.h"
#include "published_poses.h"
#include "timed_line_writes.h"

#include "platform/simulated_tracker_line.h"
#include "positions/posinfo.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <thread>
#include <vector>

struct polaris_frame_stamps {
    std::size_t poses = 0;
    // Samples published as missing.
    std::size_t missing = 0;
    // Each stamp's error in ms, smallest first by size.
    std::vector<double> errors_ms;
    // The largest error in ms of a stamp published before the 30th frame, while the counter's
    // phase and rate were still unknown, and how many such stamps there were.
    double largest_at_start_ms = 0.0;
    std::size_t stamps_at_start = 0;
    // Stamps outside their own exchange's bounds (the request's write to the reply's start as
    // handed over) widened by the unit's period, and the first of them described.
    std::size_t outside_exchange = 0;
    std::string first_outside;
    // Stamps farther from their frame's measured time than the run's allowance (whatever the
    // exchange matched to them), and the first of them described.
    std::size_t off_their_frame = 0;
    std::string first_off;

    double percentile_95() const { return std::abs(errors_ms[errors_ms.size() * 95 / 100]); }
    double largest() const { return std::abs(errors_ms.back()); }
};

// Counts and describes the stamps (each with the unit's latency put back, beside its frame's
// measured time) outside their exchange's bounds widened by `period`.
inline void check_against_exchanges(polaris_frame_stamps& stamps, const std::vector<simulated_exchange>& exchanges,
                                    const std::vector<std::pair<std::uint64_t, double>>& stamped_and_measured,
                                    std::uint64_t period)
{
    for (const auto& [stamp, measured] : stamped_and_measured) {
        // The first exchange that carried the frame: a later one carrying it again is not published.
        const auto own = std::min_element(exchanges.begin(), exchanges.end(), [m = measured](const auto& a, const auto& b) {
            return std::abs(static_cast<double>(a.measured) - m) < std::abs(static_cast<double>(b.measured) - m);
        });
        if (own == exchanges.end())
            continue;
        const std::uint64_t earliest = own->request_sent - std::min(own->request_sent, period);
        const std::uint64_t latest = own->reply_begins + period;
        if (stamp >= earliest && stamp <= latest)
            continue;
        if (stamps.outside_exchange++ == 0)
            stamps.first_outside = "stamp " + std::to_string((static_cast<double>(stamp) - measured) / 1e4)
                                   + " ms after its frame, request " + std::to_string((static_cast<double>(own->request_sent) - measured) / 1e4)
                                   + " ms and reply " + std::to_string((static_cast<double>(own->reply_begins) - measured) / 1e4)
                                   + " ms after it";
    }
}

// A run of a simulated tracker read in real time: the tracker, how the program is told to look
// for it, and what the line and the machine do to its exchanges.
struct tracker_stamp_run {
    simulated_tracker_model model = simulated_tracker_model::polaris;
    int detect = pos_detect_polaris;
    long speed = 115200;
    // A Polaris's frames a second; the magnetic trackers measure at their documented rates.
    int polaris_rate = 60;
    int seconds = 6;
    // Idle passes the GUI thread makes every 5 ms.
    int idle_passes = 10;
    // Replies handed over late in stretches by up to this many ticks, and write calls held up
    // to this many once the tracker is found; both drawn from `seed`.
    std::uint64_t late_stretch_max = 0;
    std::uint64_t hold_max = 0;
    unsigned seed = 0;
};

// The tracker's period: a Polaris's frames, or a magnetic tracker's documented measurements.
inline std::uint64_t tracker_stamp_period(const tracker_stamp_run& run)
{
    const double rate = run.model == simulated_tracker_model::polaris
                            ? static_cast<double>(run.polaris_rate)
                            : documented_measurement_rate(run.model, 1);
    return static_cast<std::uint64_t>(10'000'000.0 / rate);
}

// How far a published stamp may lie from its frame's time: what its exchange leaves open.
inline double stamp_allowance_ms(const tracker_stamp_run& run)
{
    return exchange_leaves_open_ms(run.model, static_cast<double>(tracker_stamp_period(run)) / 1e4);
}

// Reads the run's tracker for its seconds, on the program clock and resources already made. Its
// probe moves along x at 10 cm/s, so that a pose's x tells when its frame was measured. The
// first replies of a unit that numbers its frames fall at few phases of them and its rate is
// not yet known: the stamps are judged from the 30th frame on (0.5 s of a Polaris, 1.5 s of a
// Vicra) against the frames' times, and every stamp against its exchange.
inline polaris_frame_stamps read_tracker_stamps(const tracker_stamp_run& run)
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
    config.model = run.model;
    config.latency = latency;
    config.polaris_frame_rate = run.polaris_rate;
    config.late_stretch_max = run.late_stretch_max;
    config.late_stretch_seed = run.seed;
    auto path = [start](int, std::uint64_t ticks) {
        simulated_pose p;
        p.x = speed_cm_per_s * (static_cast<double>(ticks) - static_cast<double>(start)) / 1e7;
        p.y = 1.0;
        p.z = 20.0;
        return p;
    };
    simulated_tracker_line line(make_tracker_simulator(config, path), now);
    // The unit takes each request when it was written, as a serial line hands it over.
    timed_line_writes writes(line, now);
    res->serial_port->write(wxString(line.port_path()));
    res->serial_speed->write(run.speed);
    res->pos_detect->write(static_cast<pos_detect_t>(run.detect));
    res->polaris_port->write(static_cast<polaris_port_t>(1));
    res->temp_calib->write(static_cast<long>(latency / 10'000));
    polaris_frame_stamps stamps;
    posinfo layer;
    if (layer.found() == sensor_none) {
        ADD_FAILURE() << "the tracker was not found";
        return stamps;
    }
    writes.hold_writes(run.hold_max, run.seed);
    published_poses collector;
    const std::uint64_t listening = now();
    while (now() - listening < static_cast<std::uint64_t>(run.seconds) * ticks_per_second) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int pass = 0; pass < run.idle_passes; ++pass)
            res->idle_event->write();
    }
    stamps.poses = collector.poses.size();
    stamps.missing = collector.missing.size();
    const std::uint64_t period = tracker_stamp_period(run);
    const std::uint64_t settled = listening + 30 * period;
    std::vector<std::pair<std::uint64_t, double>> stamped_and_measured;
    for (const timed_pose& pose : collector.poses) {
        // The unit answers with a frame measured `latency` before its latest, which the stamps
        // take away: the exchange bounds the stamp with the latency put back.
        const double measured = static_cast<double>(start) + pose.pose.x / speed_cm_per_s * 1e7;
        stamped_and_measured.emplace_back(pose.time + latency, measured);
        const double error_ms = (static_cast<double>(pose.time) - measured) / 1e4;
        if (std::abs(error_ms) > stamp_allowance_ms(run) && stamps.off_their_frame++ == 0)
            stamps.first_off = "stamp " + std::to_string(error_ms) + " ms after its frame, "
                               + std::to_string((static_cast<double>(pose.time) - static_cast<double>(listening)) / 1e4)
                               + " ms into the run";
        if (pose.time >= settled) {
            stamps.errors_ms.push_back(error_ms);
        } else {
            stamps.largest_at_start_ms = std::max(stamps.largest_at_start_ms, std::abs(error_ms));
            ++stamps.stamps_at_start;
        }
    }
    // The program's exchange begins with its write call, before any part of a hold.
    std::vector<simulated_exchange> exchanges = line.exchanges();
    for (simulated_exchange& exchange : exchanges)
        exchange.request_sent = writes.call_began(exchange.request_sent);
    check_against_exchanges(stamps, exchanges, stamped_and_measured, period);
    std::sort(stamps.errors_ms.begin(), stamps.errors_ms.end(),
              [](double a, double b) { return std::abs(a) < std::abs(b); });
    return stamps;
}

// Reads a unit counting `rate` frames a second for `seconds`, the GUI thread publishing with
// `idle_passes` idle passes every 5 ms. Replies are handed over late in stretches by up to
// `late_stretch_max` ticks, drawn from `seed`.
inline polaris_frame_stamps read_polaris_frame_stamps(int rate, int seconds, int idle_passes,
                                                      std::uint64_t late_stretch_max = 0, unsigned seed = 0)
{
    tracker_stamp_run run;
    run.polaris_rate = rate;
    run.seconds = seconds;
    run.idle_passes = idle_passes;
    run.late_stretch_max = late_stretch_max;
    run.seed = seed;
    return read_tracker_stamps(run);
}
