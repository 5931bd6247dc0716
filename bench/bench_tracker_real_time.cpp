// Tracking in real time while the views paint: how far the published poses lie from the
// path at their time stamps, and the largest gap between them, at two line speeds. Aims:
// 95th percentile under 1.5 mm at 115200 baud; under 2 mm (largest under 4 mm) at 9600 baud;
// no gap longer than twice the device's period.
#include "real_time_tracking.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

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
}

BENCHMARK(track_in_real_time)->Arg(115200)->Arg(9600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
