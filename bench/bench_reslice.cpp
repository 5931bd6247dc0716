// Reslices of a recording of 500 frames of 640 x 480 pixels with poses: an oblique 512 x 512
// thin plane in accurate mode, in fast mode, and subsampled by 4 while dragging; and a thick
// slab of 43 slices with its tilted slice stack.
#include "reslice_bench_recording.h"

#include <benchmark/benchmark.h>

namespace {

using reslice_bench::recording;
using reslice_bench::shared_recording;

void run(benchmark::State& state, bool accurate, int subsampling)
{
    recording& r = shared_recording();
    std::unique_ptr<reslice_internals> engine = r.oblique_engine(accurate);
    global_cmap->set_reslice_subsampling(subsampling, 1);
    res->dynamic_update->write(subsampling > 1);
    for (auto _ : state) {
        engine->refresh();
        benchmark::DoNotOptimize(engine->image());
    }
    res->dynamic_update->write(false);
    state.counters["pixels/s"] = benchmark::Counter(512.0 * 512.0, benchmark::Counter::kIsIterationInvariantRate);
}

// 43 slices, as a half-thickness of 0.2 cm gives at 0.01 cm frame pixels; the recording's
// pixels are 0.02 cm, so the slab is 20.5 of them.
void thick_oblique_reslice_with_slice_stack(benchmark::State& state)
{
    recording& r = shared_recording();
    res->reslice->read()[0].thickness = 20.5 * r.options.pixel_cm;
    res->reslice->read()[0].keep_slices = true;
    std::unique_ptr<reslice_internals> engine = r.oblique_engine(false);
    for (auto _ : state) {
        engine->refresh();
        benchmark::DoNotOptimize(engine->image());
    }
    engine.reset();
    res->reslice->read()[0].thickness = 0;
    state.counters["slices/s"] = benchmark::Counter(43, benchmark::Counter::kIsIterationInvariantRate);
}

void accurate_oblique_reslice(benchmark::State& state) { run(state, true, 1); }
void fast_oblique_reslice(benchmark::State& state) { run(state, false, 1); }
void accurate_oblique_reslice_subsampled_4(benchmark::State& state) { run(state, true, 4); }
void fast_oblique_reslice_subsampled_4(benchmark::State& state) { run(state, false, 4); }

} // namespace

BENCHMARK(accurate_oblique_reslice)->Unit(benchmark::kMillisecond);
BENCHMARK(fast_oblique_reslice)->Unit(benchmark::kMillisecond);
BENCHMARK(accurate_oblique_reslice_subsampled_4)->Unit(benchmark::kMillisecond);
BENCHMARK(fast_oblique_reslice_subsampled_4)->Unit(benchmark::kMillisecond);
BENCHMARK(thick_oblique_reslice_with_slice_stack)->Unit(benchmark::kMillisecond);
