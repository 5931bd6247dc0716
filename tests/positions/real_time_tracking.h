// A tracked session in real time, shared by the real-time test and its benchmark: the
// program's clock is the machine's, a simulated Fastrak on a pseudo-terminal sends its
// replies paced at the line speed, the position-sensor layer reads it, and the GUI thread is
// kept as busy as it is while the views paint. The probe runs round a circle at about
// 300 mm/s; every published pose is compared with the path at its time stamp.
#pragma once

#include <cstdint>
#include <vector>

struct real_time_tracking_figures {
    std::size_t samples = 0;
    double p95_mm = 0.0;        // 95th percentile of the distance to the path
    double max_mm = 0.0;
    double largest_gap_ms = 0.0;  // between the time stamps of successive published poses
    double device_period_ms = 0.0;  // one request and its reply on the line, or the measurement period
};

// Runs for `seconds` at `baud`; the GUI thread's busy spells are drawn with `seed`.
real_time_tracking_figures run_real_time_tracking(int baud, double seconds, unsigned seed);
