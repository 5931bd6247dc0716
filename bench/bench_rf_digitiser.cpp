// The per-frame work of the RF digitiser source: cutting a frame of 128 vectors out of a
// capture, and scanning a capture's transmit-fire signal for the firings.
#include "acquisition/rf_frame_assembly.h"
#include "acquisition/rf_transmit_fire.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int firing_period = 1000;
constexpr int pulse_width = 600;

// Each firing is a run of 600 samples at 4000 that begins one sample after a multiple of the
// period, so sample 0 stays low and even the first firing has a rising edge. Two firings fill
// samples 1 to 600 and 1001 to 1600 of 2000.
std::vector<std::int16_t> pulse_train(int firings)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(firings) * firing_period, 0);
    for (int f = 0; f < firings; ++f)
        for (int d = 0; d < pulse_width; ++d)
            samples[static_cast<std::size_t>(f * firing_period + d + 1)] = 4000;
    return samples;
}

void assemble_a_frame(benchmark::State& state)
{
    const int vectors = 128;
    // One period more than the vectors need: the last vector starts at 127,000 and its 600 samples
    // end well inside the 129,000 captured.
    const std::vector<std::int16_t> captured(static_cast<std::size_t>(vectors + 1) * firing_period, 7);
    std::vector<int> starts;
    for (int v = 0; v < vectors; ++v)
        starts.push_back(v * firing_period);
    rf_frame_layout layout;
    layout.vectors = vectors;
    layout.last_length = pulse_width;
    layout.samples = pulse_width;
    std::vector<std::int16_t> frame(static_cast<std::size_t>(vectors) * pulse_width);
    for (auto _ : state) {
        assemble_rf_frame(captured.data(), starts, layout, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(assemble_a_frame);

void find_every_firing(benchmark::State& state)
{
    const std::vector<std::int16_t> samples = pulse_train(static_cast<int>(state.range(0)));
    const transmit_fire_signal signal{samples.data(), static_cast<std::int64_t>(samples.size()), 2458, true};
    for (auto _ : state) {
        int found = 0;
        // A negative result ends the walk. Resuming 100 samples after an edge moves past it, yet
        // stays far short of the next firing 1000 samples on; a step longer than the period could
        // miss firings.
        for (std::int64_t at = signal.next_leading_edge(0, signal.count); at >= 0;
             at = signal.next_leading_edge(at + 100, signal.count))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(samples.size() * sizeof(std::int16_t)));
}
BENCHMARK(find_every_firing)->Arg(129)->Arg(2000);

}  // namespace
