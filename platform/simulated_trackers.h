#pragma once
// The simulated tracker of the running program: when QUORVANE_SIMULATE names one of
// fastrak, liberty, patriot, flock, minibird, laserbird, trakstar or polaris, that tracker runs on
// a pseudo-terminal and the program's tracker port is its terminal.
#include "platform/simulated_motive.h"
#include "platform/simulated_tracker_line.h"

// The first tracker the variable names, started on the machine's monotonic clock; null when
// it names none.
std::unique_ptr<simulated_tracker_line> start_requested_simulated_tracker();

// The simulated Motive API when the variable names optitrack (its bodies follow the path
// below; the profile comes from the program's folder), else null.
std::unique_ptr<simulated_motive> start_requested_simulated_motive();

// The path of the program's simulated sensors: a probe sweeping slowly back and forth
// over a patient, tilting as it goes; sensor k lies k × 5 cm beside the first.
simulated_pose sweeping_probe_path(int sensor, std::uint64_t ticks);
