// A tracked session in real time, shared by the real-time test and its benchmark: the
// program's clock is the machine's, a simulated Fastrak on a pseudo-terminal takes the
// program's requests as they are written (as a serial line delivers them) and sends its
// replies paced at the line speed, the position-sensor layer reads it, the pairer pairs a
// frame every 10 ms with its samples, and the GUI thread is kept as busy as it is while the
// views paint. The probe runs round a circle at about 300 mm/s; every published pose, and
// every frame's paired pose, is compared with the path at its time.
#pragma once

#include <cstdint>
#include <vector>

struct real_time_tracking_figures {
    bool tracker_found = false;  // the simulated Fastrak was found on its port
    std::size_t samples = 0;
    std::size_t samples_during_paints = 0;  // stamped while the GUI thread was painting
    double p95_mm = 0.0;        // 95th percentile of the published samples' distance to the path
    double max_mm = 0.0;
    double largest_gap_ms = 0.0;  // between the time stamps of successive published poses
    double device_period_ms = 0.0;  // one request and its reply on the line, or the measurement period
    // Frames handed to the pairer, and those paired; the paired poses' distance to the path.
    std::size_t frames = 0;
    std::size_t frames_paired = 0;
    double frame_p95_mm = 0.0;
    double frame_max_mm = 0.0;
    // The widest stretch between two samples the pairer pairs a frame in, and the frames it
    // paired inside a wider stretch between two seen samples (the aim is none).
    double widest_bracket_ms = 0.0;
    std::size_t frames_paired_across_gaps = 0;
};

// Runs for `seconds` at `baud`; the GUI thread's busy spells are drawn with `seed`.
real_time_tracking_figures run_real_time_tracking(int baud, double seconds, unsigned seed);
