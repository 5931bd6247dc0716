// The whole two-dimensional strain pipeline at default settings on consecutive recorded RF
// frames of 127 vectors x 1000 samples: one new analytic signal, tracking, strain,
// regularisation and the picture per frame. Aim: at least 30 frames a second on one core.
// Beside it the redraw of an unchanged frame from the kept images.
#include "bench/strain_bench_session.h"
#include "strain/elastography.h"
#include "tools/rf_phantom.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

namespace {

constexpr int frames = 12;

// A record, a frame buffer and the phantom probe for the length of one benchmark.
class recorded_phantom {
public:
    recorded_phantom()
    {
        rf_probe = phantom_probe(phantom);
        const std::vector<phantom_scatterer> scatterers = phantom_scatterers(phantom);
        for (int k = 0; k < frames; ++k) {
            const std::vector<std::int16_t> samples = phantom_frame(phantom, scatterers, k);
            auto rf = std::make_unique<std::int16_t[]>(samples.size());
            std::memcpy(rf.get(), samples.data(), samples.size() * sizeof(std::int16_t));
            frame_buffer->push_image(make_rf_image_handle(std::move(rf), static_cast<std::int32_t>(samples.size()),
                                                          nullptr, 0));
            frame_buffer->push_timestamp(static_cast<std::uint64_t>(k) * 500'000);
        }
        res->buf_frames->write(frames);
        picture.resize(static_cast<std::size_t>(phantom.vectors) * rows());
    }
    ~recorded_phantom() { elastography::free_work_arrays(); }

    float samples_per_row() const { return static_cast<float>(phantom.sample_rate * 2e6 * 0.01 / 154000); }
    int rows() const { return static_cast<int>(phantom.samples / samples_per_row()); }

    bool strain_of(int k)
    {
        return elastography::generate_elastogram(phantom.samples, phantom.vectors,
                                                 frame_buffer->images[static_cast<std::size_t>(k)].rf(), rows(),
                                                 picture.data(), 0, samples_per_row(), 0, 0, 0, 0, 0, -1, 0, nullptr,
                                                 nullptr, nullptr);
    }

private:
    strain_bench_session session_;

public:
    rf_phantom phantom;
    std::vector<std::uint16_t> picture;
};

void consecutive_frames(benchmark::State& state)
{
    recorded_phantom recording;
    recording.strain_of(0);
    int k = 1;
    for (auto _ : state) {
        if (!recording.strain_of(k))
            state.SkipWithError("no strain image");
        k = k + 1 < frames ? k + 1 : 1;  // the jump back recomputes one reference in twelve frames
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(consecutive_frames)->Unit(benchmark::kMillisecond);

void redraw_of_the_same_frame(benchmark::State& state)
{
    recorded_phantom recording;
    recording.strain_of(1);
    for (auto _ : state)
        if (!recording.strain_of(1))
            state.SkipWithError("no strain image");
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(redraw_of_the_same_frame)->Unit(benchmark::kMillisecond);

}  // namespace
