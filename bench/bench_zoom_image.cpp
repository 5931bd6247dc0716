// The views' display resampler: a 768 x 576 frame drawn to the screen at zoom 1 (linear) and
// at zoom 2.5 into a 1280 x 1024 viewport (cubic), grey and Doppler, with the work arrays kept
// as a view keeps them. Aims on one core: zoom 1 at least 1000 frames per second, zoom 2.5 at
// least 200, grey and Doppler; frames/s counts CPU time, so a loaded machine reads true.
#include "resources/resource_record.h"
#include "views/globcmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int frame_width = 768;
constexpr int frame_height = 576;

// Speckle over the whole frame; a Doppler frame holds grey speckle (0-127) with a flow box
// of 256 x 192 pixels (128-255) in the middle, as a colour box on a scanner does.
std::vector<std::uint8_t> speckle_frame(bool doppler)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(frame_width) * frame_height);
    std::uint32_t state = 12345;
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x) {
            state = state * 1664525u + 1013904223u;
            auto value = static_cast<std::uint8_t>(state >> 24);
            const bool in_flow_box = x >= 256 && x < 512 && y >= 192 && y < 384;
            if (doppler)
                value = in_flow_box ? static_cast<std::uint8_t>(128 | value) : static_cast<std::uint8_t>(value >> 1);
            frame[static_cast<std::size_t>(y) * frame_width + x] = value;
        }
    return frame;
}

void zoom_frame(benchmark::State& state, bool doppler, float zoom, int out_width, int out_height)
{
    res = new resource_record();
    res->buf_doppler->write(doppler);
    {
        globcmap_t cmap;
        const std::vector<std::uint8_t> frame = speckle_frame(doppler);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) * out_height * 3);
        zoom_work work;
        for (auto _ : state) {
            cmap.zoom_image_rgba(frame.data(), frame_width, frame_height, out.data(), out_width, out_height, 0.0f,
                                 0.0f, zoom, -zoom, false, false, 1.0, nullptr, &work);
            benchmark::DoNotOptimize(out.data());
        }
        state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    }
    delete res;
    res = nullptr;
}

void BM_zoom_1_grey(benchmark::State& state) { zoom_frame(state, false, 1.0f, frame_width, frame_height); }
void BM_zoom_1_doppler(benchmark::State& state) { zoom_frame(state, true, 1.0f, frame_width, frame_height); }
void BM_zoom_2_5_grey(benchmark::State& state) { zoom_frame(state, false, 2.5f, 1280, 1024); }
void BM_zoom_2_5_doppler(benchmark::State& state) { zoom_frame(state, true, 2.5f, 1280, 1024); }

BENCHMARK(BM_zoom_1_grey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zoom_1_doppler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zoom_2_5_grey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zoom_2_5_doppler)->Unit(benchmark::kMillisecond);

} // namespace
