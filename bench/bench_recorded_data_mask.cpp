// Masking recorded data: 8-bit 768 x 576 frames blanked outside an elliptical region that
// covers about half the frame, as the mask of a drawn outline does. Aim: at least 1 GB of
// frames per second on one core.
#include "segmentation/contour_object.h"
#include "views/recorded_data_mask.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int frame_width = 768;
constexpr int frame_height = 576;
constexpr int frames = 16;

void mask_frames(benchmark::State& state)
{
    contour outline;
    for (int i = 0; i < 64; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 64;
        outline.points.push_back({384.0 + 300.0 * std::cos(a), 288.0 + 220.0 * std::sin(a)});
    }
    outline.closed = true;
    frame_contours region;
    region.frame = 0;
    region.contours.push_back(outline);
    const std::vector<std::int16_t> grid = region.rasterise(1, false);
    const mask_region mask{grid, region.grid_x0, region.grid_y0, region.grid_width, region.grid_height};
    std::vector<std::uint8_t> data(static_cast<std::size_t>(frame_width) * frame_height * frames, 77);
    for (auto _ : state) {
        for (int f = 0; f < frames; ++f)
            mask_image(data.data() + static_cast<std::size_t>(f) * frame_width * frame_height, frame_width,
                       frame_height, mask, false);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frames * frame_width * frame_height);
}
BENCHMARK(mask_frames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
