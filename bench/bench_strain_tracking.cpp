// Tracking one RF frame pair of 127 vectors x 1000 samples (sub-sampled by 5) at the default
// estimator and window spacing, to the quality weights: the part of each strain image that
// grows with the frame. Aim: well under 33 ms, so that 30 strain images a second stay possible.
#include "strain/displacement_tracker.h"
#include "tests/strain/synthetic_rf.h"

#include <benchmark/benchmark.h>

#include <numbers>
#include <vector>

static void tracking_127_vectors(benchmark::State& state)
{
    synthetic_rf rf;
    rf.vectors = 127;
    rf.n_sub = 200;
    rf.omega = 2 * std::numbers::pi * 5.0 / 8.0;
    const std::vector<scatterer> scatterers = make_scatterers(rf);
    const rendered_frame reference = render_frame(rf, scatterers, 5);
    const rendered_frame current = render_deformed(
        rf, scatterers, [](const scatterer& s) { return scatterer{s.depth * 0.99, s.lateral, s.amplitude}; }, 5);
    const window_geometry g = window_geometry_of(rf, 8);
    estimator_settings es;
    tracking_settings ts;
    const int rows = (rf.n_sub - 1) / 8 + 1, cols = rf.vectors;
    std::vector<float> displacement(rows * cols), quality(rows * cols), location(2 * rows * cols),
        lateral(rows * cols), moved(rows * cols);
    for (auto _ : state) {
        window_estimator estimator(g, es, current.signal(), reference.signal());
        displacement_tracker tracker(g, ts, rows, cols, false);
        tracker.track(estimator, {displacement.data(), quality.data(), location.data(), lateral.data(), moved.data()});
        qualities_to_weights(quality.data(), rows * cols);
        benchmark::DoNotOptimize(quality.data());
    }
}
BENCHMARK(tracking_127_vectors)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
