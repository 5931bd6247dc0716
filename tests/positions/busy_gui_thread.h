// What the real-time tracking and recording kits share: the probe's path, a GUI thread kept as
// busy as painting the views keeps it, and the percentiles of their error figures.
#pragma once

#include "platform/simulated_tracker.h"

#include <cstdint>
#include <vector>

// The simulated tracker's time between measuring and answering, 3 ms.
inline constexpr std::uint64_t kit_device_latency = 30'000;

// `ticks` after the start, round a circle of 5 cm at 300 mm/s, rising and falling, the probe
// turning as it goes; a time before the start comes out negative.
simulated_pose circle_path(std::int64_t ticks);

// Keeps the calling (GUI) thread busy for `ms`, as painting the views does.
void paint_for(double ms);

// The toolkit runs idle passes one after the other while nothing else is to be done: 2 ms of them.
void idle_between_paints();

// The value below which a fraction `p` of `values` lies (the largest for 1); 0 for none.
double percentile(std::vector<double> values, double p);
