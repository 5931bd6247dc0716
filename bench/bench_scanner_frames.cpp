// The per-frame work of the scanner sources: the Telemed callback's conversion of a
// 512 x 512 image (it must keep up with the scanner's frame rate on the SDK's thread),
// and the Terason poll's cropped, remapped copy and RF stitching (the GUI thread must not stall).
#include "acquisition/telemed_conversion.h"
#include "acquisition/terason_frames.h"
#include "acquisition/terason_remap.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void telemed_rgb32_colour_flow(benchmark::State& state)
{
    std::vector<std::uint8_t> image(512 * 512 * 4);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> out(768 * 576);
    const telemed_pixel_coding coding{true, 24, 20};
    for (auto _ : state) {
        convert_telemed_image(image.data(), image.size(), {512, 512, 32, false}, 0, 0, 768, 576, coding, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512 * 512 * 4);
}
BENCHMARK(telemed_rgb32_colour_flow);

void terason_remapped_copy(benchmark::State& state)
{
    std::vector<std::byte> image(512 * 512);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::byte>(i * 13);
    std::vector<std::uint8_t> out(512 * 512);
    for (auto _ : state) {
        copy_terason_image(image, 512, 512, 0, 0, 512, 512, terason_remap_for_mode(3), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512 * 512);
}
BENCHMARK(terason_remapped_copy);

void terason_rf_stitching(benchmark::State& state)
{
    std::vector<std::vector<std::int16_t>> lines(2 * 128, std::vector<std::int16_t>(1000, 5));
    const terason_vector_source source = [&](std::int16_t a, std::int16_t b) -> std::span<const std::int16_t> {
        return lines[static_cast<std::size_t>(a) * 2 + b];
    };
    terason_rf_layout layout;
    layout.zones_reported = 2;
    layout.vectors = 128;
    layout.rf_vectors = 127;
    layout.rf_samples = 1000;
    layout.scanner_samples = 1000;
    const std::vector<terason_band> bands{{300, 1000}, {0, 300}};
    std::vector<std::int16_t> out(127 * 1000);
    for (auto _ : state) {
        stitch_terason_rf(layout, bands, source, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(terason_rf_stitching);

} // namespace
