// Tracking in real time while the views paint: how far the published poses lie from the
// path at their time stamps, and the largest gap between them, at two line speeds; the
// fraction of frames (one every 10 ms) the pairer paired, and how far their poses lie from the
// path. Aims: 95th percentile under 1.5 mm at 115200 baud; under 2 mm (largest under 4 mm) at
// 9600 baud; no gap longer than twice the device's period; no frame paired across a gap.
#include "real_time_tracking.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <algorithm>

namespace {

void track_in_real_time(benchmark::State& state)
{
    wxInitializer toolkit;
    const int baud = static_cast<int>(state.range(0));
    unsigned seed = 1;
    real_time_tracking_figures f;
    for (auto _ : state)
        f = run_real_time_tracking(baud, 3.0, seed++);
    state.counters["p95_mm"] = f.p95_mm;
    state.counters["max_mm"] = f.max_mm;
    state.counters["largest_gap_ms"] = f.largest_gap_ms;
    state.counters["device_period_ms"] = f.device_period_ms;
    state.counters["samples"] = static_cast<double>(f.samples);
    state.counters["frames_paired"] = static_cast<double>(f.frames_paired) / static_cast<double>(std::max<std::size_t>(f.frames, 1));
    state.counters["frame_p95_mm"] = f.frame_p95_mm;
    state.counters["frame_max_mm"] = f.frame_max_mm;
    state.counters["paired_across_gaps"] = static_cast<double>(f.frames_paired_across_gaps);
}

BENCHMARK(track_in_real_time)->Arg(115200)->Arg(9600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
