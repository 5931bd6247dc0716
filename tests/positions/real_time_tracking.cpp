#include "real_time_tracking.h"

#include "busy_gui_thread.h"
#include "published_poses.h"

#include "platform/simulated_tracker_line.h"
#include "positions/posinfo.h"
#include "positions/tracker_reader.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace {

constexpr unsigned fastrak_reply_bytes = 29;

double seconds_of(std::uint64_t ticks)
{
    return static_cast<double>(ticks) / 1e7;
}

}  // namespace

real_time_tracking_figures run_real_time_tracking(int baud, double seconds, unsigned seed)
{
    program_clock = new timestamp;
    res = new resource_record;
    real_time_tracking_figures figures;
    {
        std::uint64_t start = 0;
        program_clock->hundred_ns_time(start);
        simulated_tracker_config config;
        config.latency = kit_device_latency;
        auto path = [start](int, std::uint64_t ticks) { return circle_path(static_cast<std::int64_t>(ticks - start)); };
        simulated_tracker_line line(make_tracker_simulator(config, path), [] {
            std::uint64_t now = 0;
            program_clock->hundred_ns_time(now);
            return now;
        });
        res->serial_port->write(wxString(line.port_path()));
        res->serial_speed->write(baud);
        res->pos_detect->write(pos_detect_fastrak);
        res->temp_calib->write(static_cast<long>(kit_device_latency / 10'000));
        posinfo layer;
        {
            published_poses collector;
            // The views paint for 20 ms to 200 ms at a time, mostly about 50 ms.
            std::mt19937 draw(seed);
            std::lognormal_distribution<double> spell(std::log(50.0), 0.6);
            std::uint64_t began = 0, now = 0;
            program_clock->hundred_ns_time(began);
            do {
                paint_for(std::clamp(spell(draw), 20.0, 200.0));
                idle_between_paints();
                program_clock->hundred_ns_time(now);
            } while (seconds_of(now - began) < seconds);
            std::vector<double> errors;
            for (std::size_t i = 0; i < collector.poses.size(); ++i) {
                const published_pose& p = collector.poses[i];
                const simulated_pose want = path(0, p.time);
                errors.push_back(10.0 * std::hypot(p.pose.x - want.x, p.pose.y - want.y, p.pose.z - want.z));
                if (i > 0)
                    figures.largest_gap_ms =
                        std::max(figures.largest_gap_ms, seconds_of(p.time - collector.poses[i - 1].time) * 1e3);
            }
            figures.samples = collector.poses.size();
            figures.p95_mm = percentile(errors, 0.95);
            figures.max_mm = percentile(errors, 1.0);
        }
        // The request's byte and the reply's on the line.
        const double exchange_ms = seconds_of(transmission_ticks(fastrak_reply_bytes + 1, baud)) * 1e3;
        figures.device_period_ms = std::max(exchange_ms, seconds_of(tracker_measurement_period(sensor_fastrak)) * 1e3);
    }
    delete res;
    res = nullptr;
    delete program_clock;
    program_clock = nullptr;
    return figures;
}
